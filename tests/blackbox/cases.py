"""The black-box cases: the two programs as a person meets them, on every build.

One table, CASES, below. Every build (linux natively, win64 and win32 under Wine) registers
the rows it can run with CTest as blackbox.<program>.<case>; a row that cannot run on a platform
(or with the sanitizers, or under qemu-user) says why in its row and is not registered there.

Adding a case:
  1. Write a function taking a Test (below): t.backend starts programs and knows what differs
     between the native and the wine way (backends.py), t.display looks at the screen
     (desktop.py), t.start_splash() starts the program and waits for its window.
  2. Add a row: Case(name, function, screen=Screen(...), programs=BOTH or ONE,
     only="linux" or "windows" with reason="why the other platform cannot run it").
  3. Re-run cmake (the table is read at configure time), then
     ctest --preset <build> -R blackbox.vortelin-start.<name>
Wait for positive signs, not for time: after an action that must do nothing, give the close
command, wait for status 0 and t.backend.wait_for_started_programs(), then look at the record.
"""

import re
import shlex
import shutil
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

import wine
from backends import ENDED, RECORD, SHOW_STATE
from lib.program import TITLE_PATTERN, check_report_pixels, red_pixels
from lib.display import (Failure, Image, Rect, Screen, Skip, decoded_picture, expect_picture_soon, log, scaled,
                         wait_for)

# What tells the deliverables apart: the launch file's name and the client width.
PROGRAMS = {"vortelin-start": ("vortelin.ini", 350), "sarvonik-start": ("sarvonik.ini", 349)}
BOTH = tuple(PROGRAMS)
ONE = ("vortelin-start",)
CLIENT_HEIGHT = 250
PICTURE = (350, 250)
# The error report's message for a launch file that is not there.
MISSING_FILE = "File not found."
# Show commands of a program's start-up information, as a shortcut passes them.
SW_SHOWMAXIMIZED, SW_SHOWNOACTIVATE, SW_SHOWMINNOACTIVE = 3, 4, 7
NO_SHOW_COMMAND = "X11 starts a program with no show command, so it cannot be started minimised or maximised"


# qemu-user runs posix_spawn's shared-memory clone as a plain fork: the exec's error, which makes
# the launcher run a script without #! in the shell, never comes back.
NO_EXEC_ERROR = "qemu-user's posix_spawn reports no exec error back (its clone is a fork)"
NO_FILTERS = "qemu-user refuses the emulated program's seccomp filters"


@dataclass
class Case:
    name: str
    run: object
    screen: Screen = field(default_factory=Screen)
    programs: tuple = BOTH
    only: str = None  # "linux" or "windows"
    reason: str = ""
    # Why the case cannot run with the sanitizers built in, if it cannot.
    not_sanitized: str = ""
    # Why the case cannot run where qemu-user emulates the program (a Linux build for another
    # processor), if it cannot: what it looks at is the kernel's, which qemu stands in for.
    not_under_qemu: str = ""


class Test:
    """One case's run of one program: its folder, backend and display."""

    def __init__(self, program, backend, display, picture):
        self.program, self.backend, self.display, self.picture = program, backend, display, picture
        self.work = backend.work
        self.launch_file, self.width = PROGRAMS[program]
        self.other_launch_file = next(f for name, (f, _) in PROGRAMS.items() if name != program)

    def write_launch_file(self, line=None, name=None):
        # Only the first line counts; CR LF ends it.
        line = line if line is not None else self.backend.launch_line()[0]
        (self.work / (name or self.launch_file)).write_bytes(line + b"\r\nnot this line\r\n")

    def start_splash(self, show_command=None, wrapper=()):
        return Splash(self, self.backend.start_program(show_command, wrapper))

    def expect_records(self, expected):
        """After the launcher has ended: every program it started has ended too, and left these."""
        self.backend.wait_for_started_programs()
        records = self.backend.records()
        if records != expected:
            raise Failure(f"started {records}, expected {expected}")

    def expect_one_launch(self):
        self.expect_records([self.backend.launch_line()[1]])


class Splash:
    """One run of the program, with its splash window found."""

    def __init__(self, test, process, wait=True):
        self.test, self.process, self.display = test, process, test.display
        self.window = wait_for("the splash window", self.find_window) if wait else None
        if wait:
            log(f"splash window {self.window}")

    def named_windows(self):
        # Wine's owner window of the application is a 1x1 window with the same name.
        return [w for w in self.display.windows(TITLE_PATTERN) if w.size != (1, 1)]

    def find_window(self):
        if self.process.poll() is not None:
            raise Failure(f"the program ended with status {self.process.returncode} while its window was expected")
        windows = self.named_windows()
        if len(windows) > 1:
            raise Failure(f"{len(windows)} windows at start: {windows}")
        return windows[0] if windows else None

    def reports(self):
        return [w for w in self.named_windows() if w.id != self.window.id]

    def expect_running(self):
        if self.process.poll() is not None:
            raise Failure(f"the program ended with status {self.process.returncode}")
        if self.window.id not in [w.id for w in self.named_windows()]:
            raise Failure("the splash window is gone")

    def click(self, x=None, y=None, button=1):
        cx, cy = self.window.centre()
        self.display.click(self.window.x + x if x is not None else cx,
                           self.window.y + y if y is not None else cy, button)

    def expect_exit(self, status, timeout=30):
        try:
            self.process.wait(scaled(timeout))
        except subprocess.TimeoutExpired:
            raise Failure(f"the program is still running {scaled(timeout)} s later, expected to end with {status}")
        log(f"program ended with status {self.process.returncode}")
        if self.process.returncode != status:
            raise Failure(f"exit status {self.process.returncode}, expected {status}")

    def close(self):
        """The close command, and the program's end with status 0."""
        self.test.backend.close_window(self.window)
        self.expect_exit(0)

    def dismiss_report(self):
        """Escape on the error report, and the report gone."""
        self.display.key("Escape")
        wait_for("the error report to go", lambda: not self.reports(), timeout=10)

    def wait_for_report(self):
        def probe():
            if self.process.poll() is not None:
                raise Failure(f"the program ended with status {self.process.returncode}, no error report came")
            return (self.reports() or [None])[0]
        box = wait_for("the error report", probe)
        log(f"error report {box}")
        return box


def expect_placed(splash, x, y, width, height):
    w = splash.window
    if (w.x, w.y, w.width, w.height) != (x, y, width, height):
        raise Failure(f"splash at {w}, expected {width}x{height}+{x}+{y}")


# Cases

