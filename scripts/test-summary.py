#!/usr/bin/env python3
"""The test command's closing table, from the JUnit files CTest wrote for each preset:

  test-summary.py PRESET=FILE...

One line a preset: tests run, passed, failed, skipped; then every reason a test was skipped for,
with how many tests it was given for. A missing file is a preset that did not run.
"""

import re
import sys
import xml.etree.ElementTree as ElementTree
from collections import Counter

# How a skip says why: the black-box harness and the package and maker scripts print
# "skipped: REASON"; GoogleTest prints "FILE:LINE: Skipped", then the message. Else the last
# line the test printed.
HARNESS_REASON = re.compile(r"(?:^|: )skipped: (.+)$", re.MULTILINE)
GTEST_REASON = re.compile(r"^.*: Skipped\n(.+)$", re.MULTILINE)


def skip_reason(output):
    found = HARNESS_REASON.findall(output) or GTEST_REASON.findall(output)
    if found:
        return found[-1].strip()
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    return lines[-1] if lines else "(no reason printed)"


def summary(path):
    """(run, passed, failed, skipped, Counter of reasons) of one JUnit file."""
    cases = ElementTree.parse(path).getroot().iter("testcase")
    run = passed = failed = 0
    reasons = Counter()
    for case in cases:
        output = case.findtext("system-out") or ""
        if case.get("status") == "disabled":
            continue
        if case.find("skipped") is not None or case.get("status") == "notrun":
            reasons[skip_reason(output)] += 1
            continue
        run += 1
        if case.find("failure") is not None or case.get("status") == "fail":
            failed += 1
        else:
            passed += 1
    return run, passed, failed, sum(reasons.values()), reasons


def main(argv):
    rows, skips = [], Counter()
    for argument in argv:
        preset, _, path = argument.partition("=")
        try:
            run, passed, failed, skipped, reasons = summary(path)
        except (OSError, ElementTree.ParseError) as error:
            rows.append((preset, "-", "-", "-", "-", f"no results ({error.__class__.__name__})"))
            continue
        rows.append((preset, run, passed, failed, skipped, ""))
        for reason, count in reasons.items():
            skips[(preset, reason)] += count
    print(f"{'preset':<16} {'run':>5} {'passed':>7} {'failed':>7} {'skipped':>8}")
    for preset, run, passed, failed, skipped, note in rows:
        print(f"{preset:<16} {run:>5} {passed:>7} {failed:>7} {skipped:>8} {note}".rstrip())
    if skips:
        print("skipped, with their reasons:")
        for (preset, reason), count in sorted(skips.items()):
            print(f"  {preset}: {count} x {reason}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
