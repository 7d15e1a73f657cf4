#!/usr/bin/env python3
"""The build's form converter from outside, the way the build runs it:

  check_convert_form.py <convert_form>

A description in the text form becomes its binary form stream; malformed text, a name the stream
cannot hold, or a file that cannot be read ends the converter with status 1, a message naming the
input and the fault, and no output written. Prints every fault and exits 1 when there is one.
"""

import os
import subprocess
import sys
import tempfile

GOOD = "object Form1: TForm1\n  Left = 192\n  Visible = False\nend\n"
GOOD_STREAM = b"TPF0\x06TForm1\x05Form1\x04Left\x03\xC0\x00\x07Visible\x08\x00\x00"

# (what, text or None for a missing input, words the message must hold)
BROKEN = [
    ("missing equals sign", "object Form1: TForm1\n  Left 192\nend\n", ["line 2", "'=' expected"]),
    ("missing end", "object Form1: TForm1\n", ["'end' of Form1 missing"]),
    ("the binary form", GOOD_STREAM.decode("latin-1"), ["line 1", "'object' expected"]),
    ("name too long", f"object Form1: TForm1\n  {'L' * 256} = 1\nend\n", ["Form1.LLL", "longer than 255 bytes"]),
    ("input missing", None, ["cannot be opened"]),
]


def main():
    converter = sys.argv[1]
    faults = []
    with tempfile.TemporaryDirectory() as scratch:
        source, output = os.path.join(scratch, "Unit1.dfm"), os.path.join(scratch, "Unit1.bin")
        with open(source, "w", encoding="latin-1") as f:
            f.write(GOOD)
        run = subprocess.run([converter, source, output], capture_output=True, text=True)
        written = b""
        if os.path.exists(output):
            with open(output, "rb") as f:
                written = f.read()
        if run.returncode != 0 or run.stderr or written != GOOD_STREAM:
            faults.append(f"good text: status {run.returncode}, message {run.stderr!r}, wrote {written!r}")

        for what, text, words in BROKEN:
            for left in (source, output):
                if os.path.exists(left):
                    os.remove(left)
            if text is not None:
                with open(source, "w", encoding="latin-1") as f:
                    f.write(text)
            run = subprocess.run([converter, source, output], capture_output=True, text=True)
            message = run.stderr
            if run.returncode != 1:
                faults.append(f"{what}: status {run.returncode}, not 1")
            for word in [source] + words:
                if word not in message:
                    faults.append(f"{what}: the message {message!r} does not say {word!r}")
            if os.path.exists(output):
                faults.append(f"{what}: an output was written")

        run = subprocess.run([converter, source], capture_output=True, text=True)
        if run.returncode != 2 or "usage" not in run.stderr:
            faults.append(f"one argument: status {run.returncode}, message {run.stderr!r}")

    for fault in faults:
        print(f"FAULT: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
