"""What the program shows, as the tests that look at it find it: its title, which names the
splash and the error report alike, and the error report's look."""

from lib.display import Failure, wait_for

TITLE = "VORTELIN 2.0"
TITLE_PATTERN = "^VORTELIN 2\\.0$"


def red_pixels(shot):
    """The pixels of a screenshot that are the stop icon's red."""
    return sum(1 for i in range(0, len(shot.pixels), 3)
               if shot.pixels[i] > 178 and shot.pixels[i + 1] < 90 and shot.pixels[i + 2] < 90)


def check_report_pixels(display, box, least_red=101):
    """The stop icon's red (least_red pixels of it) and the message's dark text are there, on light ground."""
    def painted():
        shot = display.screenshot(box, through_window=True)
        pixels = [shot.pixels[i:i + 3] for i in range(0, len(shot.pixels), 3)]
        red = red_pixels(shot)
        dark = sum(1 for r, g, b in pixels if r < 64 and g < 64 and b < 64)
        light = sum(1 for r, g, b in pixels if r > 216 and g > 216 and b > 216) / len(pixels)
        check_report_pixels.problem = (
            f"no stop icon ({red} red pixels)" if red < least_red else
            f"no text ({dark} dark pixels)" if dark <= 40 else
            f"the ground is not light ({light:.2f})" if light <= 0.8 else None)
        return check_report_pixels.problem is None
    try:
        wait_for("the error report to be painted", painted, timeout=5)
    except Failure:
        raise Failure(f"error report: {check_report_pixels.problem}")
