#!/usr/bin/env python3
"""The Windows splash launcher as a person meets it, run by wine64 on a private Xvfb.

  splash_under_wine.py <case> --exe <deliverable.exe> --wine <wine-run.sh> ...

Every case starts the program in a fresh working directory and looks at it only from outside:
X windows found by name, screenshots, pointer and key events, the files a started command
leaves, the exit status. Under wine on a bare X server the application's owner window is a 1x1
X window named like the application, a message box is an X window of its own, and the keyboard
focus follows the pointer.
"""

import argparse
import fcntl
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

TITLE = "VORTELIN 2.0"
TITLE_PATTERN = "^VORTELIN 2\\.0$"
SCREEN = (1024, 768)
# What tells the deliverables apart: the launch file's name and the client width.
DELIVERABLES = {"vortelin-start": ("vortelin.ini", 350), "sarvonik-start": ("sarvonik.ini", 349)}
CLIENT_HEIGHT = 250
LAUNCH_LINE = b'record_command_line.exe "two words"  tail'
RECORD = "launched.txt"
# Height of a message box's bottom part that holds the OK button.
BUTTON_ROW = 32
# The primary monitor on the right of the other one, as (width, height, x, y) on the X screen.
TWO_HEADS = [(1024, 768, 1024, 0), (1024, 768, 0, 0)]


class Failure(Exception):
    pass


def wait_for(what, probe, timeout=20.0):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.1)


class XWindow:
    def __init__(self, ident, x, y, width, height):
        self.id, self.x, self.y, self.width, self.height = ident, x, y, width, height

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
        fields, at = [], 0
        while len(fields) < 4:  # magic, width, height, maximum; comments are not written
            while data[at:at + 1].isspace():
                at += 1
            end = at
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise Failure(f"not an 8-bit PPM: {fields}")
        width, height = int(fields[1]), int(fields[2])
        return Image(width, height, data[at + 1:at + 1 + width * height * 3])

    def left_columns(self, width):
        rows = (self.pixels[r * self.width * 3:(r * self.width + width) * 3] for r in range(self.height))
        return Image(width, self.height, b"".join(rows))

    def top_rows(self, height):
        return Image(self.width, height, self.pixels[:self.width * height * 3])

    def differing_pixels(self, other):
        if (self.width, self.height) != (other.width, other.height):
            return self.width * self.height
        a, b = self.pixels, other.pixels
        return sum(a[i:i + 3] != b[i:i + 3] for i in range(0, len(a), 3))

    def save_png(self, path):
        header = f"P6\n{self.width} {self.height}\n255\n".encode()
        subprocess.run(["convert", "ppm:-", str(path)], input=header + self.pixels, check=True)


