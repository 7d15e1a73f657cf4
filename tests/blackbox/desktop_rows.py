"""The cases about how the program meets the window manager of each desktop people use
(lib/desktop_sessions.py): one row for each environment and case, labelled desktop.

What the harness cannot drive in an environment is a skip with that reason; an environment that
cannot start here is a skip with its error.
"""

import re
import time

from cases import CLIENT_HEIGHT, ONE, Case, Splash
from lib.desktop_sessions import ENVIRONMENTS
from lib.program import TITLE, check_report_pixels
from lib.display import Failure, Rect, Screen, Skip, decoded_picture, expect_picture_soon, log, wait_for

def absolute(display, window):
    """The corner of the window's own area on the screen."""
    area = display.area(window)
    return area.x, area.y


def centre(display, window):
    x, y = absolute(display, window)
    return x + window.width // 2, y + window.height // 2


def screen_size(display):
    info = display.run(["xwininfo", "-root"])
    return tuple(int(re.search(rf"{side}: (\d+)", info).group(1)) for side in ("Width", "Height"))


def top_level(display, window_id):
    """The child of the root that holds the window: its frame, or the window itself."""
    current = int(window_id)
    while True:
        tree = display.run(["xwininfo", "-tree", "-id", str(current)])
        root = int(re.search(r"Root window id: (0x[0-9a-f]+)", tree).group(1), 16)
        parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", tree).group(1), 16)
        if parent == root:
            return current
        current = parent


def stacked_above(display, upper, lower):
    """Whether upper's top-level window is stacked above lower's (xwininfo lists the root's
    children top first)."""
    order = [int(ident, 16) for ident in re.findall(r"^\s+(0x[0-9a-f]+)", display.run(
        ["xwininfo", "-root", "-children"]), re.M)]
    a, b = top_level(display, upper.id), top_level(display, lower.id)
    return order.index(a) < order.index(b)


def program_windows(splash_class):
    """The Splash of the cases, counting only the program's own windows (of its class): under i3
    a second window of the splash's name and place, not of its class, shows now and then at the
    start, the manager's own."""
    class ProgramSplash(splash_class):
        def named_windows(self):
            return [w for w in super().named_windows()
                    if '"Vortelin"' in self.display.property(w, "WM_CLASS")]
    return ProgramSplash


def settled(display, window, what):
    """The corner of the window's own area once the manager has put it where it stays: some
    place a window a moment after its map (weston's shell at a place of its own choosing)."""
    seen = [absolute(display, window)]

    def still():
        time.sleep(0.2)
        seen.append(absolute(display, window))
        return seen[-1] == seen[-2]
    wait_for(f"the {what} to keep its place", still, timeout=10)
    return seen[-1]


def given_until(action, what, done, tries=3):
    """The action (a click) given again until done() is true, up to tries times: a compositor
    takes a click that comes the moment a window is mapped, before it shows the window, as a
    click on what it still shows there (weston's, on a busy machine), as a person's first
    click can go astray. A click that never works still fails."""
    for attempt in range(1, tries + 1):
        action()
        try:
            return wait_for(what, done, timeout=3 if attempt < tries else 10)
        except Failure:
            if attempt == tries:
                raise
            log(f"no {what} after click {attempt}: given again")


def start_placed(t):
    """The splash, once the manager has put it where it stays, with its own area's place on the
    screen for the clicks."""
    splash = program_windows(Splash)(t, t.backend.start_program())
    w = splash.window
    splash.window = Rect(w.id, *settled(t.display, w, "splash"), w.width, w.height)
    return splash


def focused(display, window):
    return display.xdotool("getwindowfocus").strip() == window.id


def report_on_top(t, box, splash_window):
    """The report above the splash with the keyboard, as the X server has them and, where the
    manager keeps an order and a focus of its own (sway), as the manager shows them."""
    d = t.display
    shown = session(t).shown_above(box, splash_window)
    above = stacked_above(d, box, splash_window) if shown is None else shown
    return above and focused(d, box)


def session(t):
    return t.display.session


