#!/usr/bin/env python3
"""A PNG of the linux build's splash as it comes up on a 1024 x 768 screen, for the README.

  screenshot.py <program> <out.png>
"""

import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))  # the tests' shared package, lib
from cases import CLIENT_HEIGHT
from lib.program import TITLE_PATTERN
from lib.display import Display, Screen, decoded_picture, expect_picture_soon, wait_for


def main(program, out):
    program, out = Path(program).resolve(), Path(out).resolve()
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        display = Display(work, Screen(), nested_heads=False)
        process = subprocess.Popen([str(program)], cwd=work, env=display.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = wait_for("the splash window", lambda: (display.windows(TITLE_PATTERN) or [None])[0])
            picture = decoded_picture(Path(__file__).resolve().parents[2] / "assets/splash.jpg")
            # Taken once it shows the whole picture.
            expect_picture_soon("splash", lambda: display.screenshot(window),
                                picture.crop(0, 0, window.width, CLIENT_HEIGHT), work)
            display.screenshot(window).save_png(out)
        finally:
            process.kill()
            process.wait()
            display.close()
    print(f"{out}: {window.width}x{window.height}")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