def appearance(t):
    """Centred on the one 1024x768 monitor; every pixel as libjpeg decodes the picture, clipped
    to the client width; the window's own properties as the backend sets them."""
    splash = t.start_splash()
    expect_placed(splash, (1024 - t.width) // 2, (768 - CLIENT_HEIGHT) // 2, t.width, CLIENT_HEIGHT)
    expected = decoded_picture(t.picture).crop(0, 0, t.width, CLIENT_HEIGHT)
    expect_picture_soon("splash", lambda: t.display.screenshot(splash.window), expected, t.work)
    t.backend.check_window(splash)
    # Still one window once it has been up a while: the close command ends the program, then
    # no second window came.
    if len(splash.named_windows()) != 1:
        raise Failure(f"windows: {splash.named_windows()}")
    splash.close()
    t.expect_records([])


def placement(expected):
    """The window at (x, y) with the given size, computed from the program's client width."""
    def run(t):
        splash = t.start_splash()
        expect_placed(splash, *expected(t.width))
        splash.close()
    return run


def small_screen(t):
    """On a 320x200 screen the window keeps its size and its place at the top left: the picture
    is neither shrunk nor moved, and the screen shows its top left corner. Wine from 10 on cuts
    its X window to the screen while the window keeps its full size on the Windows side (its
    GetWindowRect); what shows is the same."""
    splash = t.start_splash()
    screen, w = t.display.screen, splash.window
    if t.backend.name == "wine" and (w.x, w.y, w.width, w.height) == (0, 0, screen.width, screen.height):
        log("Wine's X window is cut to the screen")
    else:
        expect_placed(splash, 0, 0, t.width, CLIENT_HEIGHT)
    expected = decoded_picture(t.picture).crop(0, 0, min(t.width, screen.width), min(CLIENT_HEIGHT, screen.height))
    expect_picture_soon("splash", lambda: t.display.screenshot(
        Rect(w.id, w.x, w.y, expected.width, expected.height)), expected, t.work)
    splash.close()


def primary_right(t):
    """With the primary monitor on the right of the other, the window is centred on the primary.
    Wine from 10 on reads a Xephyr's Xinerama heads as both at the desktop's origin (each monitor
    0,0-1280,1024 to EnumDisplayMonitors, the virtual screen 1280x1024) and puts the desktop's
    origin, the primary monitor's corner, at the X screen's: the window centred on the primary
    as Windows reports it then shows on the left head, at the same place in it."""
    splash = t.start_splash()
    x, y, width, height = layout(lambda w: 1280 + (1280 - w) // 2, 387)(t.width)
    w = splash.window
    if t.backend.name == "wine" and (w.x, w.y, w.width, w.height) == (x - 1280, y, width, height) \
            and wine.major_version() >= 10:
        log("Wine 10 puts the primary monitor on the left head")
    else:
        expect_placed(splash, x, y, width, height)
    splash.close()


def launch(t):
    """A left click starts the first line of the program's own launch file once and ends the
    program with status 1; the other program's file beside it is not read. A double click acts
    as one click; a click in the bottom right corner is in the window too."""
    wrong_line = t.backend.launch_line()[0].replace(b"two words", b"wrong file")
    for name, click in (("click", lambda s: s.click()),
                        ("double click", lambda s: (t.display.move(*s.window.centre()),
                                                    t.display.xdotool("click", "--repeat", 2, "--delay", 80, 1))),
                        ("corner click", lambda s: s.click(s.window.width - 1, s.window.height - 1))):
        log(f"-- {name}")
        (t.work / RECORD).unlink(missing_ok=True)
        t.write_launch_file()
        t.write_launch_file(wrong_line, name=t.other_launch_file)
        splash = t.start_splash()
        click(splash)
        splash.expect_exit(1)
        t.expect_one_launch()
        if splash.named_windows():
            raise Failure(f"a window is left after the launch: {splash.named_windows()}")


def clicks_that_start_nothing(t):
    """Other buttons, the wheel, keys, and a press and release not both inside start nothing;
    afterwards the window is as it was, and the close command ends the program with 0."""
    t.write_launch_file()
    splash = t.start_splash()
    w = splash.window
    x, y = w.centre()
    d = t.display
    for action in (["mousemove", x, y, "click", 3], ["mousemove", x, y, "click", 2],
                   ["mousemove", x, y, "click", 4, "click", 5, "click", 6, "click", 7],
                   ["mousemove", x, y, "key", "Return", "key", "space", "key", "Escape", "key", "a"],
                   ["mousemove", x, y, "mousedown", 1, "sleep", 0.2, "mousemove", 10, 10, "sleep", 0.2, "mouseup", 1],
                   ["mousemove", x, y, "mousedown", 1, "sleep", 0.2, "mousemove", w.x + w.width, y,
                    "sleep", 0.2, "mouseup", 1],
                   ["mousemove", 10, 10, "mousedown", 1, "sleep", 0.2, "mousemove", x, y, "sleep", 0.2,
                    "mouseup", 1]):
        log(" ".join(map(str, action)))
        d.xdotool(*action)
    splash.expect_running()
    splash.close()
    t.expect_records([])


def close(t):
    """The close command ends the program with status 0 and starts nothing."""
    t.write_launch_file()
    splash = t.start_splash()
    splash.close()
    t.expect_records([])


def not_waited_for(t):
    """A started program that runs for 5 s does not keep the launcher: it ends at once with 1,
    while the started program goes on to its end."""
    line, record = t.backend.launch_line(stay=5)
    t.write_launch_file(line)
    splash = t.start_splash()
    splash.click()
    wait_for("the started program's record", t.backend.records, timeout=10)
    splash.expect_exit(1, timeout=4)
    if (t.work / ENDED).exists():
        raise Failure("the launcher ended only after the program it started")
    wait_for("the started program to end on its own", lambda: (t.work / ENDED).exists(), timeout=20)
    t.expect_records([record])


def up_until_ready(t):
    """The splash stays up while the started program comes up, and the launcher ends, with 1, only
    once that program is ready for input: for a program that takes 3 s, named by an ANSI line
    and by a UTF-8 one alike."""
    shutil.copy(t.backend.args.slow_program, t.work / "start_slowly.exe")
    coming_up, ready = t.work / "coming_up.txt", t.work / "ready.txt"
    for name, line in (("ANSI", b"start_slowly.exe 3"), ("UTF-8", "start_slowly.exe 3 žluťoučký".encode())):
        log(f"-- {name} line")
        coming_up.unlink(missing_ok=True)
        ready.unlink(missing_ok=True)
        t.write_launch_file(line)
        splash = t.start_splash()
        splash.click()
        wait_for("the started program to come up", coming_up.exists, timeout=10)
        splash.expect_running()
        splash.expect_exit(1)
        if not ready.exists():
            raise Failure("the launcher ended before the program it started was ready for input")
        t.backend.wait_for_started_programs()


def error_report(message, hold_file=False):
    """A click with a launch file that cannot be read brings up the error report with the
    message; meanwhile the splash takes no click; every way to dismiss it leaves the splash in
    use, each failing click bringing a report anew; once the file can be read, a click launches."""
    def run(t):
        reference = t.backend.reference_box(message)
        holder = None
        if hold_file:
            t.write_launch_file()
            holder = t.backend.start(t.backend.holder(), t.launch_file, "held.flag", "release.flag")
            wait_for("the file to be held open", lambda: (t.work / "held.flag").exists())
        splash = t.start_splash()
        for number, (name, dismiss) in enumerate(t.backend.dismissals()):
            log(f"-- {name}")
            splash.click(20, 20)
            box = splash.wait_for_report()
            if number == 0:
                t.backend.check_error_report(splash, box, message, reference)
                # The splash takes no click while the report is up: no second report comes, nothing starts.
                splash.click(10, 10)
                splash.click(splash.window.width - 5, splash.window.height - 5)
            dismiss(box)
            wait_for(f"the error report to go after {name}", lambda: not splash.reports(), timeout=10)
            splash.expect_running()
        if holder:
            (t.work / "release.flag").write_bytes(b"")
            holder.wait(scaled(30))
        else:
            t.write_launch_file()
        splash.click()
        splash.expect_exit(1)
        t.expect_one_launch()
    return run


def dpi_120(t):
    """At 120 dpi the window is scaled by the digit's height, the picture is not: it sits at its
    natural size at the top left, and the button face shows right of and below it. Windows from
    8.1 on (Vista and 7 above 120 dpi only), and Wine from 10 on, do otherwise for a program whose
    manifest says it is not DPI-aware, as ours says: the program sees 96 dpi, and the system
    stretches its window by 120/96 as a whole, the picture with it; that is accepted too."""
    splash = t.start_splash()
    w = splash.window
    stretched = (t.width * 120 // 96, CLIENT_HEIGHT * 120 // 96)
    if w.size == stretched:
        log("the system stretches the 96-dpi window")
        if (w.x, w.y) != ((1024 - w.width) // 2, (768 - w.height) // 2):
            raise Failure(f"splash at {w}, not centred")
        expected = decoded_picture(t.picture).crop(0, 0, t.width, CLIENT_HEIGHT).stretched(*stretched)
        # The stretch's filter is the system's: close to ImageMagick's, not equal to it.
        seen = {}

        def close_enough():
            seen["shot"] = t.display.screenshot(w)
            seen["difference"] = seen["shot"].mean_difference(expected)
            return seen["difference"] < 8
        try:
            wait_for("the stretched picture", close_enough, timeout=10)
        except Failure:
            seen["shot"].save_png(t.work / "seen.png")
            raise Failure(f"the window is not the picture stretched (mean difference {seen['difference']:.1f})")
        log(f"the picture stretched, mean difference {seen['difference']:.1f}")
    else:
        t.backend.check_scaled_size(t, splash)
        expect_unscaled_picture(t, splash, decoded_picture(t.picture))
    splash.close()


def expect_unscaled_picture(t, splash, picture, through_window=False):
    w = splash.window
    if w.width <= PICTURE[0] or w.height <= PICTURE[1]:
        raise Failure(f"a {w} window shows no margin around the picture")

    def matches():
        shot = t.display.screenshot(w, through_window)
        expect_unscaled_picture.problem = None
        wrong = shot.crop(0, 0, *PICTURE).differing_pixels(picture)
        if wrong:
            expect_unscaled_picture.problem = f"the picture is not at its natural size at the top left ({wrong} pixels differ)"
            expect_unscaled_picture.shot = shot
            return False
        for margin in (shot.crop(PICTURE[0], 0, w.width, w.height), shot.crop(0, PICTURE[1], PICTURE[0], w.height)):
            if margin.colours() != {t.backend.button_face()}:
                expect_unscaled_picture.problem = f"the margin is not all button face: {sorted(margin.colours())[:4]}"
                expect_unscaled_picture.shot = shot
                return False
        return True
    try:
        wait_for("the unscaled picture", matches, timeout=10)
    except Failure:
        expect_unscaled_picture.shot.save_png(t.work / "seen.png")
        raise Failure(expect_unscaled_picture.problem)


def maximised_start(t):
    """Started maximised (show command 3, as from a shortcut) under a window manager, the window
    covers the monitor with the picture at its natural size at the top left."""
    splash = Splash(t, t.backend.start_program(show_command=SW_SHOWMAXIMIZED), wait=False)
    screen = t.display.screen
    splash.window = wait_for("the maximised splash", lambda: next(
        (w for w in splash.named_windows() if w.size == (screen.width, screen.height)), None))
    expect_placed(splash, 0, 0, screen.width, screen.height)
    expect_unscaled_picture(t, splash, decoded_picture(t.picture))
    splash.close()
    t.expect_records([])


def minimised_start(t):
    """Started minimised (show command 7, as from a shortcut), the application is minimised and
    takes its splash with it; the window is there all the same and obeys the close command."""
    t.write_launch_file()
    splash = Splash(t, t.backend.start_program(show_command=SW_SHOWMINNOACTIVE), wait=False)
    t.backend.wait_for_application_window(splash)
    # The close command is handled by the event loop, which runs only after the show: no splash
    # may be seen up to the program's end.
    t.backend.close_window(None)
    while splash.process.poll() is None:
        shown = splash.named_windows()
        if shown:
            raise Failure(f"the splash is shown although the program was started minimised: {shown}")
    splash.expect_exit(0)
    t.expect_records([])


def started_show_state(t):
    """The started program is given show state 4: shown without being activated."""
    t.write_launch_file()
    splash = t.start_splash()
    splash.click()
    splash.expect_exit(1)
    t.expect_one_launch()
    state = (t.work / SHOW_STATE).read_text().strip()
    if state != str(SW_SHOWNOACTIVATE):
        raise Failure(f"the started program got show state {state}, expected {SW_SHOWNOACTIVATE}")


def eight_bit_screen(t):
    """On an 8-bit screen the picture is libjpeg's own quantisation to at most 236 colours,
    pixel for pixel, shown through a colormap of the window's own."""
    splash = t.start_splash()
    expected = decoded_picture(t.picture, "-colors", "236").crop(0, 0, t.width, CLIENT_HEIGHT)
    expect_picture_soon("splash", lambda: t.display.screenshot(splash.window, through_window=True),
                        expected, t.work)
    t.backend.check_private_colormap(splash)
    splash.close()


def eight_bit_120_dpi(t):
    splash = t.start_splash()
    expect_unscaled_picture(t, splash, decoded_picture(t.picture, "-colors", "236"), through_window=True)
    splash.close()


def eight_bit_error_report(t):
    """The error report is drawn in the splash's colours on an 8-bit screen. Under Wine the report
    is the system's message box, whose stop icon need not be redder than the system's own box
    with the same message shows on that screen: Wine 10's shows 83 pixels of pure red there."""
    least_red = 101
    if t.backend.name == "wine":
        own = red_pixels(t.backend.reference_box(MISSING_FILE))
        log(f"the system's own message box shows {own} red pixels here")
        least_red = min(least_red, own)
    splash = t.start_splash()
    splash.click(20, 20)
    box = splash.wait_for_report()
    check_report_pixels(t.display, box, least_red)
    splash.dismiss_report()
    splash.close()


REFERENCE = Path(__file__).resolve().parent / "reference"


def error_report_look(reference, wrapper=()):
    """The error report looks, pixel for pixel, as it did when Xlib and Xft drew it (the pictures in
    reference/, taken from that program): in the desktop's font, and in the X server's "fixed"
    where no font library can be loaded (four descriptors)."""
    def run(t):
        font = subprocess.run(["fc-match", "-f", "%{file}", "DejaVu Sans,sans-serif:pixelsize=12"],
                              capture_output=True, text=True).stdout
        if not wrapper and not font.endswith("/DejaVuSans.ttf"):
            raise Skip(f"the reference is set in DejaVu Sans; fontconfig gives {font or 'no font'} here")
        expected = subprocess.run(["convert", str(REFERENCE / f"{reference}.png"), "ppm:-"], capture_output=True,
                                  check=True).stdout
        splash = t.start_splash(wrapper=wrapper)
        splash.click(20, 20)
        box = splash.wait_for_report()
        expect_picture_soon(reference, lambda: t.display.screenshot(box, through_window=True),
                            Image.from_ppm(expected), t.work)
        splash.dismiss_report()
        splash.close()
    return run


def direct_color(t):
    """On a 24-bit DirectColor screen (a colormap of 256 cells per channel) the picture is every
    pixel as libjpeg decodes it, and its colours cost the server few round trips: one allocation
    per channel value, not one per colour of the picture's 8,480 (17,000 waits, one per request
    and reply, before; about 550 now)."""
    if subprocess.run(["strace", "-f", "-o", "/dev/null", "true"], capture_output=True).returncode:
        raise Failure("strace cannot trace here")
    summary = t.work / "waits"
    splash = t.start_splash(wrapper=["strace", "-f", "-c", "-e", "trace=poll,ppoll", "-o", str(summary)])
    expected = decoded_picture(t.picture).crop(0, 0, t.width, CLIENT_HEIGHT)
    expect_picture_soon("splash", lambda: t.display.screenshot(splash.window, through_window=True),
                        expected, t.work)
    splash.close()
    waits = sum(int(line.split()[3]) for line in summary.read_text().splitlines()
                if line.split()[-1:] in (["poll"], ["ppoll"]))
    log(f"{waits} waits for the server")
    if waits > 2000:
        raise Failure(f"the program waited for the server {waits} times")


def direct_color_full(t):
    """On an 8-bit DirectColor screen (8, 8 and 4 cells for red, green and blue) the cells run
    out at once: each channel takes the nearest of the values its cells really hold, so the
    picture shows its own colours as closely as the screen can (within a third of a step of 3,
    3 and 2 bits on average), not false ones."""
    splash = t.start_splash()
    expected = decoded_picture(t.picture).crop(0, 0, t.width, CLIENT_HEIGHT)

    def close_enough():
        seen = t.display.screenshot(splash.window, through_window=True).pixels
        pixels = len(expected.pixels) // 3
        errors = [sum(abs(seen[i] - expected.pixels[i]) for i in range(c, len(seen), 3)) / pixels
                  for c in range(3)] if len(seen) == len(expected.pixels) else [255] * 3
        log(f"mean error per channel {[round(e, 1) for e in errors]}")
        return all(e <= limit for e, limit in zip(errors, (24, 24, 40)))
    wait_for("the picture in its own colours", close_enough, timeout=10)
    splash.close()


def startup_loads_no_fonts(t):
    """Start-up opens no font or font configuration; the first error report does."""
    if subprocess.run(["strace", "-f", "-o", "/dev/null", "true"], capture_output=True).returncode:
        raise Failure("strace cannot trace here")
    trace = t.work / "trace"
    splash = t.start_splash(wrapper=["strace", "-f", "-e", "trace=open,openat", "-o", str(trace)])
    # Its first paint is the sign that start-up is over.
    expected = decoded_picture(t.picture).crop(0, 0, t.width, CLIENT_HEIGHT)
    expect_picture_soon("splash", lambda: t.display.screenshot(splash.window), expected, t.work)
    fonts = re.compile(r'"(/etc/fonts|[^"]*/fontconfig/|[^"]*\.(ttf|otf|pcf)(\.gz)?")')

    def font_files():
        return [line for line in trace.read_text().splitlines() if fonts.search(line)]
    if font_files():
        raise Failure(f"fonts opened before any report: {font_files()[:3]}")
    splash.click(20, 20)
    box = splash.wait_for_report()
    check_report_pixels(t.display, box)
    if not font_files():
        raise Failure("the report was drawn without opening a font")
    splash.dismiss_report()
    splash.close()


def closed_standard_streams(t):
    """Started with standard input, output and error closed, and with a locale and a font
    configuration that make the font library print warnings, the error report still comes and
    the program still obeys the close command: nothing it writes can reach the display
    connection."""
    closed = ["env", "LC_ALL=bogus_XX.UTF-8", "FONTCONFIG_FILE=/nonexistent/fonts.conf",
              "sh", "-c", 'exec "$@" <&- >&- 2>&-', "sh"]
    splash = t.start_splash(wrapper=closed)
    splash.click(20, 20)
    splash.wait_for_report()
    splash.dismiss_report()
    splash.close()
    t.expect_records([])


def expect_report_then_close(t, splash, message):
    """A click gives the error report with message and starts nothing; once it is dismissed, the
    splash obeys the close command."""
    splash.click(20, 20)
    box = splash.wait_for_report()
    t.backend.check_error_report(splash, box, message, None)
    splash.dismiss_report()
    splash.close()
    t.expect_records([])


def kernel_file(t):
    """A launch file that is a link to a file of the kernel's (here /proc/self/pagemap, which
    passes for a regular file and never ends) is refused at once like a device: the error
    report "File access denied.", and the program goes on."""
    import os
    os.symlink("/proc/self/pagemap", t.work / t.launch_file)
    splash = t.start_splash()
    expect_report_then_close(t, splash, "File access denied.")


def display_lost(how):
    """The display failing under the running program ends it with status 2, never with 1, the
    status of a launch: the X server ending, another client killing the program's connection
    (as xkill and xdotool windowkill do), or that while the error report is up. Nothing starts,
    and a line on standard error says why."""
    def run(t):
        if how != "report up":
            t.write_launch_file()
        splash = t.start_splash()
        if how == "report up":
            splash.click(20, 20)
            splash.wait_for_report()
        if how == "server ended":
            server = t.display.servers[-1]
            server.terminate()
            server.wait()
        else:
            t.display.xdotool("windowkill", splash.window.id)
        splash.expect_exit(2)
        t.expect_records([])
        said = t.backend.program_log()
        if "X display" not in said:
            raise Failure(f"standard error says {said!r}")
    return run


def destroyed_from_outside(t):
    """A window destroyed by another client: the error report destroyed on its own counts as
    dismissed and the splash stays in use; the splash destroyed ends the program as closed,
    status 0 and nothing started, with the report up (which goes with it) or without."""
    splash = t.start_splash()
    splash.click(20, 20)
    t.backend.destroy_window(splash.wait_for_report())
    wait_for("the destroyed report to be taken as dismissed", lambda: not splash.reports(), timeout=10)
    splash.expect_running()
    splash.click(20, 20)
    splash.wait_for_report()
    t.backend.destroy_window(splash.window)
    splash.expect_exit(0)
    if splash.named_windows():
        raise Failure(f"windows left: {splash.named_windows()}")

    t.write_launch_file()
    splash = t.start_splash()
    t.backend.destroy_window(splash.window)
    splash.expect_exit(0)
    t.expect_records([])


def few_descriptors(t):
    """With four descriptors (ulimit -n 4: the standard streams and the X connection) the splash
    still has its WM_NAME, so tools find it by name; the launch file cannot be opened, and the
    report says so in words, with a labelled button, although no font library can be loaded."""
    t.write_launch_file()
    splash = t.start_splash(wrapper=["prlimit", "--nofile=4", "--"])
    t.backend.check_window(splash)
    expect_report_then_close(t, splash, "Too many open files.")


def under_window_manager(t):
    """Under a window manager that frames windows (openbox), the splash is still centred on the
    screen and the error report, framed with a title bar, still exactly centred over the splash."""
    splash = t.start_splash()
    area = t.display.area(splash.window)
    expected = (1024 - t.width) // 2, (768 - CLIENT_HEIGHT) // 2
    if (area.x, area.y) != expected:
        raise Failure(f"splash at {area}, expected at {expected}")
    splash.click(20, 20)
    box = splash.wait_for_report()
    off = t.display.off_centre(box, splash.window)
    if off != (0, 0):
        raise Failure(f"error report at {t.display.area(box)}, {off} px off centred over the splash at {area}")
    splash.dismiss_report()
    splash.close()
    t.expect_records([])


def report_brought_back(t):
    """With no window manager, whatever another client does to the error report (unmaps it, as a
    manager does to iconify a window; raises the splash over it; gives the keyboard to the
    splash), a click on the splash brings the report back: mapped, above the splash, with the
    keyboard; Return dismisses it."""
    from desktop_rows import stacked_above
    d = t.display
    splash = t.start_splash()
    splash.click(20, 20)
    box = splash.wait_for_report()

    def focused():
        return d.xdotool("getwindowfocus").strip() == box.id
    wait_for("the report to have the keyboard focus", focused, timeout=5)
    for name, undo, undone in (
            ("unmapped", lambda: d.xdotool("windowunmap", box.id), lambda: not splash.reports()),
            ("under the splash", lambda: d.xdotool("windowraise", splash.window.id),
             lambda: stacked_above(d, splash.window, box)),
            ("without the keyboard", lambda: d.xdotool("windowfocus", splash.window.id), lambda: not focused())):
        log(f"-- the report {name}")
        undo()
        wait_for(f"the report {name}", undone, timeout=5)
        splash.click(20, 20)
        wait_for(f"the report {name} back above the splash with the keyboard",
                 lambda: splash.reports() and stacked_above(d, box, splash.window) and focused(), timeout=5)
        splash.expect_running()
    d.key("Return")
    wait_for("the error report to go", lambda: not splash.reports(), timeout=10)
    splash.close()
    t.expect_records([])


def report_keeps_place(t):
    """Under openbox, an error report moved elsewhere stays there when its desktop is left and
    shown again (it is centred once, when first shown), and still takes Escape."""
    d = t.display
    splash = t.start_splash()
    splash.click(20, 20)
    box = splash.wait_for_report()
    centred = d.area(box)
    d.xdotool("windowmove", box.id, 40, 30)
    moved = wait_for("the report to be moved", lambda: (lambda a: a if (a.x, a.y) != (centred.x, centred.y)
                                                        else None)(d.area(box)), timeout=10)
    log(f"report moved from {centred} to {moved}")
    for desktop in (1, 0):
        wait_for(f"the window manager to show desktop {desktop}", lambda: d.switch_desktop(desktop), timeout=10)
    wait_for("the report back on the screen", splash.reports, timeout=10)
    wait_for("the report to have the keyboard focus",
             lambda: d.xdotool("getwindowfocus").strip() == box.id, timeout=5)
    back = d.area(box)
    if (back.x, back.y) != (moved.x, moved.y):
        raise Failure(f"the report moved to {moved} is at {back} once its desktop is shown again")
    splash.dismiss_report()
    splash.close()
    t.expect_records([])


def report_under_restless_manager(t):
    """Under a manager that never leaves a window where it asks to be, and unmaps and maps it
    again for each configure request (tests/x11/restless_manager.cpp), each showing of the report
    asks for its place once, and the report takes the keyboard: Return dismisses it."""
    manager_log = t.work / "x11_restless_manager.log"
    t.backend.start(t.backend.args.restless_manager)
    wait_for("the manager", lambda: manager_log.exists() and "managing" in manager_log.read_text())
    splash = t.start_splash()
    for showing in (1, 2):
        splash.click(10, 10)
        box = splash.wait_for_report()
        ident = f"{int(box.id):#x}"
        # Put off its place at its map, it asks once, and is mapped again after that.
        wait_for("the manager to map the report again after its request",
                 lambda: f"remapped {ident}" in manager_log.read_text())
        wait_for("the report to have the keyboard focus",
                 lambda: t.display.xdotool("getwindowfocus").strip() == box.id, timeout=5)
        t.display.key("Return")
        wait_for(f"Return to dismiss showing {showing} of the report", lambda: not splash.reports(), timeout=10)
        asked = manager_log.read_text().splitlines().count(f"configure {ident}")
        if asked != 1:
            raise Failure(f"showing {showing} of the report asked for its place {asked} times")
    splash.close()
    t.expect_records([])


def report_under_strict_manager(t):
    """Under a manager that raises and focuses the window clicked, refuses clients' restacking and
    takes the keyboard back from a client that moves it (helpers/strict_manager.cpp), a click on
    the splash, which the manager puts over the report, brings the report back above it with the
    keyboard through the activation request alone; Return dismisses it."""
    from desktop_rows import stacked_above
    d = t.display
    manager_log = t.work / "x11_strict_manager.log"
    t.backend.start(t.backend.args.strict_manager)
    wait_for("the manager", lambda: manager_log.exists() and "managing" in manager_log.read_text())
    splash = t.start_splash()
    splash.click(20, 20)
    box = splash.wait_for_report()

    def in_front():
        return stacked_above(d, box, splash.window) and d.xdotool("getwindowfocus").strip() == box.id
    wait_for("the report above the splash with the keyboard", in_front, timeout=5)
    for x, y in ((20, 20), (splash.window.width - 20, splash.window.height - 20)):
        splash.click(x, y)
        wait_for("the report back above the splash with the keyboard", in_front, timeout=5)
        splash.expect_running()
    d.key("Return")
    wait_for("the error report to go", lambda: not splash.reports(), timeout=10)
    splash.close()
    t.expect_records([])


def restricted_display(x, y):
    """The program as an untrusted client (ssh -X without ForwardX11Trusted), which sees neither
    RANDR nor XINERAMA and whose SetInputFocus the server drops: the splash is centred on the
    primary monitor as far as the server tells it (the work area a manager publishes, else the
    whole screen), at x, y; each error report takes Return, Space and Escape with the pointer
    over the splash, whether or not a manager gives it the keyboard."""
    def run(t):
        d = t.display
        splash = t.start_splash()
        area = d.area(splash.window)
        expected = (x(t.width) if callable(x) else x, y)
        if (area.x, area.y) != expected:
            raise Failure(f"splash at {area}, expected at {expected}")
        for key in ("Return", "space", "Escape"):
            splash.click(10, 10)
            box = splash.wait_for_report()
            check_report_pixels(d, box)  # painted: past its map, where it takes the keyboard
            d.key(key, at=(splash.window.x + 10, splash.window.y + 10))
            wait_for(f"{key} to dismiss the report", lambda: not splash.reports(), timeout=10)
        splash.close()
        t.expect_records([])
    return run


def renamed_copy(t):
    """A copy of the program, and a link to it, under other names: WM_CLASS's instance name is
    the name each was started by, for window-manager rules; the class stays the application's."""
    copy, link = t.work / "renamed-splash", t.work / "linked-splash"
    shutil.copy2(t.backend.args.exe, copy)
    link.symlink_to(copy)
    for started_by in (copy, link):
        splash = Splash(t, t.backend.start(str(started_by), wrapper=shlex.split(t.backend.args.under)))
        wm_class = t.display.property(splash.window, "WM_CLASS")
        if wm_class != f'"{started_by.name}", "Vortelin"':
            raise Failure(f"started as {started_by.name}: WM_CLASS is {wm_class}")
        splash.close()
    t.expect_records([])


def nul_ends_the_line(t):
    """A NUL byte ends the launch line: what follows it on the line is not passed on."""
    t.write_launch_file(t.backend.launch_line()[0] + b"\0 not passed 'on")
    splash = t.start_splash()
    splash.click()
    splash.expect_exit(1)
    t.expect_one_launch()


def line_past_the_longest_command(t):
    """A first line longer than any command the system can start starts nothing and the program
    ends with status 1, as after any launch: a working command followed by 64 MiB of blanks is
    not started cut short, nor is one whose last word alone is longer than one argument may be
    (on Linux 128 KiB, of a 200,026-byte line); a 4 GiB file without a line end is not read to its
    end (bounded: the program's peak memory stays far below the file's size)."""
    import resource
    line = t.backend.launch_line()[0]
    long_word = line + b" " + b"x" * (200026 - len(line) - 1)
    for first_line in (line + b" " * (64 << 20), long_word):
        (t.work / t.launch_file).write_bytes(first_line + b"\r\n")
        splash = t.start_splash()
        splash.click()
        splash.expect_exit(1)
        t.expect_records([])

    with open(t.work / t.launch_file, "wb") as f:
        f.truncate(4 << 30)
    splash = t.start_splash()
    splash.click()
    splash.expect_exit(1, timeout=60)
    t.expect_records([])
    peak_mib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024
    log(f"peak memory of the programs run: {peak_mib} MiB")
    if peak_mib > 512:
        raise Failure(f"peak memory {peak_mib} MiB: the file was read far past the longest command line")


def script_without_interpreter(t):
    """A launch file naming a shell script that has no #! line runs it with /bin/sh, with its
    arguments, as a shell would."""
    script = t.work / "no-interpreter-line"
    script.write_text("printf '%s|' \"$@\" >>launched.txt\nprintf '\\n' >>launched.txt\n")
    script.chmod(0o755)
    t.write_launch_file(b'./no-interpreter-line "two words"  plain')
    splash = t.start_splash()
    splash.click()
    splash.expect_exit(1)
    t.expect_records([b"two words|plain|"])


def ignored_interrupt(t):
    """Started by a caller that ignores SIGINT and blocks SIGTERM (as `trap '' INT`, nohup and
    background jobs of scripts do), the launcher starts its command with every signal at its
    default and none blocked."""
    ignoring = ["python3", "-c", "import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_IGN); "
                "signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM}); os.execvp(sys.argv[1], sys.argv[1:])"]
    t.write_launch_file(b"sh -c 'grep -E \"^Sig(Ign|Blk)\" /proc/$$/status | tr \"\\t\\n\" \" |\" >>launched.txt; "
                        b"echo >>launched.txt'")
    splash = t.start_splash(wrapper=ignoring)
    splash.click()
    splash.expect_exit(1)
    t.expect_records([b"SigBlk: 0000000000000000|SigIgn: 0000000000000000|"])


def close_range_refused(t):
    """Where the kernel refuses close_range, unknown before Linux 5.9 (ENOSYS) or refused by older
    container profiles (EPERM), a click starts the command all the same, with status 1."""
    for error in ("ENOSYS", "EPERM"):
        log(f"-- close_range answered with {error}")
        (t.work / RECORD).unlink(missing_ok=True)
        t.write_launch_file()
        splash = t.start_splash(wrapper=[t.backend.args.refuse_close_range, error])
        splash.click()
        splash.expect_exit(1)
        t.expect_one_launch()


def command_line_length(t):
    """Windows takes a command line of at most 32,766 characters: one of that length is started
    whole; one of 32,767 characters, and a 70,000-character one (which some WinExecs start cut
    to its length modulo 65,536), start nothing, and the program ends with status 1 all the same."""
    base = t.backend.launch_line()[0]
    for length, started in ((32767, False), (70000, False), (32766, True)):
        log(f"-- {length} characters")
        line = base + b" " + b"x" * (length - len(base) - 2) + b"z"
        t.write_launch_file(line)
        splash = t.start_splash()
        splash.click()
        splash.expect_exit(1)
        t.expect_records([line] if started else [])


def in_private_mounts(t, script):
    """A wrapper that runs the program in a mount namespace of its own after the shell commands
    given, which may mount there; a machine where no namespace can be made leaves the case out."""
    probe = subprocess.run(["unshare", "--mount", "sh", "-c", script, "sh", "true"], cwd=t.work,
                           capture_output=True, text=True)
    if probe.returncode != 0:
        raise Skip(f"no mount namespace of the case's own here: {probe.stderr.strip()}")
    return ["unshare", "--mount", "sh", "-c", script + ' && exec "$@"', "sh"]


def byte_order_mark(t):
    """A launch file saved as "UTF-8 with BOM": the mark at its start is not part of the line,
    which starts as without it."""
    line = t.backend.launch_line()[0]
    (t.work / t.launch_file).write_bytes(b"\xef\xbb\xbf" + line + b"\r\nnot this line\r\n")
    splash = t.start_splash()
    splash.click()
    splash.expect_exit(1)
    t.expect_one_launch()


def kernel_file_that_blocks(t):
    """A launch file that is a link to tracefs' trace_pipe (tracefs mounted in a mount namespace of
    the program's own, as root), whose read blocks until the kernel traces something, is refused
    at once: the error report "File access denied.", and the splash still obeys the close
    command."""
    import os
    wrapper = in_private_mounts(t, "mkdir -p tracefs && mount -t tracefs nodev tracefs")
    os.symlink(t.work / "tracefs" / "trace_pipe", t.work / t.launch_file)
    splash = t.start_splash(wrapper=wrapper)
    expect_report_then_close(t, splash, "File access denied.")


# An AArch64 relocatable object (the unit tests' too). No emulator's binfmt entry takes an object
# file, so the kernel refuses it on every machine.
AARCH64_OBJECT = (Path(__file__).resolve().parents[1] / "lib" / "aarch64_object.bin").read_bytes()


def binary_for_another_processor(t):
    """A launch line naming a file the kernel cannot run that is no text (an AArch64 object file
    holding shell commands after its header) starts nothing, by its path and through PATH:
    status 1, and the commands in it never run."""
    binary = t.work / "bin" / "tool-for-arm"
    binary.parent.mkdir()
    binary.write_bytes(AARCH64_OBJECT + b"\nprintf 'pwned|\\n' >>launched.txt\n")
    binary.chmod(0o755)
    for line in (b"./bin/tool-for-arm", b"tool-for-arm"):
        log(f"-- {line.decode()}")
        t.write_launch_file(line)
        splash = t.start_splash(wrapper=["env", f"PATH={binary.parent}:/usr/bin:/bin"])
        splash.click()
        splash.expect_exit(1)
        t.expect_records([])


def path_goes_past_what_cannot_run(t):
    """A bare name whose first PATH folders hold files of that name the kernel cannot run (an
    AArch64 object file, a UTF-16 text, both marked executable and holding shell commands) starts
    the program of a later folder, as dash does; the commands in the others never run."""
    for folder, content in (("arm", AARCH64_OBJECT), ("utf16", "\ufeffecho".encode("utf-16-le"))):
        (t.work / folder).mkdir()
        (t.work / folder / "tool").write_bytes(content + b"\nprintf 'pwned|\\n' >>launched.txt\n")
        (t.work / folder / "tool").chmod(0o755)
    (t.work / "later").mkdir()
    (t.work / "later" / "tool").write_text("#!/bin/sh\nprintf 'later|%s|\\n' \"$@\" >>launched.txt\n")
    (t.work / "later" / "tool").chmod(0o755)
    t.write_launch_file(b"tool arg")
    path = ":".join(str(t.work / folder) for folder in ("arm", "utf16", "later"))
    splash = t.start_splash(wrapper=["env", f"PATH={path}:/usr/bin:/bin"])
    splash.click()
    splash.expect_exit(1)
    t.expect_records([b"later|arg|"])


def path_entry_too_long(t):
    """With a PATH entry longer than a path may be (5,000 bytes) before the folder that holds the
    program, a bare name starts that folder's program, not one of the same name in the working
    directory."""
    for folder, says in ((t.work, "working directory"), (t.work / "bin", "bin")):
        folder.mkdir(exist_ok=True)
        (folder / "tool").write_text(f"#!/bin/sh\nprintf '{says}|%s|\\n' \"$@\" >>launched.txt\n")
        (folder / "tool").chmod(0o755)
    t.write_launch_file(b"tool arg")
    splash = t.start_splash(wrapper=["env", f"PATH=/{'a' * 5000}:{t.work / 'bin'}:/usr/bin:/bin"])
    splash.click()
    splash.expect_exit(1)
    t.expect_records([b"bin|arg|"])


def descriptors_without_proc(t):
    """Started with /proc hidden (a mount namespace of its own, as root), close_range refused and a
    soft limit of 100 open files, by a caller that left a FIFO open at 251 and a file at 1000: the
    started program holds neither."""
    import os
    os.mkfifo(t.work / "fifo")
    (t.work / "open-file").write_bytes(b"")
    wrapper = in_private_mounts(t, "mount -t tmpfs none /proc")
    opening = ["bash", "-c", 'exec 251<>fifo 1000<open-file; ulimit -Sn 100; exec "$@"', "bash"]
    t.write_launch_file(b"bash -c 'for fd in 251 1000; do (: <&$fd) 2>/dev/null && printf \"%s|\" $fd; done "
                        b">>launched.txt; echo \"checked|\" >>launched.txt'")
    splash = t.start_splash(wrapper=[*wrapper, *opening, t.backend.args.refuse_close_range, "ENOSYS"])
    splash.click()
    splash.expect_exit(1)
    t.expect_records([b"checked|"])


# Launch lines beyond ASCII on a Czech Windows (ANSI code page Windows-1250), naming a program in a
# folder with diacritics, as a Czech accounts program is installed.
CZECH = "cs_CZ.UTF-8"
ACCENTED_FOLDER, ACCENTED_PROGRAM = "Účetnictví", "účto.exe"
ACCENTED_ARGUMENTS = '"Příliš žluťoučký kůň" úpěl'


def accented_program(t):
    """A recorder in a folder with diacritics, under the Czech locale; its quoted Windows path."""
    t.backend.use_locale(CZECH)
    folder = t.work / ACCENTED_FOLDER
    folder.mkdir()
    shutil.copy(t.work / "record_command_line.exe", folder / ACCENTED_PROGRAM)
    return f'"{t.backend.windows_path(folder / ACCENTED_PROGRAM)}"'


def expect_launch(t, line, record):
    """A click starts the line: the recorder's record (its command line in the ANSI code page)
    and show state 4."""
    (t.work / RECORD).unlink(missing_ok=True)
    (t.work / SHOW_STATE).unlink(missing_ok=True)
    t.write_launch_file(line)
    splash = t.start_splash()
    splash.click()
    splash.expect_exit(1)
    t.expect_records([record] if record is not None else [])
    if record is not None and (t.work / SHOW_STATE).read_text().strip() != str(SW_SHOWNOACTIVATE):
        raise Failure(f"the started program got show state {(t.work / SHOW_STATE).read_text().strip()}")


def utf8_line(t):
    """A launch file saved as UTF-8 (as Notepad saves a new one) starts the Unicode command line it
    spells: the program in the folder with diacritics, with its arguments, shown with state 4. Its
    length limit counts characters, not bytes: 32,766 characters of two bytes each are started
    whole, one more starts nothing. Saved as "UTF-8 with BOM", Notepad's other UTF-8, it starts the
    same."""
    text = f"{accented_program(t)} {ACCENTED_ARGUMENTS}"
    expect_launch(t, text.encode("utf-8"), text.encode("cp1250"))
    log("-- with a byte-order mark")
    expect_launch(t, b"\xef\xbb\xbf" + text.encode("utf-8"), text.encode("cp1250"))
    for length, started in ((32766, True), (32767, False)):
        log(f"-- {length} characters")
        long_text = text + " " + "ž" * (length - len(text) - 1)
        expect_launch(t, long_text.encode("utf-8"), long_text.encode("cp1250") if started else None)


def windows_1250_line(t):
    """The same line saved in Windows-1250, the ANSI code page, is started as its bytes stand."""
    line = f"{accented_program(t)} {ACCENTED_ARGUMENTS}".encode("cp1250")
    expect_launch(t, line, line)


def not_utf8_line(t):
    """A line beyond ASCII that is not UTF-8 as a whole is started as ANSI bytes, unchanged: a
    Windows-1250 path with an argument pasted in as UTF-8, and UTF-8 with an overlong "/" or an
    encoded surrogate in it, which a lax decoder would take (each of their bytes a Windows-1250
    letter)."""
    accented = accented_program(t).encode("cp1250")
    utf8_z = "ž".encode("utf-8")
    for name, line in (("Windows-1250 path, UTF-8 argument", accented + " Příliš žluťoučký".encode("utf-8")),
                       ("overlong /", b'record_command_line.exe "' + utf8_z + b'\xc0\xafx"'),
                       ("encoded surrogate", b'record_command_line.exe "' + utf8_z + b'\xed\xa0\x80"')):
        log(f"-- {name}")
        expect_launch(t, line, line)


def utf16_line(t):
    """A launch file saved as UTF-16, Notepad's "Unicode" (the mark FF FE) and "Unicode big endian"
    (FE FF), starts the line it spells, CR LF ending it: on Windows as the Unicode command line
    (the program in the folder with diacritics, with its arguments), on Linux in UTF-8."""
    if t.backend.name == "wine":
        text = f"{accented_program(t)} {ACCENTED_ARGUMENTS}"
        record = text.encode("cp1250")
    else:
        line, record = t.backend.launch_line()
        text = f"{line.decode()} {ACCENTED_ARGUMENTS}"
        record += "Příliš žluťoučký kůň|úpěl|".encode()
    for mark, encoding in ((b"\xff\xfe", "utf-16-le"), (b"\xfe\xff", "utf-16-be")):
        log(f"-- {encoding}")
        (t.work / RECORD).unlink(missing_ok=True)
        (t.work / t.launch_file).write_bytes(mark + f"{text}\r\nnot this line\r\n".encode(encoding))
        splash = t.start_splash()
        splash.click()
        splash.expect_exit(1)
        t.expect_records([record])


def planted_dll(t):
    """A DLL named like a system DLL that windows need (uxtheme.dll), put in the working
    directory and beside the launcher, is not loaded, even where the system would prefer a
    DLL of that name to its own (Wine told to take native ones first)."""
    import shutil
    app = t.work / "app"
    app.mkdir()
    exe = app / Path(t.backend.args.exe).name
    shutil.copy(t.backend.args.exe, exe)
    for folder in (t.work, app):
        shutil.copy(t.backend.args.planted_dll, folder / "uxtheme.dll")
    t.backend.args.exe = str(exe)
    t.backend.env["WINEDLLOVERRIDES"] = t.backend.env.get("WINEDLLOVERRIDES", "") + ";uxtheme=n,b"
    splash = t.start_splash()
    splash.close()
    t.expect_records([])
    for folder in (t.work, app):
        if (folder / "planted-dll-loaded.txt").exists():
            raise Failure(f"the uxtheme.dll planted in {folder} was loaded")


def layout(x, y, width=None, height=CLIENT_HEIGHT):
    return lambda client_width: (x(client_width) if callable(x) else x, y,
                                 width(client_width) if width else client_width, height)


TWO_SIDE_BY_SIDE = [(1280, 1024, 0, 0), (1280, 1024, 1280, 0)]
# Seen with Wine 8.0 on an 8-bit Xvfb, with and without its PrivateColorMap setting.
WINE_8_BIT = ("Wine shows an 8-bit screen, but maps every window to the few static colours of the system "
              "palette, so no picture of 236 colours can show there; the error report's case runs under Wine too")
# The X connection and the X windows under Wine are Wine's own, not the program's.
UNTRUSTED = "an untrusted client's cookie is X11's (Wine's connection to the X server is Wine's own)"
WINE_X11 = "under Wine the X server and its windows are Wine's own business, not the program's"
XVFB_VARIANTS = "the X server's own Xinerama screens and a server without RandR are read by the X11 backend only"
ANSI_CODE_PAGE = "code pages are Windows'; on Linux the line's bytes go to the system as they stand"
FEW_DESCRIPTORS_SANITIZED = ("the sanitizers' runtime needs descriptors of its own (a pipe to probe memory) "
                             "and reports false faults without them")
DIRECT_COLOR = "a DirectColor default visual is the X11 backend's to draw on; Wine chooses its own"

CASES = [
    Case("appearance", appearance),
    Case("launch", launch),
    Case("clicks_that_start_nothing", clicks_that_start_nothing),
    Case("close", close, programs=ONE),
    Case("not_waited_for", not_waited_for, programs=ONE),
    Case("up_until_ready", up_until_ready, programs=ONE, only="windows",
         reason="a start on Linux returns once the program is executed: no readiness for input to wait for"),
    Case("missing_file", error_report(MISSING_FILE), programs=BOTH),
    Case("file_in_use", error_report("I/O error 32.", hold_file=True), programs=ONE),
    Case("placement.small_screen", small_screen, screen=Screen(320, 200), programs=ONE),
    Case("placement.primary_left", placement(layout(lambda w: (1280 - w) // 2, 387)),
         screen=Screen(2560, 1024, heads=TWO_SIDE_BY_SIDE), programs=ONE),
    Case("placement.primary_right", primary_right, screen=Screen(2560, 1024, heads=TWO_SIDE_BY_SIDE[::-1])),
    Case("placement.xinerama", placement(layout(337, 259)), programs=ONE, only="linux", reason=XVFB_VARIANTS,
         screen=Screen(xvfb_options=["+xinerama", "-screen", "0", "1024x768x24", "-screen", "1", "1280x1024x24"])),
    Case("placement.xinerama_only", placement(layout(337, 259)), programs=ONE, only="linux", reason=XVFB_VARIANTS,
         screen=Screen(xvfb_options=["-extension", "RANDR", "+xinerama", "-screen", "0", "1024x768x24",
                                     "-screen", "1", "1280x1024x24"])),
    Case("placement.root_window_only", placement(layout(lambda w: (800 - w) // 2, 175)), programs=ONE,
         only="linux", reason=XVFB_VARIANTS,
         screen=Screen(800, 600, xvfb_options=["-extension", "RANDR", "-screen", "0", "800x600x24"])),
    Case("placement.dpi_96", placement(layout(337, 259)), screen=Screen(dpi=96), programs=ONE),
    Case("dpi_120", dpi_120, screen=Screen(dpi=120)),
    Case("maximised_start", maximised_start, screen=Screen(window_manager=True), only="windows",
         reason=NO_SHOW_COMMAND),
    Case("minimised_start", minimised_start, only="windows", reason=NO_SHOW_COMMAND),
    Case("started_show_state", started_show_state, programs=ONE, only="windows",
         reason="a program started on Linux gets no show state"),
    Case("eight_bit_screen", eight_bit_screen, screen=Screen(depth=8), only="linux", reason=WINE_8_BIT),
    Case("eight_bit_120_dpi", eight_bit_120_dpi, screen=Screen(depth=8, dpi=120), programs=ONE, only="linux",
         reason=WINE_8_BIT),
    Case("eight_bit_error_report", eight_bit_error_report, screen=Screen(depth=8), programs=ONE),
    Case("error_report_look", error_report_look("error-report"), programs=ONE, only="linux",
         reason="on Windows the error report is the system's message box"),
    Case("error_report_look.fixed_font",
         error_report_look("error-report-fixed-font", ["prlimit", "--nofile=4", "--"]), programs=ONE,
         only="linux", reason="on Windows the error report is the system's message box",
         not_sanitized=FEW_DESCRIPTORS_SANITIZED),
    Case("direct_color", direct_color, programs=ONE, only="linux", reason=DIRECT_COLOR,
         screen=Screen(xvfb_options=["-screen", "0", "1024x768x24", "-cc", "5"])),
    Case("direct_color_full", direct_color_full, programs=ONE, only="linux", reason=DIRECT_COLOR,
         screen=Screen(depth=8, xvfb_options=["-screen", "0", "1024x768x8", "-cc", "5"])),
    Case("startup_loads_no_fonts", startup_loads_no_fonts, programs=ONE, only="linux",
         reason="under Wine the system's own libraries open fonts at every program's start"),
    Case("closed_standard_streams", closed_standard_streams, programs=ONE, only="linux",
         reason="a Windows program's standard handles are not descriptors the display can take"),
    Case("kernel_file", kernel_file, programs=ONE, only="linux", reason="procfs is Linux's"),
    Case("under_window_manager", under_window_manager, screen=Screen(window_manager=True), programs=ONE,
         only="linux", reason="on Windows the error report is the system's message box, placed by the system"),
    Case("report_brought_back", report_brought_back, programs=ONE, only="linux", reason=WINE_X11),
    Case("report_keeps_place", report_keeps_place, screen=Screen(window_manager=True), programs=ONE,
         only="linux", reason="on Windows the error report is the system's message box, placed by the system"),
    Case("report_under_restless_manager", report_under_restless_manager, programs=ONE, only="linux",
         reason="the test's window manager is an X11 program"),
    Case("report_under_strict_manager", report_under_strict_manager, programs=ONE, only="linux",
         reason="the test's window manager is an X11 program"),
    Case("restricted.one_monitor", restricted_display(337, 259), screen=Screen(untrusted=True), programs=ONE,
         only="linux", reason=UNTRUSTED),
    Case("restricted.one_monitor_managed", restricted_display(337, 259), programs=ONE, only="linux",
         reason=UNTRUSTED, screen=Screen(untrusted=True, window_manager=True)),
    # With the monitors hidden the whole screen is all the program knows: it straddles the two.
    Case("restricted.two_monitors", restricted_display(lambda w: (2560 - w) // 2, 387), programs=ONE,
         only="linux", reason=UNTRUSTED, screen=Screen(2560, 1024, heads=TWO_SIDE_BY_SIDE, untrusted=True)),
    Case("restricted.two_monitors_managed", restricted_display(lambda w: (2560 - w) // 2, 387), programs=ONE,
         only="linux", reason=UNTRUSTED,
         screen=Screen(2560, 1024, heads=TWO_SIDE_BY_SIDE, untrusted=True, window_manager=True)),
    Case("restricted.work_area", restricted_display(337, 100 + (668 - CLIENT_HEIGHT) // 2), programs=ONE,
         only="linux", reason=UNTRUSTED, screen=Screen(untrusted=True, window_manager=True, top_margin=100)),
    Case("nul_ends_the_line", nul_ends_the_line, programs=ONE),
    Case("renamed_copy", renamed_copy, programs=ONE, only="linux", reason="WM_CLASS of a Windows program is Wine's"),
    Case("line_past_the_longest_command", line_past_the_longest_command, programs=ONE),
    Case("script_without_interpreter", script_without_interpreter, programs=ONE, only="linux",
         reason="Windows starts no scripts by a command line", not_under_qemu=NO_EXEC_ERROR),
    Case("ignored_interrupt", ignored_interrupt, programs=ONE, only="linux",
         reason="Windows programs inherit no signal dispositions"),
    Case("close_range_refused", close_range_refused, programs=ONE, only="linux",
         reason="close_range and system-call filters are Linux's",
         not_under_qemu=NO_FILTERS),
    Case("command_line_length", command_line_length, programs=ONE, only="windows",
         reason="the 32,767-character limit is Windows'; Linux's is tested by line_past_the_longest_command"),
    Case("launch_line.utf8", utf8_line, programs=ONE, only="windows", reason=ANSI_CODE_PAGE),
    Case("launch_line.windows_1250", windows_1250_line, programs=ONE, only="windows", reason=ANSI_CODE_PAGE),
    Case("launch_line.not_utf8", not_utf8_line, programs=ONE, only="windows", reason=ANSI_CODE_PAGE),
    Case("launch_line.utf16", utf16_line, programs=ONE),
    Case("planted_dll", planted_dll, programs=ONE, only="windows", reason="DLL search is Windows'"),
    Case("display_lost.server_ended", display_lost("server ended"), programs=ONE, only="linux",
         reason=WINE_X11),
    Case("display_lost.connection_killed", display_lost("connection killed"), programs=ONE, only="linux",
         reason=WINE_X11),
    Case("display_lost.report_up", display_lost("report up"), programs=ONE, only="linux", reason=WINE_X11),
    Case("destroyed_from_outside", destroyed_from_outside, programs=ONE, only="linux", reason=WINE_X11),
    Case("byte_order_mark", byte_order_mark, programs=ONE),
    Case("kernel_file_that_blocks", kernel_file_that_blocks, programs=ONE, only="linux", reason="tracefs is Linux's"),
    Case("binary_for_another_processor", binary_for_another_processor, programs=ONE, only="linux",
         reason="Windows starts only programs it can run"),
    Case("path_goes_past_what_cannot_run", path_goes_past_what_cannot_run, programs=ONE, only="linux",
         reason="the PATH search on Windows is the system's", not_under_qemu=NO_EXEC_ERROR),
    Case("path_entry_too_long", path_entry_too_long, programs=ONE, only="linux",
         reason="the PATH search on Windows is the system's"),
    Case("descriptors_without_proc", descriptors_without_proc, programs=ONE, only="linux",
         reason="/proc and close_range are Linux's", not_under_qemu=NO_FILTERS),
    Case("few_descriptors", few_descriptors, programs=ONE, only="linux",
         reason="Wine needs more than four descriptors to start at all",
         not_sanitized=FEW_DESCRIPTORS_SANITIZED),
]
