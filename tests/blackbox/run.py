#!/usr/bin/env python3
"""Runs one black-box case (cases.py) against one build's program, as CTest does:

  run.py <case> --program vortelin-start --backend native|wine --exe <program> ... --work-dir <dir>
  run.py --list linux|windows [--sanitized] [--under-qemu]
                    the rows a build for that platform can run (with the sanitizers built in,
                    under qemu's user-mode emulation), one "program:case" a line

--under "valgrind --error-exitcode=86 ..." (native only) runs the program under that command: a
case then passes only if the program still behaves and the command reports nothing.

The case runs in a fresh working directory on a private X server and leaves its logs and any
screenshot of a failure there. Exit status 0 when it passes, 1 when it fails, 77 (skipped, with
the reason printed) when the case is not one this platform has or a tool it runs is not
installed. Whichever way the case ends, its X servers and helpers end with it.
"""

import argparse
import os
import shlex
import shutil
import signal
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))  # the tests' shared package, lib
from backends import BACKENDS
import cases
import desktop_rows
from lib.display import TOOLS_REQUIRED, Failure, Skip, log, missing_tool

# The table of cases, the rows under real desktops last.
CASES = cases.CASES + desktop_rows.CASES

SKIPPED = 77
PLATFORM = {"native": "linux", "wine": "windows"}


def program_output(work, exe, most=200):
    """The last lines the program (and what it ran under) wrote to its standard streams."""
    try:
        lines = (Path(work) / f"{Path(exe).stem}.log").read_text(errors="replace").splitlines()
    except OSError as error:
        return f"(none: {error.strerror})"
    return "\n".join(lines[-most:])


def runnable(case, platform, sanitized, under_qemu):
    """Whether a build can run the case at all: the rows that cannot are not registered."""
    return ((not case.only or case.only == platform) and not (sanitized and case.not_sanitized)
            and not (under_qemu and case.not_under_qemu))


def end_on_signal(number, frame):
    """Stopped from outside (CTest's time limit, Ctrl-C): the case ends through its clean-up."""
    raise SystemExit(f"ended by signal {number}")


def main(argv):
    if argv[:1] == ["--list"]:
        lister = argparse.ArgumentParser(prog="run.py --list")
        lister.add_argument("platform", choices=sorted(set(PLATFORM.values())))
        lister.add_argument("--sanitized", action="store_true")
        lister.add_argument("--under-qemu", action="store_true")
        build = lister.parse_args(argv[1:])
        for case in CASES:
            if runnable(case, build.platform, build.sanitized, build.under_qemu):
                for program in case.programs:
                    print(f"{program}:{case.name}")
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=[case.name for case in CASES])
    parser.add_argument("--program", required=True)
    parser.add_argument("--backend", choices=BACKENDS, required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--picture", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--holder", required=True, help="hold_open_for_writing")
    # native
    parser.add_argument("--close-window", help="sends WM_DELETE_WINDOW to a window")
    parser.add_argument("--refuse-close-range", help="runs a program where the kernel refuses close_range")
    parser.add_argument("--restless-manager", help="a window manager that keeps moving windows")
    parser.add_argument("--strict-manager", help="a window manager that raises and focuses only on activation")
    parser.add_argument("--under", default="", help="a command line the program runs under, such as valgrind's")
    parser.add_argument("--sanitized", action="store_true", help="the program is built with the sanitizers")
    # wine
    parser.add_argument("--wine-prefix")
    parser.add_argument("--machine", choices=("i386", "x86-64"))
    parser.add_argument("--recorder", help="record_command_line.exe")
    parser.add_argument("--closer", help="post_close.exe")
    parser.add_argument("--reference-box", help="reference_message_box.exe")
    parser.add_argument("--starter", help="start_with_show_command.exe")
    parser.add_argument("--planted-dll", help="a DLL that must never be loaded (uxtheme.dll)")
    parser.add_argument("--slow-program", help="start_slowly.exe")
    args = parser.parse_args(argv)
    for option in ("exe", "picture", "holder", "close_window", "restless_manager", "strict_manager", "recorder",
                   "closer", "reference_box", "starter", "planted_dll", "slow_program"):
        if getattr(args, option):  # the programs run from the work folder
            setattr(args, option, str(Path(getattr(args, option)).resolve()))

    case = next(case for case in CASES if case.name == args.case)
    if case.only and case.only != PLATFORM[args.backend]:
        print(f"{case.name}: {case.only} only: {case.reason}")
        return SKIPPED
    if args.sanitized and case.not_sanitized:
        print(f"{case.name}: not with the sanitizers: {case.not_sanitized}")
        return SKIPPED

    emulation = os.environ.get("VORTELIN_EMULATED")
    if emulation and case.not_under_qemu:
        print(f"{case.name}: not under {emulation}: {case.not_under_qemu}")
        return SKIPPED

    from cases import Test
    work = Path(args.work_dir)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, end_on_signal)
    backend = BACKENDS[args.backend](args, work)
    try:
        display = backend.open_display(case.screen)
        case.run(Test(args.program, backend, display, args.picture))
    except Skip as skip:
        log(f"skipped {case.name}: {skip}")
        print(f"{case.name}: skipped: {skip}")
        return SKIPPED
    except Failure as failure:
        log(f"FAIL {case.name}: {failure}")
        print(f"{args.program} {case.name}: {failure} (logs in {work})", file=sys.stderr)
        if args.under:  # what the command around the program (valgrind) reported
            print(f"the program's output under {shlex.split(args.under)[0]}:\n{program_output(work, args.exe)}",
                  file=sys.stderr)
        return 1
    except FileNotFoundError as error:
        reason = missing_tool(error)
        if not reason:
            raise
        if TOOLS_REQUIRED:
            print(f"{args.program} {case.name}: runs {reason} (scripts/setup.sh installs it)", file=sys.stderr)
            return 1
        print(f"skipped: {case.name} runs {reason} (scripts/setup.sh installs it)")
        return SKIPPED
    finally:
        backend.close()
    log(f"ok {case.name}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
