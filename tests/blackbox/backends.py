"""The two ways a build's program is run and looked at: natively on X11, and under Wine.

A backend knows what differs between them: how a program is started (and with which show
command), the line a launch file names and the record it leaves, the close command, the error
report's checks and how it can be dismissed, and how to know that every program the launcher
started has ended. The cases (cases.py) are written against this interface only.
"""

import ctypes
import os
import re
import shlex
import shutil
import signal
import subprocess
import time
from pathlib import Path

import wine
from lib.program import TITLE, TITLE_PATTERN, check_report_pixels
from lib.display import Display, Failure, end_with_this_process, expect_picture_soon, scaled, wait_for

RECORD = "launched.txt"      # a started recorder adds one line to it
SHOW_STATE = "show_state.txt"  # the Windows recorder notes the show state it was given
ENDED = "ended.txt"          # a recorder told to stay writes it when it ends
BUTTON_FACE = b"\xf0\xf0\xf0"


class Backend:
    name = ""
    # Show commands a program can be started with (the Windows starter's); empty where none.
    show_commands = False

    def __init__(self, args, work):
        self.args, self.work = args, work
        self.processes = []
        self.display = None

    def open_display(self, screen):
        raise NotImplementedError

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        if self.display:
            self.display.close()

    def popen(self, command, env, log_name):
        log_file = open(self.work / f"{log_name}.log", "ab")
        process = subprocess.Popen(command, cwd=self.work, env=env, stdin=subprocess.DEVNULL,
                                   stdout=log_file, stderr=log_file, preexec_fn=end_with_this_process)
        self.processes.append(process)
        return process

    def records(self):
        record = self.work / RECORD
        return record.read_bytes().splitlines() if record.exists() else []


