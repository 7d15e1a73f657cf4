"""A private X display for one case, and the ways a person meets a program on it: windows found
by name, screenshots, pointer and keys, a window manager when the case wants one."""

import ctypes
import os
import re
import signal
import subprocess
import time
from pathlib import Path

from lib import netpbm


class Failure(Exception):
    pass


class Skip(Exception):
    """A case or row this machine cannot run (it needs root, a file system the kernel lacks, a
    desktop that is not installed): run.py prints the reason and CTest reports a skip."""


# The Debian package of each tool the harness and the cases run, for the reason a case is
# skipped where one is missing (scripts/setup.sh linux installs them all).
TOOL_PACKAGES = {
    "Xvfb": "xvfb", "Xephyr": "xserver-xephyr", "xdotool": "xdotool", "xprop": "x11-utils",
    "xwininfo": "x11-utils", "xdpyinfo": "x11-utils", "xrandr": "x11-xserver-utils",
    "xrdb": "x11-xserver-utils", "openbox": "openbox", "import": "imagemagick", "convert": "imagemagick",
    "djpeg": "libjpeg-turbo-progs", "strace": "strace", "valgrind": "valgrind", "xauth": "xauth",
}


# Set by the test command, which installs every tool first: there a missing tool is a fault of
# the set-up, and a case that needs it fails instead of being skipped.
TOOLS_REQUIRED = os.environ.get("VORTELIN_TOOLS_REQUIRED") == "1"


def missing_tool(error):
    """The reason a case cannot run, when error says that a tool it runs is not installed; else None."""
    name = error.filename if isinstance(error, FileNotFoundError) else None
    if not isinstance(name, str) or not name:
        return None
    if "/" in name:  # a tool found when the build was configured, and removed since
        if os.path.basename(name) not in TOOL_PACKAGES or os.path.exists(name):
            return None
    package = TOOL_PACKAGES.get(os.path.basename(name))
    return f"{name}" + (f" (Debian package {package})" if package else "") + ", which is not installed"


def end_with_this_process():
    """For a helper process: the kernel ends it when the process that started it ends, however
    that ends (a test killed at its time limit included), so that no X server outlives a case."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


def end_process(process, grace=5):
    """Ends a process of ours: asked to end, then killed if it does not, and reaped."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


STARTED = time.monotonic()
# Where the programs run far slower than natively (the 32-bit Wine under emulation), the build
# gives the cases one factor for every wait: each timeout is multiplied by it.
WAIT_SCALE = float(os.environ.get("VORTELIN_WAIT_SCALE") or 1)


# libjpeg's float IDCT rounds differently from one processor to another: the pictures are
# compared with djpeg of the processor the program runs on (a build for another one runs it
# under emulation and names it).
DJPEG = os.environ.get("VORTELIN_DJPEG") or "djpeg"


def scaled(seconds):
    return seconds * WAIT_SCALE


def log(event):
    print(f"{time.monotonic() - STARTED:6.1f} s  {event}", flush=True)


def wait_for(what, probe, timeout=20.0):
    """The first true value probe() returns, polled until the timeout."""
    deadline = time.monotonic() + scaled(timeout)
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.1)


class Rect:
    def __init__(self, ident, x, y, width, height):
        self.id, self.x, self.y, self.width, self.height = ident, x, y, width, height

    @property
    def size(self):
        return self.width, self.height

    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2

    def __repr__(self):
        return f"{self.width}x{self.height}+{self.x}+{self.y}"


