"""The Linux packages installed and run in a fresh Debian root, as a user on that release meets them.

The .deb goes in with `apt-get install ./vortelin_<v>_<architecture>.deb`, which has to fetch its
dependencies and recommendations from the archive, as the root has none of them; each program is
started as its menu entry says, clicked, and must end with status 1 after starting its launch
file's command; then `dpkg -r` and `dpkg -P` must leave nothing of the package behind. The
.tar.gz is unpacked under a prefix in a root that gets only the X library the programs link
(not fontconfig), and run the same way. The programs run inside the root, as nobody, on an X server
of this machine. A root of another architecture (arm64) runs all its programs under qemu's
user-mode emulation, the packages' own included.
"""

import glob
import os
import shlex
import subprocess
import time
from pathlib import Path

from lib.debian_root import NOBODY, Root
from lib.program import TITLE, check_report_pixels
from lib.display import Display, Failure, Screen, log, wait_for

# apt's and dpkg's own records and caches: they change with every install, of any package.
STATE = {"proc", "dev", "sys", "run", "tmp", "var/tmp", "var/cache", "var/log", "var/lib/apt",
         "var/lib/dpkg"}
PREFIX = "/opt/vortelin"
# A dropped connection to the archive is tried again rather than failing the test. No
# translations of the package descriptions: nobody reads them here, and under emulation apt's
# update spent a third of its time on them (35 MB for Debian 13).
APT = ("apt-get", "-o", "Acquire::Retries=3", "-o", "Acquire::Languages=none")


def status(root, package):
    """dpkg's status of package in the root (ii, rc, ...), or None when dpkg knows nothing of it."""
    shown = root.run("dpkg-query", "-W", "-f=${db:Status-Abbrev}", package, check=False)
    return shown.stdout.strip() if shown.returncode == 0 else None


def installed_packages(root):
    listed = root.run("dpkg-query", "-W", "-f=${db:Status-Abbrev} ${Package}\n").stdout
    return {line.split()[1] for line in listed.splitlines() if line.startswith("ii")}


def owned_paths(root):
    """The paths the installed packages hold (a folder may be held by several)."""
    owned = set()
    for listing in glob.glob(root.host_path("/var/lib/dpkg/info/*.list")):
        with open(listing) as paths:
            owned.update(line.strip().lstrip("/") for line in paths)
    return owned


def start_and_click(root, program, cwd, launch_file, scratch, fault, what, report_first=False):
    """Starts program in cwd in the root, clicks its splash and expects status 1 and the launch
    file's command run: it leaves a file in the root. With report_first the launch file is
    missing at the first click, whose error report must be drawn, and go on Escape."""
    marker = f"/tmp/launched-{os.path.basename(program[0])}"
    launch_path = root.host_path(f"{cwd}/{launch_file}")

    def write_launch_file():
        with open(launch_path, "w") as launch:
            launch.write(f"touch {marker}\nnot read\n")

    if report_first:
        if os.path.lexists(launch_path):
            os.remove(launch_path)
    else:
        write_launch_file()
    work = Path(scratch) / f"display-{os.path.basename(program[0])}"
    work.mkdir(exist_ok=True)
    display = Display(work, Screen(), nested_heads=False)
    errors_path = work / "stderr.txt"
    with open(errors_path, "w") as errors:
        process = root.start(program, errors, user=NOBODY, cwd=cwd,
                             env={"DISPLAY": display.env["DISPLAY"]})
    windows = lambda: display.windows(f"^{TITLE}$")  # noqa: E731  the report has the same name
    try:
        splash = wait_for("the splash", lambda: process.poll() is not None or windows())
        if process.poll() is not None:
            told = errors_path.read_text().strip()
            return fault(f"{what}: {program[0]} ended with status {process.returncode} before its "
                         f"window showed: {told or 'nothing on standard error'}")
        if report_first:
            display.click(*splash[0].centre())
            report = wait_for("the error report", lambda: process.poll() is not None or
                              [window for window in windows() if window.id != splash[0].id])
            if process.poll() is not None:
                return fault(f"{what}: {program[0]} ended with status {process.returncode} at a click "
                             f"without {launch_file}: {errors_path.read_text().strip()}")
            check_report_pixels(display, report[0])
            display.key("Escape")
            wait_for("the error report to go", lambda: len(windows()) == 1, timeout=10)
            log(f"{what}: {program[0]} reported the missing {launch_file}")
            write_launch_file()
        display.click(*splash[0].centre())
        ended = process.wait(timeout=10)
    except (Failure, subprocess.TimeoutExpired) as failure:
        return fault(f"{what}: {program[0]}: {failure} (status {process.poll()})")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        display.close()
    if ended != 1:
        fault(f"{what}: {program[0]} ended with status {ended} after the click, not 1")
    if not wait_for_file(root.host_path(marker)):
        fault(f"{what}: the click on {program[0]} did not start the first line of {cwd}/{launch_file}")
    else:
        log(f"{what}: {program[0]} started its command and ended with {ended}")


def wait_for_file(path, seconds=5):
    deadline = time.monotonic() + seconds
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def desktop_entry(path):
    with open(path, encoding="utf-8") as entry:
        return dict(line.rstrip("\n").split("=", 1) for line in entry if "=" in line and line[0] != "#")


def recommends(root):
    """apt's options for the package's recommendations: installed, as a user gets them, but not
    in a root of another architecture. There every maintainer script runs under emulation: with
    the 140 packages the recommendations bring (ca-certificates rehashing its certificates alone
    took 71 s), the install took 330 s in Debian 13, without them 29 s. What the arm64 .deb has
    to show is that its own Depends resolve and its programs run; its Recommends line is the
    x86-64 .deb's, whose root tests install them."""
    return ["--no-install-recommends"] if root.emulated else []