class Native(Backend):
    """The linux build on X11. Programs run as they are; the close command is the
    WM_DELETE_WINDOW message a window manager's close button sends."""

    name = "native"

    def __init__(self, args, work):
        super().__init__(args, work)
        # The launcher starts its command in a session of its own and does not wait for it: as
        # a subreaper the harness inherits it and can tell when every started program has ended.
        PR_SET_CHILD_SUBREAPER = 36
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        self.recorder = Path(__file__).with_name("record_start.sh")

    def close(self):
        super().close()
        # What the launcher started and a failed case did not wait for: ours as the subreaper,
        # and their own children after them, which come to us as their parents end.
        for _ in range(20):
            left = children(os.getpid())
            if not left:
                break
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                    os.waitpid(pid, 0)
                except (ProcessLookupError, ChildProcessError):
                    pass

    def open_display(self, screen):
        self.display = Display(self.work, screen, nested_heads=False)
        if screen.dpi:
            self.display.run(["xrdb", "-merge"], input=f"Xft.dpi: {screen.dpi}\n")
        self.env = self.display.env
        return self.display

    def start(self, *command, show_command=None, wrapper=(), env=None):
        if show_command is not None:
            raise Failure("X11 passes no show command to a program")
        return self.popen([*wrapper, *command], env or self.env, Path(command[0]).stem)

    def start_program(self, show_command=None, wrapper=()):
        under = shlex.split(self.args.under)
        return self.start(self.args.exe, show_command=show_command, wrapper=[*wrapper, *under],
                          env=self.display.program_env)

    def launch_line(self, stay=None):
        """The launch file's first line and the record the started program leaves for it."""
        if stay:
            return f'"{self.recorder}" --stay {stay}'.encode(), f"--stay|{stay}|".encode()
        return f'"{self.recorder}" "two words"  plain'.encode(), b"two words|plain|"

    def close_window(self, window):
        subprocess.run([self.args.close_window, window.id], env=self.env, check=True)

    def destroy_window(self, window):
        """The window destroyed by another client."""
        subprocess.run([self.args.close_window, "--destroy", window.id], env=self.env, check=True)

    def program_log(self):
        """What the program wrote to its standard streams so far."""
        return (self.work / f"{Path(self.args.exe).stem}.log").read_text(errors="replace")

    def wait_for_started_programs(self, timeout=30):
        """Returns once every program the launcher started has ended: they are ours to reap."""
        deadline = time.monotonic() + scaled(timeout)
        ours = {p.pid for p in (*self.processes, *self.display.servers, *self.display.helpers)}
        while True:
            theirs = set(self.display.session.pids()) if self.display.session else set()
            orphans = [pid for pid in children(os.getpid()) if pid not in ours | theirs]
            if not orphans:
                return
            for pid in orphans:
                while os.waitpid(pid, os.WNOHANG) == (0, 0):
                    if time.monotonic() > deadline:
                        raise Failure(f"a started program (pid {pid}) is still running {scaled(timeout)} s later")
                    time.sleep(0.1)

    # The error report: a dialog of our own, transient for the splash, named like the application;
    # its message is on a property of its own for tests to read.

    def check_error_report(self, splash, box, message, reference):
        display = self.display
        caption = display.property(box, "WM_NAME")
        if caption != f'"{TITLE}"':
            raise Failure(f"error report caption {caption}")
        text = display.property(box, "_MESSAGE_BOX_TEXT")
        if text != f'"{message}"':
            raise Failure(f"error report message {text}, expected {message!r}")
        transient = display.property(box, "WM_TRANSIENT_FOR")
        if transient != f"window id # {int(splash.window.id):#x}":
            raise Failure(f"error report not transient for the splash: {transient}")
        # It takes the keyboard, though the pointer stays over the splash.
        wait_for("the report to have the keyboard focus",
                 lambda: display.xdotool("getwindowfocus").strip() == box.id, timeout=5)
        off = display.off_centre(box, splash.window)
        if off != (0, 0):
            raise Failure(f"error report's area at {display.area(box)}, {off} px off centred over the splash "
                          f"at {splash.window}")
        check_report_pixels(display, box)
        # Nor does the splash take the close command while the report is up: had it kept it
        # for later, the program would end once the report goes, and the next click would fail.
        self.close_window(splash.window)

    def check_window(self, splash):
        """The properties the window manager reads: name, class, no decorations, a fixed size,
        the close protocol, not kept on top, the three icons."""
        d, w = self.display, splash.window
        expect = [
            ("WM_NAME", lambda v: v == f'"{TITLE}"'),
            ("_NET_WM_NAME", lambda v: v == f'"{TITLE}"'),
            ("WM_CLASS", lambda v: v == f'"{Path(self.args.exe).name}", "Vortelin"'),
            # flags with MWM_HINTS_DECORATIONS, decorations none
            ("_MOTIF_WM_HINTS", lambda v: int(v.split(",")[0], 0) & 2 and int(v.split(",")[2], 0) == 0),
            ("WM_PROTOCOLS", lambda v: "WM_DELETE_WINDOW" in v),
            ("_NET_WM_STATE", lambda v: "ABOVE" not in v),
        ]
        for name, good in expect:
            value = d.property(w, name)
            if not good(value):
                raise Failure(f"{name} is {value}")
        hints = d.run(["xprop", "-id", w.id, "WM_NORMAL_HINTS"])
        for limit in ("minimum", "maximum"):
            if f"{limit} size: {w.width} by {w.height}" not in hints:
                raise Failure(f"resizable: {hints}")
        if "Override Redirect State: no" not in d.run(["xwininfo", "-id", w.id]):
            raise Failure("override-redirect")
        icons = re.findall(r"Icon \((\d+) x (\d+)\)", d.run(["xprop", "-id", w.id, "_NET_WM_ICON"]))
        if icons != [("48", "48"), ("32", "32"), ("16", "16")]:
            raise Failure(f"_NET_WM_ICON holds {icons}")

    def check_scaled_size(self, t, splash):
        """Scaled by the digit's height, 16 pixels at 120 dpi over 13 at 96, and centred."""
        width, height = (t.width * 16 * 2 + 13) // 26, (250 * 16 * 2 + 13) // 26
        w = splash.window
        if (w.x, w.y, w.width, w.height) != ((1024 - width) // 2, (768 - height) // 2, width, height):
            raise Failure(f"splash at {w}, expected {width}x{height} centred")
        self.check_window(splash)

    def check_private_colormap(self, splash):
        default = self.display.run(["xdpyinfo"]).split("default colormap:")[1].split()[0]
        info = self.display.run(["xwininfo", "-id", splash.window.id])
        colormap = info.split("Colormap:")[1].split()[0]
        if colormap == default:
            raise Failure("the window uses the default colormap")
        if "(installed)" not in info.split("Colormap:")[1].splitlines()[0]:
            raise Failure("the window's colormap is not installed")

    def button_face(self):
        return BUTTON_FACE

    def dismissals(self):
        """Ways a person dismisses the error report: (name, action(box))."""
        display = self.display
        return [
            ("Return", lambda box: display.key("Return")),
            ("Enter on the keypad", lambda box: display.key("KP_Enter")),
            ("Space", lambda box: display.key("space")),
            ("Escape", lambda box: display.key("Escape")),
            ("OK button", lambda box: display.click(box.x + box.width - 12 - 44, box.y + box.height - 11 - 13)),
            ("close command", lambda box: self.close_window(box)),
        ]

    def reference_box(self, message):
        return None

    def holder(self):
        return self.args.holder


def children(pid):
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                stat = (entry / "stat").read_text()
            except OSError:
                continue
            if int(stat.rsplit(")", 1)[1].split()[1]) == pid:
                found.append(int(entry.name))
    return found


class Wine(Backend):
    """A Windows build under Wine. Each case has a wine prefix of its own that shares drive C
    with the build's prefix (wine.py), and so its own wine server and Windows desktop, bound to
    the case's X server. Under wine on a bare X server the application's owner window is a 1x1 X
    window named like the application, and a message box is an X window of its own."""

    name = "wine"
    show_commands = True

    def __init__(self, args, work):
        super().__init__(args, work)
        self.i386 = args.machine == "i386"
        shutil.copy(args.recorder, work / "record_command_line.exe")

    def open_display(self, screen):
        self.display = Display(self.work, screen, nested_heads=True)
        prefix = wine.session(self.args.wine_prefix, self.work / "wineprefix", self.i386)
        self.env = wine.environment(prefix, self.display.env)
        self.env_prefix = prefix
        if screen.dpi:
            self.run_tool("reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                          "/d", str(screen.dpi), "/f")
        return self.display

    def use_locale(self, name):
        """Every Windows program of the case runs in the locale (cs_CZ.UTF-8: a Czech Windows,
        with Windows-1250 as its ANSI code page). Before the first program starts."""
        try:
            folder = wine.compiled_locale(Path(self.args.wine_prefix).parent / "locales", name)
        except SystemExit as error:
            raise Failure(str(error))
        self.env.update(LC_ALL=name, LOCPATH=str(folder))

    def windows_path(self, path):
        """The path as a Windows program names it: the root of the Unix tree is drive Z."""
        return "Z:" + str(Path(path).resolve()).replace("/", "\\")

    def run_tool(self, *command):
        status = subprocess.run([wine.program("wine64"), *command], cwd=self.work, env=self.env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=scaled(120)).returncode
        if status:
            raise Failure(f"{' '.join(command)} ended with status {status}")

    def start(self, *command, show_command=None, wrapper=()):
        if show_command is not None:
            command = (self.args.starter, str(show_command), *command)
        return self.popen([wine.program("wine64"), *command], self.env, Path(command[0]).stem)

    def start_program(self, show_command=None, wrapper=()):
        return self.start(self.args.exe, show_command=show_command)

    def launch_line(self, stay=None):
        line = f"record_command_line.exe --stay {stay}" if stay else 'record_command_line.exe "two words"  tail'
        # Windows hands the command line over as it stands.
        return line.encode(), line.encode()

    def close_window(self, window):
        """The system's close command (WM_CLOSE, as Alt+F4 or the task bar give it) to the splash."""
        # Tried again while the splash window is not there yet: a minimised start shows none to wait for.
        wait_for("the close command to find the splash window",
                 lambda: self.start(self.args.closer).wait(scaled(60)) == 0, timeout=20)

    def wait_for_started_programs(self, timeout=30):
        """Returns once every program of the case's wine session has ended: its server ends then."""
        try:
            subprocess.run([wine.program("wineserver"), "-w"], env=self.env, timeout=scaled(timeout),
                           stdin=subprocess.DEVNULL, capture_output=True)
        except subprocess.TimeoutExpired:
            raise Failure(f"a started program is still running {scaled(timeout)} s later")

    # The error report is the system's message box: compared with one the system draws itself.

    def reference_box(self, message):
        caption = "reference"
        process = self.start(self.args.reference_box, message, caption)
        box = wait_for("the reference message box", lambda: (self.display.windows(f"^{caption}$") or [None])[0])
        picture = settled_screenshot(self.display, box)
        process.kill()
        process.wait()
        wait_for("the reference box to go", lambda: not self.display.windows(f"^{caption}$"))
        return picture

    def check_error_report(self, splash, box, message, reference):
        if box.size != (reference.width, reference.height):
            raise Failure(f"error report of {box.width}x{box.height}, expected {reference.width}x{reference.height}")
        # Icon and text; the button row is left out, as only one of the two boxes may have had the focus.
        text_area = reference.height - 32
        expect_picture_soon("error-report", lambda: self.display.screenshot(box).crop(0, 0, box.width, text_area),
                            reference.crop(0, 0, reference.width, text_area), self.work)

    def close(self):
        # A Windows program started by wine runs on in a process of its own when the wine
        # command is killed; ending the session's server ends every program of the case.
        if getattr(self, "env", None):
            try:
                subprocess.run([wine.program("wineserver"), "-k"], env=self.env, timeout=60,
                               stdin=subprocess.DEVNULL, capture_output=True)
            except subprocess.TimeoutExpired:
                pass  # the case's own outcome stands; its processes are killed below all the same
        super().close()

    def check_window(self, splash):
        if not [w for w in self.display.windows(TITLE_PATTERN) if w.size == (1, 1)]:
            raise Failure("no application window (the 1x1 window named like the application)")

    def wait_for_application_window(self, splash):
        wait_for("the application window",
                 lambda: [w for w in self.display.windows(TITLE_PATTERN) if w.size == (1, 1)])

    def check_scaled_size(self, t, splash):
        """Larger than the picture, in proportion, and centred."""
        w = splash.window
        if w.width <= t.width or abs(w.height * t.width - w.width * 250) > 2 * t.width:
            raise Failure(f"splash of {w.width}x{w.height} is not {t.width}x250 scaled up")
        if (w.x, w.y) != ((1024 - w.width) // 2, (768 - w.height) // 2):
            raise Failure(f"splash at {w}, not centred")

    def check_private_colormap(self, splash):
        pass  # Wine keeps the palette of its own; the pixels tell whether it is right

    def button_face(self):
        """The system's button-face colour, from the prefix's colour scheme."""
        section = False
        for line in (self.env_prefix / "user.reg").read_text(errors="replace").splitlines():
            if line.startswith("["):
                section = line.startswith("[Control Panel\\\\Colors]")
            elif section and line.startswith('"ButtonFace"='):
                return bytes(int(v) for v in line.split("=", 1)[1].strip('"').split())
        raise Failure("the prefix names no button-face colour")

    def dismissals(self):
        display = self.display
        return [
            ("Return", lambda box: display.key("Return", at=box.centre())),
            ("OK button", lambda box: display.click(box.x + box.width // 2, box.y + box.height - 22)),
        ]

    def holder(self):
        return self.args.holder


def settled_screenshot(display, window, timeout=10):
    """A window's pixels once painting is over: two screenshots in a row that agree."""
    previous = display.screenshot(window)
    deadline = time.monotonic() + scaled(timeout)
    while True:
        time.sleep(0.3)
        current = display.screenshot(window)
        if current.pixels == previous.pixels or time.monotonic() > deadline:
            return current
        previous = current


BACKENDS = {"native": Native, "wine": Wine}