class Image:
    """Pixels as rows of r, g, b bytes."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    @staticmethod
    def from_ppm(data):
        try:
            _, width, height, pixels = netpbm.parse(data, b"P6")
        except ValueError as error:
            raise Failure(str(error))
        return Image(width, height, pixels)

    def crop(self, x, y, width, height):
        width, height = min(width, self.width - x), min(height, self.height - y)
        rows = (self.pixels[((y + r) * self.width + x) * 3:((y + r) * self.width + x + width) * 3]
                for r in range(height))
        return Image(width, height, b"".join(rows))

    def colours(self):
        return {self.pixels[i:i + 3] for i in range(0, len(self.pixels), 3)}

    def differing_pixels(self, other):
        if (self.width, self.height) != (other.width, other.height):
            return self.width * self.height
        a, b = self.pixels, other.pixels
        return sum(a[i:i + 3] != b[i:i + 3] for i in range(0, len(a), 3))

    def stretched(self, width, height):
        """Scaled to width x height, as a system stretches a window's pixels (ImageMagick's filter;
        the system's differs a little)."""
        header = f"P6\n{self.width} {self.height}\n255\n".encode()
        scaled = subprocess.run(["convert", "ppm:-", "-resize", f"{width}x{height}!", "ppm:-"],
                                input=header + self.pixels, capture_output=True, check=True).stdout
        return Image.from_ppm(scaled)

    def mean_difference(self, other):
        """The mean difference of the channel values, 0 to 255; 255 for images of other sizes."""
        if (self.width, self.height) != (other.width, other.height):
            return 255
        return sum(abs(a - b) for a, b in zip(self.pixels, other.pixels)) / len(self.pixels)

    def save_png(self, path):
        header = f"P6\n{self.width} {self.height}\n255\n".encode()
        subprocess.run(["convert", "ppm:-", str(path)], input=header + self.pixels, check=True)


def expect_picture_soon(what, grab, expected, work, timeout=10):
    """The pixels grab() returns equal the expected ones within the timeout: a paint may come
    a moment after its window. On failure both pictures are left in the work folder."""
    deadline = time.monotonic() + scaled(timeout)
    seen = grab()
    while seen.differing_pixels(expected) and time.monotonic() < deadline:
        time.sleep(0.2)
        seen = grab()
    wrong = seen.differing_pixels(expected)
    if wrong:
        seen.save_png(work / f"{what}-seen.png")
        expected.save_png(work / f"{what}-expected.png")
        raise Failure(f"{what}: {wrong} of {expected.width}x{expected.height} pixels differ "
                      f"(seen {seen.width}x{seen.height}); see {work}")


def decoded_picture(picture, *options):
    """The splash picture as libjpeg's own floating-point decode gives it (djpeg options added)."""
    decoded = subprocess.run([DJPEG, "-dct", "float", *options, "-ppm", str(picture)],
                             capture_output=True, check=True).stdout
    return Image.from_ppm(decoded)


class Screen:
    """What the X server shows: depth and monitors. heads are (width, height, x, y), the primary
    first; dpi, when given, is the resolution the desktop asks programs to draw at; window_manager
    is True for openbox, or one of the desktops of lib/desktop_sessions.py (an Environment);
    several heads are RandR monitors on one Xvfb screen (native) or Xinerama screens of a Xephyr
    inside the Xvfb (under wine, which reads no RandR monitors of an Xvfb). untrusted runs the
    program with an untrusted client's cookie (native); top_margin keeps that many pixels at the
    top of the screen out of openbox's work area (_NET_WORKAREA), as a panel would."""

    def __init__(self, width=1024, height=768, depth=24, heads=None, dpi=None, window_manager=False,
                 xvfb_options=(), untrusted=False, top_margin=0):
        self.width, self.height, self.depth = width, height, depth
        self.heads = heads
        self.dpi = dpi
        self.window_manager = window_manager
        self.xvfb_options = tuple(xvfb_options)  # for the native backend's X server variants
        self.untrusted = untrusted
        self.top_margin = top_margin


