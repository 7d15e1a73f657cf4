#!/usr/bin/env python3
"""The Windows builds made on a maker's machine of a suite, from a fresh minimal Debian root of
it with only git added: its mingw-w64, its Wine.

  bash scripts/setup.sh windows
  cmake --preset win64 && cmake --build --preset win64 && ctest --preset win64
  cmake --preset win32 -DVORTELIN_RUN_UNDER_WINE=OFF && cmake --build --preset win32 && ctest --preset win32

  windows_in_root.py SUITE [--commit REV] [--jobs N] [--scratch DIR]

win64's tests are all of them: the unit tests and the black-box table under the suite's 64-bit
Wine, and the executables' checks (their imports against the floor among them). win32's are its
static checks only, the executables' imports against Windows XP SP3 above all: its 32-bit Wine
is left out, as it needs the i386 architecture and, on a kernel without IA-32 emulation, qemu.

The root is build_in_root.py's; the .debs the set-up fetched are kept as there, beside the kept
roots (<suite>-windows-debs). The steps after the set-up run with a network and process numbers
of their own. Prints each step's time, keeps the logs in the scratch folder (logs-windows-<suite>),
and ends with 0 when every step passed, 1 when one failed, 77 (skipped, with the reason) where such
a root cannot be made or entered here.
"""

import glob
import os
import shutil
import signal
import sys
from pathlib import Path

import build_in_root
from build_in_root import SKIPPED, TREE, debian_root, log, step


def build_steps(preset, jobs, configure_options=""):
    isolated = {"isolated": True}
    return [
        (f"configure {preset}", f"cmake --preset {preset} {configure_options} >/dev/null", isolated),
        (f"build {preset}", f"cmake --build --preset {preset} {jobs} >build/{preset}-build.log 2>&1 "
                            f"|| {{ tail -n 40 build/{preset}-build.log; exit 1; }}", isolated),
        (f"test {preset}", f"ctest --preset {preset} {jobs}", isolated),
    ]


def main(argv):
    stage = build_in_root.stage_arguments(argv)
    if stage is None:
        return SKIPPED
    args, commit = stage

    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda number, frame: sys.exit(f"ended by signal {number}"))
    os.makedirs(args.scratch, exist_ok=True)
    root = debian_root.Root(args.suite, debian_root.host_architecture(),
                            os.path.join(args.scratch, f"root-windows-{args.suite}"), log)
    presets = ("win64", "win32")
    try:
        debs = Path(debian_root.DEPS) / "roots" / f"{args.suite}-windows-debs"
        cache = root.host_path("/var/cache/apt/archives")
        for deb in glob.glob(str(debs / "*.deb")):
            shutil.copy(deb, cache)
        build_in_root.clone(commit, root)
        log(f"commit {commit[:12]} cloned into {TREE} in a fresh {args.suite} root")
        jobs = f"-j {args.jobs}"
        steps = [
            ("git", "apt-get -q update >/dev/null && apt-get install -y -q git >/dev/null", {}),
            ("setup", "bash scripts/setup.sh windows", {}),
            *build_steps("win64", jobs),
            *build_steps("win32", jobs, "-DVORTELIN_RUN_UNDER_WINE=OFF"),
        ]
        times, failed = {}, []
        for what, command, options in steps:
            seconds = step(root, what, command, **options)
            if what == "setup":
                build_in_root.keep_downloads(cache, debs)
            if seconds is None:
                failed.append(what)
                # A build's failing tests leave the other build to be made and tested.
                if not what.startswith("test "):
                    break
            else:
                times[what] = seconds
        log(f"{args.suite} Windows builds: " + ", ".join(f"{what} {seconds:.0f} s" for what, seconds in times.items()))
        if failed:
            log(f"failed: {', '.join(failed)}")
            return 1
        return 0
    finally:
        build_in_root.keep_logs(root, Path(args.scratch) / f"logs-windows-{args.suite}", presets)
        root.remove()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
