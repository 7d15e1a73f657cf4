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

Installing the toolchains and Wine is most of a fresh root's time, so the set-up is done once
per machine: a copy of build_in_root.py's root with git and what `setup.sh windows` installed is
kept beside the kept roots (<suite>-windows), and made again from a fresh copy when the commit's
setup.sh asks for other packages (its lists, the part before the installation, differ). Each run
works on a fresh copy of that one and runs `setup.sh windows` there again, which then finds its
packages installed. dpkg writes without syncing each file (force-unsafe-io): a root that breaks
halfway is thrown away whole. The .debs the set-up fetched are kept as there (<suite>-windows-debs).
The steps after the set-up run with a network and process numbers of their own. Prints each step's time, keeps the logs in the scratch folder (logs-windows-<suite>),
and ends with 0 when every step passed, 1 when one failed, 77 (skipped, with the reason) where such
a root cannot be made or entered here.
"""

import fcntl
import glob
import hashlib
import os
import shutil
import subprocess
import sys
import time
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


# The part of setup.sh that names the packages it installs, up to the installation.
PACKAGE_LISTS_END = "\nmissing=()"


def package_lists(commit):
    """The commit's setup.sh up to its installation: the packages the set-up asks for."""
    text = subprocess.run(["git", "-C", str(build_in_root.SOURCE), "show", f"{commit}:scripts/setup.sh"],
                          check=True, capture_output=True, text=True).stdout
    end = text.find(PACKAGE_LISTS_END)
    return text if end < 0 else text[:end]


def fresh_set_up_root(suite, commit, folder, times):
    """A fresh copy, in folder, of the kept root with what the commit's `setup.sh windows`
    installs; that one is made first where there is none for its package lists. Concurrent runs
    wait for one another."""
    kept = Path(debian_root.DEPS) / "roots" / f"{suite}-windows"
    record = hashlib.sha256(package_lists(commit).encode()).hexdigest()
    stamp = kept / ".vortelin-setup"
    with open(f"{kept}.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not stamp.exists() or stamp.read_text().strip() != record:
            log(f"making the set-up root {kept} (once for these package lists of setup.sh)")
            started = time.monotonic()
            make_set_up_root(suite, commit, kept, record)
            times["making the set-up root"] = time.monotonic() - started
        started = time.monotonic()
        root = debian_root.Root(suite, debian_root.host_architecture(), folder, log, kept=str(kept))
        times["copy"] = time.monotonic() - started
        return root


def make_set_up_root(suite, commit, kept, record):
    root = debian_root.Root(suite, debian_root.host_architecture(), f"{kept}.partial", log)
    try:
        Path(root.host_path("/etc/dpkg/dpkg.cfg.d/unsafe-io")).write_text("force-unsafe-io\n")
        debs = Path(debian_root.DEPS) / "roots" / f"{suite}-windows-debs"
        cache = build_in_root.reuse_downloads(debs, root)
        build_in_root.clone(commit, root)
        for what, command in (("git", build_in_root.INSTALL_GIT),
                              ("setup", "bash scripts/setup.sh windows")):
            if step(root, what, command) is None:
                raise SystemExit(f"maker: the set-up root could not be made: {what} failed")
        build_in_root.keep_downloads(cache, debs)
        # Only what the set-up installed stays: no clone, no downloads, no lists gone stale.
        shutil.rmtree(root.host_path(TREE))
        for leftover in glob.glob(root.host_path("/var/cache/apt/archives/*.deb")) + \
                glob.glob(root.host_path("/var/lib/apt/lists/*_*")):
            os.remove(leftover)
        Path(root.host_path("/.vortelin-setup")).write_text(record + "\n")
        debian_root.remove_tree(str(kept))
        os.rename(root.path, kept)
    finally:
        root.remove()


def main(argv):
    stage = build_in_root.stage_arguments(argv)
    if stage is None:
        return SKIPPED
    args, commit = stage

    times = {}
    root = fresh_set_up_root(args.suite, commit, os.path.join(args.scratch, f"root-windows-{args.suite}"), times)
    presets = ("win64", "win32")
    try:
        build_in_root.clone(commit, root)
        log(f"commit {commit[:12]} cloned into {TREE} in a fresh copy of the set-up {args.suite} root")
        jobs = f"-j {args.jobs}"
        steps = [
            ("setup", "bash scripts/setup.sh windows", {}),
            *build_steps("win64", jobs),
            *build_steps("win32", jobs, "-DVORTELIN_RUN_UNDER_WINE=OFF"),
        ]
        failed = []
        for what, command, options in steps:
            seconds = step(root, what, command, **options)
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