class Display:
    """A private X server (or two, nested) with the case's screen; ends with close()."""

    def __init__(self, work, screen, nested_heads):
        self.work, self.screen = work, screen
        self.servers = []
        self.helpers = []
        try:
            self.start(screen, nested_heads)
        except BaseException:
            self.close()  # no caller holds the display yet
            raise

    def start(self, screen, nested_heads):
        size = f"{screen.width}x{screen.height}x{screen.depth}"
        if screen.heads and nested_heads:
            outer = self.start_x_server(["Xvfb", "-screen", "0", size], os.environ)
            screens = []
            for w, h, x, y in screen.heads:
                screens += ["-origin", f"{x},{y}", "-screen", f"{w}x{h}+{x}+{y}x{screen.depth}"]
            self.number = self.start_x_server(["Xephyr", "+xinerama", "-extension", "RANDR", *screens],
                                              dict(os.environ, DISPLAY=f":{outer}"))
        else:
            options = list(screen.xvfb_options) or ["-screen", "0", size]
            # -noreset keeps RandR monitors set with xrandr --setmonitor when xrandr has gone.
            self.number = self.start_x_server(["Xvfb", "-noreset", *options], os.environ)
        self.env = dict(os.environ, DISPLAY=f":{self.number}")
        if screen.heads and not nested_heads:
            for index, (w, h, x, y) in enumerate(screen.heads):
                # name, geometry in pixels and millimetres at 96 dpi, output; * marks the primary
                name = ("*" if index == 0 else "") + f"head{index}"
                geometry = f"{w}/{w * 254 // 960}x{h}/{h * 254 // 960}+{x}+{y}"
                self.run(["xrandr", "--setmonitor", name, geometry, "screen" if index == 0 else "none"])
        self.untrusted_xauthority = self.untrusted_cookie() if screen.untrusted else None
        self.session = None
        if screen.window_manager is True:
            self.start_window_manager(self.margin_options(screen.top_margin))
        elif screen.window_manager:
            # One of the desktops (lib/desktop_sessions.py), which may put the program on its own Xwayland.
            self.session = screen.window_manager.session(self)
            try:
                self.session.start()
            except BaseException:
                self.close()  # no one else has this display to close yet
                raise

    def start_x_server(self, command, env):
        read_end, write_end = os.pipe()
        log_file = open(self.work / f"{command[0].lower()}.log", "ab")
        self.servers.append(subprocess.Popen(
            [*command, "-displayfd", str(write_end), "-nolisten", "tcp"], env=env, pass_fds=(write_end,),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log_file,
            preexec_fn=end_with_this_process))
        os.close(write_end)
        with os.fdopen(read_end) as reported:
            number = reported.readline().strip()
        if not number:
            raise Failure(f"{command[0]} did not start; see {self.work}")
        return number

    @property
    def program_env(self):
        """The environment of the program under test: the display's, or an untrusted client's."""
        if self.untrusted_xauthority:
            return dict(self.env, XAUTHORITY=str(self.untrusted_xauthority))
        return self.env

    def untrusted_cookie(self):
        """A file with an untrusted client's cookie for this display, as ssh -X makes without
        ForwardX11Trusted (its upstream default): the SECURITY extension hides RANDR, XINERAMA and
        RENDER from such a client and drops its SetInputFocus requests."""
        path = self.work / "untrusted.xauth"
        subprocess.run(["xauth", "-f", str(path), "generate", f":{self.number}", ".", "untrusted", "timeout", "0"],
                       env=self.env, capture_output=True, check=True)
        return path

    def margin_options(self, top):
        """openbox's options for a work area without the top pixels of the screen."""
        if not top:
            return ()
        config = self.work / "openbox-margins.xml"
        config.write_text(re.sub(r"<margins>\s*<top>\d+</top>", f"<margins><top>{top}</top>",
                                 Path("/etc/xdg/openbox/rc.xml").read_text()))
        return ("--config-file", str(config))

    def start_window_manager(self, options=()):
        # Now and then, on a busy machine, openbox names itself on the root window and then
        # takes no request for minutes: one that has not answered in time is started afresh.
        for attempt in (1, 2):
            log_file = open(self.work / "openbox.log", "ab")
            manager = subprocess.Popen(["openbox", "--sm-disable", *options], env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=log_file, stderr=log_file, preexec_fn=end_with_this_process)
            self.helpers.append(manager)
            try:
                # It is in charge once it has named itself on the root window, and handles
                # requests once it has switched desktops when asked to (and back).
                wait_for("the window manager", lambda: "window id" in self.run(
                    ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]))
                for desktop in (1, 0):
                    wait_for("the window manager to switch desktops",
                             lambda: self.switch_desktop(desktop), timeout=10)
                break
            except Failure:
                if attempt == 2:
                    raise
                log("window manager not answering; started again")
                manager.kill()
                manager.wait()
                self.helpers.remove(manager)
        log("window manager up")

    def switch_desktop(self, desktop):
        """Asks the window manager for a desktop; true once it shows that one."""
        self.xdotool("set_desktop", desktop)
        return self.xdotool("get_desktop").strip() == str(desktop)

    def run(self, command, **options):
        return subprocess.run(command, env=self.env, capture_output=True, text=True, **options).stdout

    def close(self):
        if self.session:
            self.session.close()
        for process in [*self.helpers, *reversed(self.servers)]:
            end_process(process)

    # Looking

    def xdotool(self, *args):
        return self.run(["xdotool", *map(str, args)])

    def windows(self, name_pattern):
        """The viewable windows with a matching name, as Rects in root coordinates."""
        found = []
        for ident in self.xdotool("search", "--onlyvisible", "--name", name_pattern).split():
            shape = dict(line.split("=", 1) for line in
                         self.xdotool("getwindowgeometry", "--shell", ident).split())
            if shape:  # gone in the meantime
                found.append(Rect(ident, int(shape["X"]), int(shape["Y"]),
                                  int(shape["WIDTH"]), int(shape["HEIGHT"])))
        return found

    def area(self, window):
        """The window's own area on the screen. xwininfo's absolute corner is the corner of the
        window's border, where it has one; xdotool's geometry counts a framed window's offset in
        its frame twice."""
        info = self.run(["xwininfo", "-id", str(window.id)])
        x, y, border = (int(re.search(rf"{label}:\s+(-?\d+)", info).group(1))
                        for label in ("Absolute upper-left X", "Absolute upper-left Y", "Border width"))
        return Rect(window.id, x + border, y + border, window.width, window.height)

    def off_centre(self, window, over):
        """How far the window's own area is from centred on the area of over, in pixels right
        and down, centred as the splash is on its monitor: (over's size - the window's) div 2."""
        inner, outer = self.area(window), self.area(over)
        return (inner.x - (outer.x + (outer.width - inner.width) // 2),
                inner.y - (outer.y + (outer.height - inner.height) // 2))

    def property(self, window, name):
        """One property's value as xprop prints it after the "=" (or ":")."""
        line = self.run(["xprop", "-id", str(window.id), name]).strip()
        for separator in ("=", ":"):
            if separator in line:
                return line.split(separator, 1)[1].strip()
        return ""

    def screenshot(self, rect, through_window=False):
        """The pixels of a part of the screen; through_window reads a window's own pixels
        through its own colormap (the root's may differ on an 8-bit screen)."""
        if through_window:
            command = ["import", "-window", str(rect.id)]
        else:
            command = ["import", "-window", "root", "-crop", f"{rect.width}x{rect.height}+{rect.x}+{rect.y}"]
        grabbed = subprocess.run([*command, "+repage", "-depth", "8", "ppm:-"], env=self.env,
                                 capture_output=True, check=True).stdout
        return Image.from_ppm(grabbed)

    # Doing; pointer moves are not waited for with xdotool's --sync, which hangs when the
    # pointer is already there: a short pause lets the program see the move before the button.

    def move(self, x, y):
        self.xdotool("mousemove", x, y)
        time.sleep(0.15)

    def click(self, x, y, button=1):
        log(f"click {button} at {x},{y}")
        self.move(x, y)
        self.xdotool("click", button)

    def key(self, key, at=None):
        log(f"key {key}")
        if at:
            self.move(*at)
        self.xdotool("key", key)
