#!/usr/bin/env python3
"""The README's way in, tried on a newcomer's machine: a fresh minimal Debian root of a suite,
with only git added, gets a clone of a commit and runs what the README says to a maker:

  bash scripts/setup.sh linux
  cmake --preset linux && cmake --build --preset linux && ctest --preset linux

  build_in_root.py SUITE [--commit REV] [--jobs N] [--scratch DIR]

The root is a copy of the one the package tests keep under $VORTELIN_DEPS/roots/<suite>, which
stays as it was; the copy is removed at the end. setup.sh installs the build's packages from the
archive, as it would for the newcomer; the .debs it fetched are kept beside the kept roots
(<suite>-maker-debs) and handed to the next copy's apt, which checks them as its own downloads.
The build and the tests run with a network and process numbers of their own, so their X servers
cannot meet this machine's, and nothing they start outlives them.

Prints each step's time, keeps the build's and the tests' logs in the scratch folder
(logs-<suite>), and ends with 0 when every step passed, 1 when one failed, 77 (skipped,
with the reason) where such a root cannot be made or entered here.
"""

import argparse
import glob
import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parents[1]
sys.path.insert(0, str(HERE.parent))  # the tests' shared package, lib
from lib import debian_root  # noqa: E402

SKIPPED = 77
TREE = "/root/vortelin"  # the clone, where a newcomer would have it


def log(text):
    print(f"maker: {text}", flush=True)


def clone(commit, root):
    """The commit as a fresh clone in the root: only committed files, as a newcomer gets them."""
    tree = root.host_path(TREE)
    subprocess.run(["git", "clone", "-q", "--no-hardlinks", str(SOURCE), tree], check=True)
    subprocess.run(["git", "-C", tree, "checkout", "-q", "--detach", commit], check=True)


def kept_debs(suite):
    return Path(debian_root.DEPS) / "roots" / f"{suite}-maker-debs"


# The one package a minimal root lacks for the README's first step, a clone.
INSTALL_GIT = "apt-get -q update >/dev/null && apt-get install -y -q git >/dev/null"


def reuse_downloads(debs, root):
    """The .debs kept from earlier runs put in the root's apt cache, which is returned."""
    cache = root.host_path("/var/cache/apt/archives")
    for deb in glob.glob(str(debs / "*.deb")):
        shutil.copy(deb, cache)
    return cache


def keep_downloads(cache, debs):
    """The .debs apt fetched into the root, kept for the next copy; those it no longer took go."""
    debs.mkdir(exist_ok=True)
    fetched = {os.path.basename(deb): deb for deb in glob.glob(os.path.join(cache, "*.deb"))}
    for old in debs.glob("*.deb"):
        if old.name not in fetched:
            old.unlink()
    for name, deb in fetched.items():
        if not (debs / name).exists():
            shutil.copy(deb, debs)


def keep_logs(root, logs, presets=("linux",)):
    """The presets' build logs, CTest's logs and the black-box cases' folders (their programs'
    output, screenshots of a failure) outlive the root, in logs."""
    shutil.rmtree(logs, ignore_errors=True)
    build = Path(root.host_path(TREE)) / "build"
    kept = [inside for preset in presets
            for inside in (f"{preset}-build.log", f"{preset}/Testing/Temporary", f"{preset}/tests/blackbox")]
    for inside in kept:
        if (build / inside).exists():
            (logs / inside).parent.mkdir(parents=True, exist_ok=True)
            subprocess.run(["cp", "-a", str(build / inside), str(logs / inside)], check=False)
    if logs.exists():
        log(f"logs kept in {logs}")


def step(root, what, command, **options):
    """Runs a command of the README in the root with its output shown; its time, or None when it failed."""
    log(f"{what}: {command}")
    started = time.monotonic()
    done = subprocess.run(root.command(["bash", "-c", command], cwd=TREE, **options), stdin=subprocess.DEVNULL)
    seconds = time.monotonic() - started
    if done.returncode:
        log(f"{what} failed with status {done.returncode} after {seconds:.0f} s")
        return None
    log(f"{what}: {seconds:.0f} s")
    return seconds


def stage_arguments(argv):
    """The stage's options and the commit it builds, or None (said why) where no root of the
    suite can be made here. From then on a stop from outside (SIGTERM, SIGHUP) ends the stage
    as an exit does, so that the copies of roots it made are removed all the same; its scratch
    folder is made."""
    parser = argparse.ArgumentParser()
    parser.add_argument("suite")
    parser.add_argument("--commit", default="HEAD")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument("--scratch", default=str(SOURCE / "build" / "maker"))
    args = parser.parse_args(argv)
    commit = subprocess.run(["git", "-C", str(SOURCE), "rev-parse", args.commit], check=True,
                            capture_output=True, text=True).stdout.strip()
    try:
        debian_root.check_can_make(args.suite, debian_root.archive_url())
    except debian_root.Unavailable as reason:
        print(f"skipped: {reason}")
        return None
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda number, frame: sys.exit(f"ended by signal {number}"))
    os.makedirs(args.scratch, exist_ok=True)
    return args, commit


def main(argv):
    stage = stage_arguments(argv)
    if stage is None:
        return SKIPPED
    args, commit = stage

    root = debian_root.Root(args.suite, debian_root.host_architecture(), os.path.join(args.scratch, f"root-{args.suite}"),
                            log)
    try:
        debs = kept_debs(args.suite)
        cache = reuse_downloads(debs, root)
        clone(commit, root)
        log(f"commit {commit[:12]} cloned into {TREE} in a fresh {args.suite} root")
        jobs = f"-j {args.jobs}"
        times = {}
        steps = [
            ("git", INSTALL_GIT, {}),
            ("setup", "bash scripts/setup.sh linux", {}),
            ("configure", "cmake --preset linux >/dev/null", {"isolated": True}),
            ("build", f"cmake --build --preset linux {jobs} >build/linux-build.log 2>&1 "
                      "|| { tail -n 40 build/linux-build.log; exit 1; }", {"isolated": True}),
            ("test", f"ctest --preset linux {jobs}", {"isolated": True}),
        ]
        for what, command, options in steps:
            seconds = step(root, what, command, **options)
            if what == "setup":
                keep_downloads(cache, debs)
            if seconds is None:
                return 1
            times[what] = seconds
        log(f"{args.suite}: " + ", ".join(f"{what} {seconds:.0f} s" for what, seconds in times.items()))
        return 0
    finally:
        keep_logs(root, Path(args.scratch) / f"logs-{args.suite}")
        root.remove()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