# Pointer moves are not waited for with xdotool's --sync, which hangs when the pointer is already
# there; a short pause lets wine see the move before the button.
class Desktop:
    """A private Xvfb of 1024x768 with a wine session of its own.

    The session is a prefix of the test's own that shares drive C with the project's prefix
    (the one scripts/wine-run.sh uses), so it costs no copy of Windows, yet has its own wine
    server: its own Windows desktop, bound to this Xvfb. A shared server has one desktop for
    all tests, on which every splash sits at the same place and a click from any X server goes
    to the window under the pointer there; and a server warmed up without a display keeps a
    desktop that can open no window.
    """

    def __init__(self, work, heads=None):
        """heads: (width, height, x, y) of each monitor, the primary first; one 1024x768 screen
        when not given. Several heads are a Xephyr with Xinerama inside the Xvfb, as wine reads
        no RandR monitors of an Xvfb."""
        self.work = work
        self.servers = []
        if heads is None:
            number = self.start_x_server(["Xvfb", "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24"], os.environ)
        else:
            width = max(x + w for w, h, x, y in heads)
            height = max(y + h for w, h, x, y in heads)
            outer = self.start_x_server(["Xvfb", "-screen", "0", f"{width}x{height}x24"], os.environ)
            screens = []
            for w, h, x, y in heads:
                screens += ["-origin", f"{x},{y}", "-screen", f"{w}x{h}+{x}+{y}x24"]
            number = self.start_x_server(["Xephyr", "+xinerama", "-extension", "RANDR", *screens],
                                         dict(os.environ, DISPLAY=f":{outer}"))
        self.processes = []
        prefix = self.private_prefix(work / "wineprefix")
        self.env = dict(os.environ, DISPLAY=f":{number}", WINEPREFIX=str(prefix), WINEDEBUG="-all")

    def start_x_server(self, command, env):
        read_end, write_end = os.pipe()
        log = open(self.work / f"{command[0].lower()}.log", "ab")
        self.servers.append(subprocess.Popen(
            [*command, "-displayfd", str(write_end), "-nolisten", "tcp"], env=env, pass_fds=(write_end,),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log))
        os.close(write_end)
        with os.fdopen(read_end) as reported:
            number = reported.readline().strip()
        if not number:
            raise Failure(f"{command[0]} did not start")
        return number

    @staticmethod
    def private_prefix(prefix):
        shared = Path(os.environ.get("WINEPREFIX") or f"{os.environ.get('TMPDIR', '/tmp')}/vortelin-wineprefix")
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The first test to come creates the project's prefix; the others wait for it.
        with open(f"{shared}.lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if not (shared / "system.reg").exists():
                headless = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
                subprocess.run([ARGS.wine, "wineboot", "-i"], env=dict(headless, WINEPREFIX=str(shared)),
                               timeout=300, **quiet)
                try:  # the registry is on disk once the server has ended
                    subprocess.run(["/usr/lib/wine/wineserver", "-w"],
                                   env=dict(headless, WINEPREFIX=str(shared)), timeout=60, **quiet)
                except subprocess.TimeoutExpired:
                    pass
            prefix.mkdir()
            for entry in shared.iterdir():  # the registry and the prefix's version stamp
                if entry.is_file():
                    shutil.copy2(entry, prefix / entry.name)
        (prefix / "dosdevices").mkdir()
        (prefix / "dosdevices" / "c:").symlink_to(shared.resolve() / "drive_c")
        (prefix / "dosdevices" / "z:").symlink_to("/")
        return prefix

    def start(self, *command):
        log = open(self.work / f"{Path(command[0]).stem}.log", "ab")
        process = subprocess.Popen([ARGS.wine, *command], cwd=self.work, env=self.env,
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self.processes.append(process)
        return process

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for server in reversed(self.servers):
            server.terminate()
            server.wait()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True).stdout

    def windows(self, name_pattern=TITLE_PATTERN):
        found = []
        for ident in self.xdotool("search", "--onlyvisible", "--name", name_pattern).split():
            shape = dict(line.split("=", 1) for line in
                         self.xdotool("getwindowgeometry", "--shell", ident).split())
            if shape:  # gone in the meantime
                found.append(XWindow(ident, int(shape["X"]), int(shape["Y"]),
                                     int(shape["WIDTH"]), int(shape["HEIGHT"])))
        return found

    def click(self, x, y, button=1):
        log(f"click {button} at {x},{y}")
        self.xdotool("mousemove", str(x), str(y))
        time.sleep(0.2)
        self.xdotool("click", str(button))

    def key(self, x, y, key):
        # Keys reach the window under the pointer.
        log(f"key {key} at {x},{y}")
        self.xdotool("mousemove", str(x), str(y))
        time.sleep(0.2)
        self.xdotool("key", key)

    def screenshot(self, window):
        grabbed = subprocess.run(
            ["import", "-window", "root", "-crop", f"{window.width}x{window.height}+{window.x}+{window.y}",
             "+repage", "-depth", "8", "ppm:-"], env=self.env, capture_output=True, check=True).stdout
        return Image.from_ppm(grabbed)


class Splash:
    """One run of the deliverable in the desktop's working directory."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.launch_file, self.width = DELIVERABLES[Path(ARGS.exe).stem]
        self.process = desktop.start(ARGS.exe)
        self.window = wait_for("the splash window", self.find_window)
        log(f"splash window {self.window}")

    def find_window(self):
        if self.process.poll() is not None:
            raise Failure(f"the program ended with status {self.process.returncode} while its window was expected")
        return self.visible_window()

    def visible_window(self):
        splashes = [w for w in self.desktop.windows() if (w.width, w.height) == (self.width, CLIENT_HEIGHT)]
        if len(splashes) > 1:
            raise Failure(f"{len(splashes)} splash windows: {splashes}")
        return splashes[0] if splashes else None

    def message_boxes(self):
        return [w for w in self.desktop.windows()
                if (w.width, w.height) not in ((1, 1), (self.width, CLIENT_HEIGHT))]

    def wait_for_message_box(self):
        def probe():
            if self.process.poll() is not None:
                raise Failure(f"the program ended with status {self.process.returncode}, no error report came")
            return (self.message_boxes() or [None])[0]
        box = wait_for("the error report", probe)
        log(f"error report {box}")
        return box

    def click(self, button=1):
        self.desktop.click(*self.window.centre(), button)

    def expect_exit(self, status, timeout=30):
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program is still running {timeout} s later, expected to end with {status}")
        log(f"program ended with status {self.process.returncode}")
        if self.process.returncode != status:
            raise Failure(f"exit status {self.process.returncode}, expected {status}")

    def expect_running(self):
        if self.process.poll() is not None:
            raise Failure(f"the program ended with status {self.process.returncode}")
        if self.find_window() is None:
            raise Failure("the splash window is gone")


def write_launch_file(work, name, line=LAUNCH_LINE):
    # Only the first line counts; CR LF ends it.
    (work / name).write_bytes(line + b"\r\nnot this line\r\n")


def recorded_lines(work):
    record = work / RECORD
    return record.read_bytes().splitlines() if record.exists() else []


def expect_one_launch(work):
    wait_for("the started command's record", lambda: recorded_lines(work))
    time.sleep(1)  # a second start would have been recorded by now
    lines = recorded_lines(work)
    if lines != [LAUNCH_LINE]:
        raise Failure(f"started {lines}, expected once {LAUNCH_LINE!r}")


def expect_nothing_started(work):
    if recorded_lines(work):
        raise Failure(f"started {recorded_lines(work)}, expected nothing")


def expect_picture_soon(what, grab, expected, work, timeout=10):
    """The pixels grab() returns equal the expected ones within the timeout: a paint may come
    a moment after its window."""
    deadline = time.monotonic() + timeout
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


def settled_screenshot(desktop, window, timeout=10):
    """The window's pixels once painting is over: two screenshots in a row that agree."""
    previous = desktop.screenshot(window)
    deadline = time.monotonic() + timeout
    while True:
        time.sleep(0.3)
        current = desktop.screenshot(window)
        if current.pixels == previous.pixels or time.monotonic() > deadline:
            return current
        previous = current


def reference_box(desktop, text):
    """What the error report must look like: the system's own message box with the text."""
    caption = "reference"
    process = desktop.start(ARGS.reference_box, text, caption)
    box = wait_for("the reference message box", lambda: (desktop.windows(f"^{caption}$") or [None])[0])
    picture = settled_screenshot(desktop, box)
    process.kill()
    process.wait()
    wait_for("the reference box to go", lambda: not desktop.windows(f"^{caption}$"))
    return picture


def check_error_report(desktop, splash, reference):
    box = splash.wait_for_message_box()
    if (box.width, box.height) != (reference.width, reference.height):
        raise Failure(f"error report of {box.width}x{box.height}, expected {reference.width}x{reference.height}")
    # Icon and text; the button row is left out, as only one of the two boxes may have the focus.
    text_area = reference.height - BUTTON_ROW
    expect_picture_soon("error-report", lambda: desktop.screenshot(box).top_rows(text_area),
                        reference.top_rows(text_area), desktop.work)
    # The splash takes no click while the report is up: no second report comes.
    splash.desktop.click(splash.window.x + 10, splash.window.y + 10)
    time.sleep(1)
    if len(splash.message_boxes()) != 1:
        raise Failure(f"{len(splash.message_boxes())} message boxes after a click on the splash")
    return box


def dismiss_with_enter(desktop, splash, box):
    desktop.key(*box.centre(), "Return")
    wait_for("the error report to go", lambda: not splash.message_boxes())


def case_appearance(desktop):
    splash = Splash(desktop)
    expected_place = ((SCREEN[0] - splash.width) // 2, (SCREEN[1] - CLIENT_HEIGHT) // 2)
    if (splash.window.x, splash.window.y) != expected_place:
        raise Failure(f"splash at {splash.window}, expected at {expected_place}")
    if not [w for w in desktop.windows() if (w.width, w.height) == (1, 1)]:
        raise Failure("no application window (the 1x1 window named like the application)")
    decoded = subprocess.run([ARGS.djpeg, "-dct", "float", "-ppm", ARGS.picture],
                             capture_output=True, check=True).stdout
    expected = Image.from_ppm(decoded).left_columns(splash.width)
    expect_picture_soon("splash", lambda: desktop.screenshot(splash.window), expected, desktop.work)


def case_two_monitors(desktop):
    """The window is centred on the primary monitor, whatever lies left of it. Wine puts the
    primary monitor at the desktop's origin, so the other one is at negative x."""
    splash = Splash(desktop)
    width, height, x, y = TWO_HEADS[0]
    expected = (x + (width - splash.width) // 2, y + (height - CLIENT_HEIGHT) // 2)
    if (splash.window.x, splash.window.y) != expected:
        raise Failure(f"splash at {splash.window}, expected centred on the primary monitor at {expected}")


def case_launch(desktop):
    name, _ = DELIVERABLES[Path(ARGS.exe).stem]
    write_launch_file(desktop.work, name)
    # The other deliverable's file lies beside it and must not be read.
    for other, _ in DELIVERABLES.values():
        if other != name:
            write_launch_file(desktop.work, other, b"record_command_line.exe wrong file")
    splash = Splash(desktop)
    # A double click acts as one click: the first release already launches.
    desktop.xdotool("mousemove", *map(str, splash.window.centre()))
    time.sleep(0.2)
    desktop.xdotool("click", "--repeat", "2", "--delay", "80", "1")
    splash.expect_exit(1)
    expect_one_launch(desktop.work)
    if splash.visible_window() or splash.message_boxes():
        raise Failure("a window is left after the launch")


def case_clicks_that_start_nothing(desktop):
    write_launch_file(desktop.work, DELIVERABLES[Path(ARGS.exe).stem][0])
    splash = Splash(desktop)
    x, y = splash.window.centre()
    for button in (3, 2, 4, 5):  # right, middle, wheel up and down
        desktop.click(x, y, button)
    for key in ("Return", "space", "Escape"):
        desktop.key(x, y, key)
    # A press inside released outside the window.
    desktop.xdotool("mousedown", "1")
    time.sleep(0.2)
    desktop.xdotool("mousemove", "20", "20")
    time.sleep(0.2)
    desktop.xdotool("mouseup", "1")
    time.sleep(2)
    expect_nothing_started(desktop.work)
    splash.expect_running()
    # All that left the window as it was: the next click launches.
    splash.click()
    splash.expect_exit(1)
    expect_one_launch(desktop.work)


def case_close(desktop):
    write_launch_file(desktop.work, DELIVERABLES[Path(ARGS.exe).stem][0])
    splash = Splash(desktop)
    closer = desktop.start(ARGS.closer)
    if closer.wait(30) != 0:
        raise Failure("the close command found no splash window")
    splash.expect_exit(0)
    time.sleep(1)
    expect_nothing_started(desktop.work)


def case_missing_file(desktop):
    reference = reference_box(desktop, "File not found.")
    splash = Splash(desktop)
    splash.click()
    box = check_error_report(desktop, splash, reference)
    dismiss_with_enter(desktop, splash, box)
    splash.expect_running()
    # Each failing click gets its report; this one is dismissed with the OK button.
    splash.click()
    box = splash.wait_for_message_box()
    time.sleep(0.5)
    desktop.click(box.x + box.width // 2, box.y + box.height - 22)
    wait_for("the error report to go after OK", lambda: not splash.message_boxes())
    expect_nothing_started(desktop.work)
    # The file is read afresh on every click.
    write_launch_file(desktop.work, splash.launch_file)
    splash.click()
    splash.expect_exit(1)
    expect_one_launch(desktop.work)


def case_file_in_use(desktop):
    name = DELIVERABLES[Path(ARGS.exe).stem][0]
    write_launch_file(desktop.work, name)
    holder = desktop.start(ARGS.holder, name, "held.flag", "release.flag")
    wait_for("the file to be held open", lambda: (desktop.work / "held.flag").exists())
    reference = reference_box(desktop, "I/O error 32.")
    splash = Splash(desktop)
    splash.click()
    box = check_error_report(desktop, splash, reference)
    (desktop.work / "release.flag").write_bytes(b"")
    holder.wait(30)
    dismiss_with_enter(desktop, splash, box)
    splash.click()
    splash.expect_exit(1)
    expect_one_launch(desktop.work)


def case_minimized_start(desktop):
    """Started minimised (show command 7, as from a shortcut), the application is minimised
    and takes its splash with it; the window is there all the same and obeys the close command."""
    launch_file, width = DELIVERABLES[Path(ARGS.exe).stem]
    write_launch_file(desktop.work, launch_file)
    process = desktop.start(ARGS.starter, "7", ARGS.exe)
    wait_for("the application window", lambda: [w for w in desktop.windows() if (w.width, w.height) == (1, 1)])
    time.sleep(2)
    shown = [w for w in desktop.windows() if (w.width, w.height) == (width, CLIENT_HEIGHT)]
    if shown:
        raise Failure(f"the splash is shown although the program was started minimised: {shown}")
    if process.poll() is not None:
        raise Failure(f"the program ended with status {process.returncode}")
    closer = desktop.start(ARGS.closer)
    if closer.wait(30) != 0:
        raise Failure("the close command found no splash window")
    try:
        process.wait(30)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end on the close command")
    if process.returncode != 0:
        raise Failure(f"exit status {process.returncode} after the close command, expected 0")
    expect_nothing_started(desktop.work)


CASES = {name[len("case_"):]: function for name, function in globals().items() if name.startswith("case_")}


def log(event):
    print(f"{time.monotonic() - STARTED:6.1f} s  {event}", flush=True)


STARTED = time.monotonic()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=CASES)
    for option in ("exe", "wine", "picture", "djpeg", "recorder", "closer", "reference_box", "holder",
                   "starter", "work_dir"):
        parser.add_argument("--" + option.replace("_", "-"), required=True)
    ARGS = parser.parse_args()
    for option in ("exe", "recorder", "closer", "reference_box", "holder", "starter"):
        setattr(ARGS, option, str(Path(getattr(ARGS, option)).resolve()))  # run from the work folder

    work = Path(ARGS.work_dir)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    shutil.copy(ARGS.recorder, work / "record_command_line.exe")
    desktop = Desktop(work, TWO_HEADS if ARGS.case == "two_monitors" else None)
    try:
        CASES[ARGS.case](desktop)
    except Failure as failure:
        print(f"{ARGS.case}: {failure}", file=sys.stderr)
        return 1
    finally:
        desktop.close()
    print(f"{ARGS.case}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
