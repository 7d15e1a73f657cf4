"""The desktops people use, each started headless on a case's display (lib.display.Screen's
window_manager); the rows that try the program under them are tests/blackbox/desktop_rows.py.

An environment is a window manager on the case's Xvfb (openbox, xfwm4, i3, mutter, kwin, icewm),
or a Wayland compositor nested in the Xvfb (or headless, sway) whose Xwayland the program and
the harness then use as their X display (mutter, kwin, weston, sway). Every process an
environment starts runs in a process group of its own, which ends with the case.

What the harness cannot drive in an environment is a skip with that reason; an environment that
cannot start here is a skip with its error.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

from lib import rfb
from lib.display import TOOLS_REQUIRED, Failure, Skip, log, wait_for

# An unprivileged account for the compositor that refuses to run as root (sway).
NOBODY = 65534


@dataclass
class Environment:
    name: str
    package: str          # the Debian package, whose version the README's table names
    wayland: bool = False
    scale: int = 1
    # Why the manager's own close command cannot be given here, if it cannot.
    no_close: str = ""
    # Where the manager puts a window that asks for a place of its own, from that place: its
    # own rule, which a bare Xlib program meets too (see the README's desktop table).
    offset: tuple = (0, 0)
    # Why the manager puts a frame of its own around a window that asks for none, if it does.
    frame: str = ""
    # Why the manager places the error report elsewhere than centred on the splash, if it does.
    report_place: str = ""
    # Why the report cannot be iconified there with the splash left to click, if it cannot.
    no_iconify: str = ""

    @property
    def row(self):
        return self.name if self.scale == 1 else f"{self.name}_scale{self.scale}"

    def session(self, display):
        """The environment on the display, not started yet."""
        return Session(display, self)


WESTON_NO_CLOSE = ("weston's window manager offers no close command for a window without a frame "
                   "(no binding, and it takes no _NET_CLOSE_WINDOW)")
WESTON_FRAME = "weston's window manager puts every X window in a frame window of its own, for its outline and shadow"
WESTON_DIALOG = ("weston's window manager maps a dialog that is transient for another window as a top-level "
                 "window of its own, placed by its shell, and takes no place from the window")
WESTON_NO_ICONIFY = "weston's window manager leaves the report mapped when asked to iconify it (WM_CHANGE_STATE)"

# Seen with xdotool windowminimize on the report.
ICONIFIES_OWNER = "{} iconifies the splash with its modal report: no window is left to click"
NO_ICONIC = "{} has no iconic state"
NO_MINIMIZE = "{} does not iconify the report, which offers no minimize function (_MOTIF_WM_HINTS)"

ENVIRONMENTS = [
    Environment("openbox", "openbox", no_iconify=ICONIFIES_OWNER.format("openbox")),
    Environment("xfwm4", "xfwm4"),
    # i3 places a floating window 2 px right and 18 px lower than it asks (its border's width and
    # its title bar's height, though it draws neither around the splash).
    Environment("i3", "i3-wm", offset=(2, 18), no_iconify=NO_ICONIC.format("i3")),
    Environment("mutter_x11", "mutter", no_iconify=NO_MINIMIZE.format("mutter")),
    Environment("kwin_x11", "kwin-x11", no_iconify=ICONIFIES_OWNER.format("kwin")),
    Environment("icewm", "icewm", no_iconify=NO_MINIMIZE.format("icewm")),
    Environment("sway", "sway", wayland=True, no_iconify=NO_ICONIC.format("sway")),
    Environment("sway", "sway", wayland=True, scale=2, no_iconify=NO_ICONIC.format("sway")),
    Environment("mutter_wayland", "mutter", wayland=True, no_iconify=NO_MINIMIZE.format("mutter")),
    Environment("kwin_wayland", "kwin-wayland", wayland=True, no_iconify=ICONIFIES_OWNER.format("kwin")),
    Environment("kwin_wayland", "kwin-wayland", wayland=True, scale=2),
    Environment("weston", "weston", wayland=True, no_close=WESTON_NO_CLOSE, frame=WESTON_FRAME,
                report_place=WESTON_DIALOG, no_iconify=WESTON_NO_ICONIFY),
    Environment("weston", "weston", wayland=True, scale=2, no_close=WESTON_NO_CLOSE, frame=WESTON_FRAME,
                report_place=WESTON_DIALOG),
]


class Session:
    """One environment running for one case on the display's X server."""

    def __init__(self, display, env):
        self.display, self.env = display, env
        self.work = display.work
        self.groups = []   # process groups we started
        self.host = dict(display.env)  # the Xvfb the environment runs on or in
        # Short, for the sockets in it (108 bytes at most): under /tmp, not in the work folder.
        self.runtime = Path(tempfile.mkdtemp(prefix="vortelin-desktop-"))
        # Every process the environment starts carries this in its environment, so that those
        # that leave our process groups (services, a bar) are known as the environment's too.
        self.mark = f"VORTELIN_DESKTOP={self.runtime}"

    def spawn(self, command, env, log_name, user=None):
        env = dict(env, VORTELIN_DESKTOP=str(self.runtime))
        log_file = open(self.work / f"{log_name}.log", "ab")
        if user is not None:
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups", *command]
        process = subprocess.Popen(command, cwd=self.work, env=env, stdin=subprocess.DEVNULL,
                                   stdout=log_file, stderr=log_file, start_new_session=True)
        self.groups.append(process)
        return process

    def under_dbus(self, command):
        return ["dbus-run-session", "--", *command]

    def manager_up(self, env):
        """The manager names itself on the root window (_NET_SUPPORTING_WM_CHECK)."""
        def up():
            self.check_alive()
            return "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                                 capture_output=True, text=True).stdout
        wait_for(f"{self.env.name} to manage the screen", up, timeout=30)

    def check_alive(self):
        for process in self.groups:
            if process.poll() is not None:
                tail = "\n".join((self.work / f"{self.env.name}.log").read_text(errors="replace")
                                 .splitlines()[-5:])
                raise Skip(f"{self.env.name} ended with status {process.returncode} at start: {tail}")

    def use_display(self, name, xauthority=None):
        """The program and the harness go to this X display from now on."""
        self.display.number = name.lstrip(":")
        self.display.env = dict(self.display.env, DISPLAY=name)
        self.display.env.pop("WAYLAND_DISPLAY", None)
        if xauthority:
            self.display.env["XAUTHORITY"] = str(xauthority)

    def wait_for_file(self, path, what):
        def written():
            self.check_alive()
            return path.exists() and path.read_text().strip()
        return wait_for(what, written, timeout=30)

    def start(self):
        # An environment that cannot start here is a skip, with its error: the rows are about
        # the program under it.
        try:
            getattr(self, f"start_{self.env.name}")()
        except FileNotFoundError as error:
            missing = f"{error.filename} is not installed (scripts/setup.sh desktop installs it)"
            if TOOLS_REQUIRED:
                raise Failure(missing)
            raise Skip(missing)
        except Failure as error:
            raise Skip(f"{self.env.row} did not start: {error}")
        log(f"{self.env.row} up on display {self.display.env['DISPLAY']}")

    # The X11 window managers, on the Xvfb.

    def start_openbox(self):
        # Its own settings, but for the name of the desktop it shows for a moment over the
        # screen's centre when the harness has switched desktops to see it answer: that
        # would take the first click on the splash.
        config = self.work / "openbox-rc.xml"
        config.write_text(re.sub(r"<popupTime>\d+</popupTime>", "<popupTime>0</popupTime>",
                                 Path("/etc/xdg/openbox/rc.xml").read_text()))
        self.display.start_window_manager(["--config-file", str(config)])

    def start_xfwm4(self):
        self.spawn(self.under_dbus(["xfwm4", "--replace", "--sm-client-disable"]), self.host, "xfwm4")
        self.manager_up(self.host)

    def start_i3(self):
        config = self.work / "i3.config"
        # No bar, no key bindings: what i3 does with a window without being told.
        config.write_text("# i3 config file (v4)\nfont pango:DejaVu Sans 8\n")
        self.spawn(["i3", "-c", str(config)], self.host, "i3")
        self.manager_up(self.host)

    def start_mutter_x11(self):
        self.spawn(self.under_dbus(["mutter", "--x11", "--replace", "--sm-disable"]),
                   dict(self.host, XDG_RUNTIME_DIR=str(self.runtime)), "mutter_x11")
        self.manager_up(self.host)

    def start_kwin_x11(self):
        self.spawn(self.under_dbus(["kwin_x11", "--replace"]),
                   dict(self.host, XDG_RUNTIME_DIR=str(self.runtime), QT_QPA_PLATFORM="xcb"), "kwin_x11")
        self.manager_up(self.host)

    def start_icewm(self):
        self.spawn(["icewm"], self.host, "icewm")
        self.manager_up(self.host)

    # The Wayland compositors, each with its Xwayland.

    def start_sway(self):
        # sway will not run as root: as nobody, in folders of its own, with its Xwayland opened
        # to root's programs (the harness and the program under test).
        home = self.runtime / "sway"
        home.mkdir(mode=0o700)
        told = home / "display"
        config = home / "config"
        # wayvnc, where installed, gives the harness a pointer of sway's own seat (a virtual
        # pointer), driven over its socket: the clicks a person gives, through the compositor.
        pointer = f"exec wayvnc --unix-socket --output=HEADLESS-1 {self.vnc_socket}\n" if shutil.which("wayvnc") else ""
        config.write_text(
            f"output HEADLESS-1 resolution 1024x768 scale {self.env.scale}\n"
            "xwayland enable\n"
            f"exec sh -c 'xhost +si:localuser:root >/dev/null && echo \"$DISPLAY\" > {told}'\n" + pointer)
        os.chown(home, NOBODY, NOBODY)
        os.chown(config, NOBODY, NOBODY)
        self.runtime.chmod(0o755)
        env = {"PATH": os.environ["PATH"], "HOME": str(home), "XDG_RUNTIME_DIR": str(home),
               "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        self.spawn(["sway", "-c", str(config)], env, "sway", user=NOBODY)
        self.use_display(self.wait_for_file(told, "sway's Xwayland"))
        self.manager_up(self.display.env)

    def start_mutter_wayland(self):
        env = dict(self.host, XDG_RUNTIME_DIR=str(self.runtime), MUTTER_DEBUG_DUMMY_MODE_SPECS="1024x768")
        self.spawn(self.under_dbus(["mutter", "--nested", "--wayland", "--wayland-display=vortelin"]),
                   env, "mutter_wayland")
        logged = self.work / "mutter_wayland.log"
        name = wait_for("mutter's Xwayland", lambda: self.check_alive() or re.search(
            r"Using public X11 display (:\d+)", logged.read_text(errors="replace")), timeout=30).group(1)
        auth = wait_for("mutter's Xwayland authority", lambda: next(self.runtime.glob(".mutter-Xwaylandauth.*"),
                                                                      None))
        self.use_display(name, auth)
        self.manager_up(self.display.env)

    def start_kwin_wayland(self):
        # The installed kwin_wayland carries a file capability that a container refuses
        # ("Operation not permitted"); a copy without it runs.
        program = self.work / "kwin_wayland"
        shutil.copy("/usr/bin/kwin_wayland", program)
        told = self.work / "kwin.display"
        teller = self.work / "tell-display.sh"
        teller.write_text(f'#!/bin/sh\necho "$DISPLAY" > {told}\nexec sleep 86400\n')
        teller.chmod(0o755)
        env = dict(self.host, XDG_RUNTIME_DIR=str(self.runtime), QT_QPA_PLATFORM="wayland")
        self.spawn(self.under_dbus([str(program), "--x11-display", self.host["DISPLAY"], "--xwayland",
                                    "--scale", str(self.env.scale), "--width", "1024", "--height", "768",
                                    "--no-lockscreen", "--no-global-shortcuts", "--socket", "vortelin",
                                    str(teller)]), env, "kwin_wayland")
        self.use_display(self.wait_for_file(told, "kwin's Xwayland"))
        self.manager_up(self.display.env)

    def start_weston(self):
        # Nested in the Xvfb: the headless backend's Xwayland ended at the first xdotool event.
        logged = self.work / "weston-own.log"
        self.spawn(["weston", "--backend=x11-backend.so", "--use-pixman", "--xwayland", "--width=1024",
                    "--height=768", f"--scale={self.env.scale}", "--socket=vortelin", f"--log={logged}"],
                   dict(self.host, XDG_RUNTIME_DIR=str(self.runtime)), "weston")
        name = wait_for("weston's Xwayland", lambda: self.check_alive() or (logged.exists() and re.search(
            r"xserver listening on display (:\d+)", logged.read_text(errors="replace"))), timeout=30).group(1)
        self.use_display(name)
        # Its Xwayland starts with the first X client; the manager is up once it has named itself.
        self.manager_up(self.display.env)

    # A click the manager sees. On an Xvfb, xdotool's click is the X server's own input, which a
    # window manager gets as every client does; on a compositor it would go into Xwayland (XTEST)
    # and the compositor would never see it, so there the click goes through the compositor's own
    # input: on sway, wayvnc's virtual pointer; on a compositor nested in the Xvfb, the Xvfb's
    # pointer over the compositor's window, which the compositor takes as its pointer's.
    def click_through_manager(self, x, y):
        if self.no_click():
            raise Skip(self.no_click())
        if not self.env.wayland:
            self.display.click(x, y)
        elif self.env.name == "sway":
            log(f"click 1 at {x},{y} through wayvnc")
            pointer = self.vnc_pointer()
            try:
                # The framebuffer is the output's pixels; the X screen is sway's layout, in logical
                # pixels (an output scale of 2 halves it): the pointer goes to the X pixel's middle.
                width, height = self.xwayland_size()
                pointer.click(int((x + 0.5) * pointer.width / width), int((y + 0.5) * pointer.height / height))
            finally:
                pointer.close()
        else:
            self.nested_click(x, y)

    def xwayland_size(self):
        return tuple(int(side) for side in re.search(r"dimensions:\s+(\d+)x(\d+) pixels",
                                                     self.display.run(["xdpyinfo"])).groups())

    def nested_click(self, x, y):
        # The compositor's output is the largest window on the Xvfb; its pixels may be more than
        # the X screen's (a scaled output), and the pointer goes to the X pixel's middle.
        children = subprocess.run(["xwininfo", "-root", "-children"], env=self.host, capture_output=True,
                                  text=True).stdout
        width, height, left, top = max(
            ((int(w), int(h), int(wx), int(wy)) for w, h, wx, wy in
             re.findall(r"^\s+0x[0-9a-f]+ .*\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)$", children, re.M)),
            key=lambda g: g[0] * g[1])
        screen_width, screen_height = self.xwayland_size()
        at = (left + int((x + 0.5) * width / screen_width), top + int((y + 0.5) * height / screen_height))
        log(f"click 1 at {x},{y} through {self.env.name}'s window on the Xvfb, at {at[0]},{at[1]}")
        for command in (["mousemove", *map(str, at)], ["click", "1"]):
            subprocess.run(["xdotool", *command], env=self.host, check=True)
            time.sleep(0.15)

    @property
    def vnc_socket(self):
        return self.runtime / "sway" / "vnc.sock"

    def vnc_pointer(self):
        def connected():
            self.check_alive()
            try:
                return rfb.Pointer(self.vnc_socket)
            except (FileNotFoundError, ConnectionRefusedError):
                return None
        return wait_for("wayvnc's socket", connected, timeout=10)

    def no_click(self):
        """Why no click can be given through the manager here, if none can."""
        if self.env.name != "sway" or shutil.which("wayvnc"):
            return ""
        missing = "wayvnc is not installed (scripts/setup.sh desktop installs it): no pointer of sway's own"
        if TOOLS_REQUIRED:
            raise Failure(missing)
        return missing

    def swaymsg(self, *args):
        sockets = list((self.runtime / "sway").glob("sway-ipc.*.sock"))
        if not sockets:
            raise Failure("sway's IPC socket not found")
        done = subprocess.run(["swaymsg", "-s", str(sockets[0]), *args], capture_output=True, text=True)
        if done.returncode:
            raise Failure(f"swaymsg {' '.join(args)}: {done.stdout}{done.stderr}")
        return done.stdout

    def shown_above(self, upper, lower):
        """Whether the manager shows upper above lower and gives it the keyboard, where it keeps
        an order of its own (sway: its floating windows, bottom first, and its focus), else None.
        sway's Xwayland keeps another stacking order, of no meaning to what sway shows."""
        if self.env.name != "sway":
            return None
        order, focused = [], None

        def walk(node):
            nonlocal focused
            if node.get("window"):
                if node.get("focused"):
                    focused = node["window"]
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
            order.extend(child["window"] for child in node.get("floating_nodes", []) if child.get("window"))
        walk(json.loads(self.swaymsg("-t", "get_tree")))
        up, low = int(upper.id), int(lower.id)
        return up in order and low in order and order.index(up) > order.index(low) and focused == up

    # The manager's own close command.

    def close_through_manager(self, window, close_window):
        if self.env.no_close:
            raise Skip(self.env.no_close)
        if self.env.name == "sway":
            # sway takes no _NET_CLOSE_WINDOW from X clients; its own command closes.
            self.swaymsg(f"[id={int(window.id)}] kill")
            return
        subprocess.run([close_window, "--ask-manager", window.id], env=self.display.env, check=True)

    def pids(self):
        """Every process left in our groups."""
        groups = {p.pid for p in self.groups}
        found = []
        for entry in Path("/proc").iterdir():
            if entry.name.isdigit():
                try:
                    stat = (entry / "stat").read_text()
                    ours = (int(stat.rsplit(")", 1)[1].split()[3]) in groups or
                            self.mark.encode() in (entry / "environ").read_bytes().split(b"\0"))
                except OSError:
                    continue  # gone meanwhile
                if ours:
                    found.append(int(entry.name))
        return found

    def close(self):
        for process in self.groups:
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 5
        while self.pids() and time.monotonic() < deadline:
            self.reap()
            time.sleep(0.1)
        for pid in self.pids():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for process in self.groups:
            process.wait()
        self.reap()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def reap(self):
        """The harness is a subreaper: what our groups leave behind ends up as its children."""
        for pid in self.pids():
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass  # another's child