def window_row(t):
    """The splash as on a bare screen: no frame, centred on the screen, the whole picture, the
    window's properties, not kept above; the close protocol ends it with 0."""
    d = t.display
    splash = start_placed(t)
    t.backend.check_window(splash)
    width, height = screen_size(d)
    dx, dy = session(t).env.offset
    expected = ((width - t.width) // 2 + t.width // 2 + dx,
                (height - CLIENT_HEIGHT) // 2 + CLIENT_HEIGHT // 2 + dy)
    if centre(d, splash.window) != expected:
        raise Failure(f"splash centred at {centre(d, splash.window)}, expected {expected} on {width}x{height}")
    # No frame: the window's top-level ancestor (a manager's frame, if any) is its own size.
    frame = d.run(["xwininfo", "-id", str(top_level(d, splash.window.id))])
    frame_size = tuple(int(re.search(rf"{side}: (\d+)", frame).group(1)) for side in ("Width", "Height"))
    if frame_size != splash.window.size:
        if not session(t).env.frame:
            raise Failure(f"framed: a top-level window of {frame_size} around the splash of {splash.window.size}")
        log(f"a frame of {frame_size}: {session(t).env.frame}")
    picture = decoded_picture(t.picture).crop(0, 0, t.width, CLIENT_HEIGHT)
    expect_picture_soon("splash", lambda: d.screenshot(splash.window, through_window=True), picture, t.work)
    state = d.property(splash.window, "_NET_WM_STATE")
    if "ABOVE" in state or "STAYS_ON_TOP" in state:
        raise Failure(f"kept above: _NET_WM_STATE {state}")
    splash.close()
    t.expect_records([])


def report_row(t):
    """With no launch file a click shows the report: named like the application, transient for
    the splash, centred on it, with the keyboard, painted; modal: the splash's close command
    waits. Return dismisses it, the next click shows it again, its OK button dismisses it."""
    d = t.display
    splash = start_placed(t)
    splash.click(20, 20)
    box = splash.wait_for_report()
    caption = d.property(box, "WM_NAME")
    if caption != f'"{TITLE}"':
        raise Failure(f"error report caption {caption}")
    # What the manager shows as the title, where it shows another (KDE numbers a second window
    # of a program with the same name).
    shown = d.property(box, "_NET_WM_VISIBLE_NAME")
    if shown.startswith('"'):
        log(f"the manager titles the report {shown}")
    transient = d.property(box, "WM_TRANSIENT_FOR")
    if transient != f"window id # {int(splash.window.id):#x}":
        raise Failure(f"error report not transient for the splash: {transient}")
    wait_for("the report to have the keyboard focus", lambda: focused(d, box), timeout=5)
    off = d.off_centre(box, splash.window)
    if off != (0, 0):
        if not session(t).env.report_place:
            raise Failure(f"error report at {d.area(box)}, {off} px off centred over the splash at "
                          f"{d.area(splash.window)}")
        log(f"error report {off} px off centred: {session(t).env.report_place}")
    check_report_pixels(d, box)
    t.backend.close_window(splash.window)  # waits while the report is up
    d.key("Return")
    wait_for("the error report to go", lambda: not splash.reports(), timeout=10)
    splash.click(20, 20)
    box = splash.wait_for_report()
    wait_for("the report to have the keyboard focus", lambda: focused(d, box), timeout=5)
    x, y = settled(d, box, "report")
    given_until(lambda: d.click(x + box.width - 12 - 44, y + box.height - 11 - 13), "end of the error report",
                lambda: not splash.reports())
    splash.close()
    t.expect_records([])


def click_on_splash_row(t):
    """A click on the splash while the report is up, given as a person gives it, through the
    manager (which may raise the clicked window over its dialog), brings the report back above
    the splash with the focus, and does nothing else: Return still dismisses the report."""
    d = t.display
    splash = start_placed(t)
    x, y = absolute(d, splash.window)
    # The report a click through the manager shows: the click reaches the splash there.
    given_until(lambda: session(t).click_through_manager(x + 20, y + 20), "error report", splash.reports)
    box = splash.wait_for_report()
    wait_for("the report to have the keyboard focus", lambda: focused(d, box), timeout=5)
    for cx, cy in ((20, 20), (splash.window.width - 20, splash.window.height - 20)):
        session(t).click_through_manager(x + cx, y + cy)
        wait_for("the report back above the splash with the focus",
                 lambda: report_on_top(t, box, splash.window), timeout=5)
        splash.expect_running()
    d.key("Return")
    wait_for("the error report to go", lambda: not splash.reports(), timeout=10)
    splash.close()
    t.expect_records([])


def iconified_report_row(t):
    """The report iconified (xdotool windowminimize, as a task bar's button does) comes back on the
    first click on the splash, given through the manager, above the splash with the focus, and
    Return dismisses it."""
    if session(t).env.no_iconify or session(t).no_click():
        raise Skip(session(t).env.no_iconify or session(t).no_click())
    d = t.display
    splash = start_placed(t)
    splash.click(20, 20)
    box = splash.wait_for_report()
    wait_for("the report to have the keyboard focus", lambda: focused(d, box), timeout=5)
    d.xdotool("windowminimize", box.id)
    wait_for("the report to be iconified", lambda: not splash.reports(), timeout=5)
    x, y = absolute(d, splash.window)
    session(t).click_through_manager(x + 20, y + 20)
    wait_for("the report back above the splash with the focus", lambda: splash.reports() and
             stacked_above(d, box, splash.window) and focused(d, box), timeout=5)
    splash.expect_running()
    d.key("Return")
    wait_for("the error report to go", lambda: not splash.reports(), timeout=10)
    splash.close()
    t.expect_records([])


def launch_row(t):
    """A click starts the launch file's command and ends the program with status 1."""
    t.write_launch_file()
    splash = start_placed(t)
    splash.click()
    splash.expect_exit(1)
    t.expect_one_launch()


def close_row(t):
    """The window manager's own close command ends the program with status 0."""
    splash = start_placed(t)
    session(t).close_through_manager(splash.window, t.backend.args.close_window)
    splash.expect_exit(0)
    t.expect_records([])


ROWS = [("window", window_row), ("report", report_row), ("click_on_splash", click_on_splash_row),
        ("iconified_report", iconified_report_row), ("launch", launch_row), ("close", close_row)]
# At output scale 2 what changes is the picture's size on the screen, not the program's dealings
# with the manager: the window and the report.
SCALED_ROWS = ("window", "report", "click_on_splash")
NOT_ON_WINDOWS = "the desktops are Linux's; on Windows the system places and frames the windows"


def not_driven(env, name):
    """Why a row cannot be driven under an environment at all; such rows are left out."""
    if name == "iconified_report" and env.no_iconify:
        return env.no_iconify
    if name == "close" and env.no_close:
        return env.no_close
    return ""


def desktop_cases():
    rows = []
    for env in ENVIRONMENTS:
        for name, run in ROWS:
            if (env.scale != 1 and name not in SCALED_ROWS) or not_driven(env, name):
                continue
            rows.append(Case(f"desktop.{env.row}.{name}", run, screen=Screen(window_manager=env), programs=ONE,
                             only="linux", reason=NOT_ON_WINDOWS))
    return rows


# The rows for the black-box table: desktop.<environment>.<case>.
CASES = desktop_cases()