def check_deb(suite, architecture, deb, deliverables, launch_dir, scratch, fault):
    """apt-get install, both programs run from their menu entries, dpkg -r and -P; then the
    same once more with the dependencies in place, where the whole root must come back as it was."""
    what = f"Debian {suite} {architecture}"
    root = Root(suite, architecture, os.path.join(scratch, f"root-{suite}"), log)
    root.run(*APT, "update", "-q")
    before = root.files(STATE)
    inside = f"/tmp/{os.path.basename(deb)}"
    with open(deb, "rb") as source, open(root.host_path(inside), "wb") as copy:
        copy.write(source.read())
    os.chmod(root.host_path(inside), 0o644)
    packages_before = installed_packages(root)
    log(f"{what}: apt-get install ./{os.path.basename(deb)}")
    installed = root.run(*APT, "install", "-y", "-q", *recommends(root), inside, check=False)
    if installed.returncode or status(root, "vortelin") != "ii":
        told = [line for line in (installed.stdout + installed.stderr).splitlines()
                if "vortelin" in line or line.startswith("E:")]
        return fault(f"{what}: apt-get install ./{os.path.basename(deb)} ended with "
                     f"{installed.returncode}, dpkg's status {status(root, 'vortelin') or 'unknown'}:"
                     "\n  " + "\n  ".join(told))
    log(f"{what}: apt brought {len(installed_packages(root) - packages_before) - 1} packages with it")
    run_from_entries(root, deliverables, launch_dir, scratch, fault, what)
    remove_and_purge(root, deliverables, launch_dir, fault, what)

    # Everything the package holds, and anything named after it, is gone again.
    listed = [line.split()[-1][2:].rstrip("/") for line in
              subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True,
                             check=True).stdout.splitlines()]
    owned = owned_paths(root)
    left = [path for path in listed if path and path not in before and path not in owned
            and os.path.lexists(root.host_path(path))]
    names = ["vortelin", *(name for pair in deliverables for name in pair)]
    left += [path for path in root.files({"proc", "dev", "sys", "tmp"})
             if any(name in os.path.basename(path) for name in names) and path not in left]
    if left:
        fault(f"{what}: after dpkg -P these are left:\n  " + "\n  ".join(sorted(left)))

    # Installed again over the dependencies it brought, used, removed and purged: the root's file
    # list is what it was before, apt's and dpkg's records and caches aside.
    before = root.files(STATE)
    root.run("dpkg", "-i", inside)
    for program, launch_file in deliverables:
        with open(root.host_path(f"{launch_dir}/{launch_file}"), "w") as launch:
            launch.write("true\n")
    remove_and_purge(root, deliverables, launch_dir, fault, what + ", installed again with dpkg -i")
    after = root.files(STATE)
    if before != after:
        fault(f"{what}: dpkg -i, -r and -P changed the root's files:\n  "
              + "\n  ".join([f"new {path}" for path in sorted(after - before)] +
                             [f"gone {path}" for path in sorted(before - after)]))
    root.remove()


def run_from_entries(root, deliverables, launch_dir, scratch, fault, what):
    """Each program started as its menu entry says, in the entry's folder."""
    for program, launch_file in deliverables:
        keys = desktop_entry(root.host_path(f"/usr/share/applications/{program}.desktop"))
        if keys.get("Path") != launch_dir:
            fault(f"{what}: {program}.desktop's Path is {keys.get('Path')!r}, not {launch_dir}")
        start_and_click(root, shlex.split(keys["Exec"]), keys.get("Path", launch_dir), launch_file,
                        scratch, fault, what)


def remove_and_purge(root, deliverables, launch_dir, fault, what):
    """dpkg -r takes the programs and keeps the launch files; dpkg -P takes those too, edited or not."""
    root.run("dpkg", "-r", "vortelin")
    if status(root, "vortelin") != "rc":
        fault(f"{what}: after dpkg -r, dpkg's status is {status(root, 'vortelin')!r}, not 'rc'")
    for program, launch_file in deliverables:
        if os.path.lexists(root.host_path(f"/usr/bin/{program}")):
            fault(f"{what}: /usr/bin/{program} is left after dpkg -r")
        if not os.path.exists(root.host_path(f"{launch_dir}/{launch_file}")):
            fault(f"{what}: dpkg -r removed {launch_dir}/{launch_file}, which only -P removes")
    root.run("dpkg", "-P", "vortelin")
    if status(root, "vortelin") is not None:
        fault(f"{what}: after dpkg -P, dpkg still knows vortelin as {status(root, 'vortelin')!r}")


def check_tarball(suite, architecture, tgz, deliverables, scratch, fault):
    what = f"Debian {suite} {architecture}"
    root = Root(suite, architecture, os.path.join(scratch, f"root-{suite}"), log)
    root.run(*APT, "update", "-q")
    root.run(*APT, "install", "-y", "-q", "--no-install-recommends", "libxcb1")
    if status(root, "libfontconfig1") is not None:
        fault(f"{what}: libfontconfig1 is installed, so the run does not show the programs go without it")
    inside = f"/tmp/{os.path.basename(tgz)}"
    with open(tgz, "rb") as source, open(root.host_path(inside), "wb") as copy:
        copy.write(source.read())
    root.run("mkdir", "-p", PREFIX, "/srv/splash")
    root.run("tar", "xzf", inside, "--strip-components=1", "-C", PREFIX)
    # Without fontconfig the error report is set in the X server's own font.
    for index, (program, launch_file) in enumerate(deliverables):
        start_and_click(root, [f"{PREFIX}/bin/{program}"], "/srv/splash", launch_file, scratch, fault,
                        f"{what}, the .tar.gz under {PREFIX}", report_first=index == 0)
    root.remove()
