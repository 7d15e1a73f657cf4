#!/usr/bin/env python3
"""Makes the build's packages with CPack in a scratch folder and checks them as a user gets them.

  check_packages.py linux|windows --build <build dir> --scratch <dir> --version <x.y>
                    --deliverable <program>:<launch file> ... [--launch-dir /etc/vortelin]

Every package's file names. Linux: the .deb's metadata (version, computed dependencies, the
launch files as conffiles), lintian without errors; the .deb unpacked into a scratch root, its
desktop entries validated, icons of the size their folder says, man pages that format without
warnings, and each program started from its entry's Exec line in the entry's Path folder on a
private X server (the black-box harness's), clicked, and seen to start its launch file's command. The .tar.gz holds the same
tree. Every shipped Linux program: no private C library symbol, no glibc version newer than
--glibc-floor (when given), Debian's hardening (hardening-check), no upper bound on libc6 in the
.deb's Depends, and none of the lintian --pedantic tags named in LINTIAN_UNWANTED. Windows: the
ZIP's programs carry the version resource, the examples have CR LF lines.
With --in-root SUITE:deb|tgz, instead: that package installed and run in a fresh Debian root of
that suite (install_in_root.py); exits 77 where such a root cannot be made.
Prints every fault and exits 1 when there is one; exits 77 (skipped) when a tool the checks
run is not installed, naming it.
"""

import argparse
import gzip
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tarfile
import time
import zipfile
from pathlib import Path

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))  # the tests' shared package, lib
from lib import windows_executable as check_executable  # noqa: E402  the PE reader of the Windows checks
from lib import debian_root  # noqa: E402
import install_in_root as in_root  # noqa: E402
from lib.program import TITLE  # noqa: E402
from lib.display import Display, Failure, Screen, wait_for  # noqa: E402  the black-box harness's X server
# lintian --pedantic tags the package must not have: missing hardening, a desktop entry without
# search words, an override that matches nothing.
LINTIAN_UNWANTED = re.compile(r"^hardening-|^desktop-entry-lacks-keywords-entry$|^unused-override$|^mismatched-override$")
# The tools the Linux packages are made with (CPack's .deb needs file and dpkg-shlibdeps for its
# dependencies) and those the checks run, with their Debian packages; scripts/setup.sh linux
# installs them all.
PACKING_TOOLS = {"cpack": "cmake", "file": "file", "dpkg-shlibdeps": "dpkg-dev", "dpkg-deb": "dpkg"}
CHECKING_TOOLS = {"readelf": "binutils", "lintian": "lintian", "hardening-check": "devscripts",
                  "desktop-file-validate": "desktop-file-utils", "groff": "groff-base"}
faults = []


def fault(message):
    faults.append(message)
    print(f"FAULT: {message}")


class ToolFailed(Exception):
    """A tool the checks run ended with an error; the message holds what it said."""


def run(*command, **options):
    done = subprocess.run(command, capture_output=True, text=True, **options)
    if done.returncode:
        said = (done.stdout + done.stderr).strip() or "nothing on its output"
        raise ToolFailed(f"{' '.join(command)} ended with status {done.returncode}:\n{said}")
    return done.stdout


def missing_tools(tools):
    return [f"{tool} (Debian package {package})" for tool, package in tools.items() if not shutil.which(tool)]


def make_packages(build, scratch):
    out = os.path.join(scratch, "packages")
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(out)
    run("cpack", "-B", os.path.join(scratch, "cpack"), "-D", f"CPACK_OUTPUT_FILE_PREFIX={out}", cwd=build)
    return {name: os.path.join(out, name) for name in os.listdir(out)}


def expect_names(package, found, wanted):
    if set(found) != set(wanted):
        missing, extra = sorted(set(wanted) - set(found)), sorted(set(found) - set(wanted))
        fault(f"{package}: missing {missing}, unexpected {extra}")


def linux_files(deliverables, launch_dir):
    """The files the Linux packages carry, relative to the install prefix; and those in /etc."""
    files = ["share/doc/vortelin/README.md", "share/doc/vortelin/copyright",
             "share/doc/vortelin/changelog.gz", "share/doc/vortelin/examples/LAUNCH-FILE.txt"]
    files += [f"share/icons/hicolor/{size}x{size}/apps/vortelin.png" for size in (16, 32, 48)]
    for program, launch_file in deliverables:
        files += [f"bin/{program}", f"share/applications/{program}.desktop",
                  f"share/man/man1/{program}.1.gz", f"share/doc/vortelin/examples/{launch_file}"]
    etc = [f"{launch_dir}/{launch_file}".lstrip("/") for _, launch_file in deliverables]
    return files, etc


def desktop_entry(path):
    keys = {}
    with open(path, encoding="utf-8") as entry:
        for line in entry:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                keys[key] = value
    return keys


def png_size(path):
    with open(path, "rb") as png:
        head = png.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def start_from_entry(root, entry, launch_file, scratch):
    """Starts the program the way the desktop runs the entry, on a private X server of the
    black-box harness, clicks it, and checks that its launch file's first line was started."""
    keys = desktop_entry(entry)
    folder = root + keys.get("Path", "")
    marker = os.path.join(scratch, f"launched-{os.path.basename(entry)}")
    with open(os.path.join(folder, launch_file), "w") as launch:
        launch.write(f"touch {marker}\nnot read\n")
    work = Path(scratch) / f"display-{os.path.basename(entry)}"
    work.mkdir(exist_ok=True)
    display = Display(work, Screen(), nested_heads=False)
    environment = dict(display.env, PATH=f"{root}/usr/bin:{os.environ['PATH']}")
    program = subprocess.Popen(shlex.split(keys["Exec"]), cwd=folder, env=environment,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    try:
        splash = wait_for("the splash", lambda: program.poll() is None and display.windows(f"^{TITLE}$"))
        display.click(*splash[0].centre())
        status = program.wait(timeout=10)
    except (Failure, subprocess.TimeoutExpired) as failure:
        return fault(f"{entry}: {failure} (status {program.poll()})")
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        display.close()
    if status != 1:
        fault(f"{entry}: the program ended with status {status} after the click, not 1")
    for _ in range(50):
        if os.path.exists(marker):
            break
        time.sleep(0.1)
    else:
        fault(f"{entry}: the click did not start the first line of {launch_file}")


def check_linux(packages, args, scratch):
    version = args.version
    files, etc = linux_files(args.deliverable, args.launch_dir)
    deb_name, tgz_name = linux_package_names(args)
    deb, tgz = packages.get(deb_name), packages.get(tgz_name)
    expect_names("the packages", packages, [deb_name, tgz_name])
    if not deb or not tgz:
        return

    listed = [line.split()[-1] for line in run("dpkg-deb", "-c", deb).splitlines()]
    expect_names(deb, [name[2:] for name in listed if not name.endswith("/")],
                 [f"usr/{name}" for name in files] + etc)
    if run("dpkg-deb", "-f", deb, "Version").strip() != version:
        fault(f"{deb}: Version is not {version}")
    if run("dpkg-deb", "-f", deb, "Architecture").strip() != args.debian_architecture:
        fault(f"{deb}: Architecture is not {args.debian_architecture}")
    depends = run("dpkg-deb", "-f", deb, "Depends")
    for library in ("libc6", "libxcb1"):
        if library not in depends:
            fault(f"{deb}: Depends does not name {library}: {depends.strip()}")
    check_no_upper_bound(deb, depends, "libc6")
    # Loaded at run time, so no dependency of the ELF files.
    recommends = run("dpkg-deb", "-f", deb, "Recommends")
    for library in ("libfontconfig1", "libfreetype6"):
        if library not in recommends:
            fault(f"{deb}: Recommends does not name {library}, which the error report loads")
    conffiles = run("dpkg-deb", "-I", deb, "conffiles").split()
    if sorted(conffiles) != sorted("/" + name for name in etc):
        fault(f"{deb}: conffiles are {conffiles}, not the launch files")
    check_lintian(deb, args.without_fortify)

    root = os.path.join(scratch, "root")
    run("dpkg", "-x", deb, root)
    needed = set().union(*(glibc_versions(f"{root}/usr/bin/{program}") for program, _ in args.deliverable))
    check_libc6_floor(deb, depends, newest_glibc(needed))
    for program, launch_file in args.deliverable:
        entry = f"{root}/usr/share/applications/{program}.desktop"
        validation = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        if validation.returncode or validation.stdout.strip():
            fault(f"{entry}: desktop-file-validate: {validation.stdout.strip()}")
        keys = desktop_entry(entry)
        wanted = {"Name": TITLE, "Exec": program, "Path": args.launch_dir, "Icon": "vortelin",
                  "Type": "Application"}
        for key, value in wanted.items():
            if keys.get(key) != value:
                fault(f"{entry}: {key} is {keys.get(key)!r}, not {value!r}")
        if not keys.get("Categories"):
            fault(f"{entry}: no Categories")
        manual = f"{root}/usr/share/man/man1/{program}.1.gz"
        with open(manual, "rb") as packed:
            if struct.unpack_from("<I", packed.read(8), 4)[0] != 0:
                fault(f"{manual}: gzip header carries a time stamp")
        text = gzip.open(manual).read()
        formatted = subprocess.run(["groff", "-man", "-ww", "-z"], input=text, capture_output=True)
        if formatted.returncode or formatted.stderr:
            fault(f"{manual}: groff: {formatted.stderr.decode(errors='replace').strip()}")
        for section in (b"EXIT STATUS", launch_file.encode()):
            if section not in text:
                fault(f"{manual}: does not mention {section.decode()}")
        start_from_entry(root, entry, launch_file, scratch)
        check_binary(f"{root}/usr/bin/{program}", args.glibc_floor, args.without_fortify)
    for size in (16, 32, 48):
        icon = f"{root}/usr/share/icons/hicolor/{size}x{size}/apps/vortelin.png"
        if png_size(icon) != (size, size):
            fault(f"{icon}: a PNG of {png_size(icon)}, not {size} x {size}")

    with tarfile.open(tgz) as archive:
        top = tgz_name[:-len(".tar.gz")] + "/"
        names = [member.name for member in archive.getmembers() if member.isfile()]
        expect_names(tgz, [name[len(top):] if name.startswith(top) else name for name in names], files)
        for member in archive.getmembers():
            if member.isfile():
                packed = archive.extractfile(member).read()
                if member.name.startswith(top + "bin/"):
                    check_binary(extracted(scratch, member.name, packed), args.glibc_floor, args.without_fortify)
                name = "usr/" + member.name[len(top):]
                with open(os.path.join(root, name), "rb") as unpacked:
                    if unpacked.read() != packed:
                        fault(f"{tgz}: {member.name} differs from the .deb's {name}")


def linux_package_names(args):
    """The .deb's and the .tar.gz's file names, which name the programs' processor."""
    return (f"vortelin_{args.version}_{args.debian_architecture}.deb",
            f"vortelin-{args.version}-linux-{args.processor}.tar.gz")


def install_in_root(packages, args):
    suite, kind = args.in_root.split(":")
    deb_name, tgz_name = linux_package_names(args)
    if kind == "deb":
        in_root.check_deb(suite, args.debian_architecture, packages[deb_name], args.deliverable,
                          args.launch_dir, args.scratch, fault)
    else:
        in_root.check_tarball(suite, args.debian_architecture, packages[tgz_name], args.deliverable,
                              args.scratch, fault)


def check_no_upper_bound(deb, depends, package):
    """A bound from above ties the package to one release of the library: the next one cannot
    install it."""
    for relation in depends.split(","):
        for alternative in relation.split("|"):
            match = re.fullmatch(r"\s*(\S+)\s*(?:\(\s*([<>=]+)\s*([^)]*)\))?\s*", alternative)
            if match and match[1] == package and match[2] in ("<<", "<=", "=", "<"):
                fault(f"{deb}: Depends bounds {package} from above: {depends.strip()}")


def check_libc6_floor(deb, depends, newest):
    """The C library the .deb asks for is the oldest the programs run on: the newest symbol
    version they need. Computed from another system's files, it says that system's release."""
    match = re.search(r"(?:^|,)\s*libc6\s*\(>=\s*([0-9.]+)[^)]*\)", depends)
    if not match:
        return fault(f"{deb}: Depends names no oldest libc6: {depends.strip()}")
    if newest and match[1] != ".".join(map(str, newest)):
        fault(f"{deb}: Depends asks for libc6 {match[1]}, but the programs need GLIBC_"
              f"{'.'.join(map(str, newest))} at most: {depends.strip()}")


def check_lintian(deb, without_fortify):
    checked = subprocess.run(["lintian", "--pedantic", "--display-info", deb], capture_output=True, text=True)
    report = checked.stdout
    # It ends with 1 when it reports errors, and with 2 when it could not check the package.
    if checked.returncode not in (0, 1) or (checked.returncode and "E:" not in report):
        return fault(f"{deb}: lintian ended with status {checked.returncode}:\n  "
                     + "\n  ".join((report + checked.stderr).strip().splitlines()))
    errors = [line for line in report.splitlines() if line.startswith("E:")]
    if errors:
        fault(f"{deb}: lintian reports errors:\n  " + "\n  ".join(errors))
    unwanted = [line for line in report.splitlines()
                if re.match(r"^[EWIPX]: ", line) and len(line.split()) > 2
                and LINTIAN_UNWANTED.match(line.split()[2])
                and not (without_fortify and line.split()[2] == "hardening-no-fortify-functions")]
    if unwanted:
        fault(f"{deb}: lintian --pedantic:\n  " + "\n  ".join(unwanted))


def extracted(scratch, name, data):
    path = os.path.join(scratch, "tarball", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)
    os.chmod(path, 0o755)
    return path


def glibc_versions(binary):
    """The C library's symbol versions the program asks for: those of its dynamic symbols and
    those its version needs name, as the loader reads them."""
    listing = run("readelf", "--dyn-syms", "--version-info", "--wide", binary)
    return set(re.findall(r"\bGLIBC_([0-9][0-9.]*[0-9]|PRIVATE)\b", listing))


def newest_glibc(versions):
    """The newest numbered version of a set of GLIBC_ versions, as a tuple; None if none."""
    numbered = sorted(tuple(int(part) for part in v.split(".")) for v in versions if v != "PRIVATE")
    return numbered[-1] if numbered else None


def check_binary(binary, floor, without_fortify=False):
    versions = glibc_versions(binary)
    if not versions:
        fault(f"{binary}: no GLIBC_ symbol versions found in its dynamic symbols")
    if "PRIVATE" in versions:
        fault(f"{binary}: refers to the C library's private symbols (GLIBC_PRIVATE)")
    newest = newest_glibc(versions)
    if floor and newest and newest > tuple(int(part) for part in floor.split(".")):
        fault(f"{binary}: needs GLIBC_{'.'.join(map(str, newest))}, newer than the {floor} it is built to run on")
    print(f"{binary}: GLIBC_{'.'.join(map(str, newest or ()))} at most")
    # Control-flow protection is left out: it is no part of Debian 12's default flags, and the
    # C library's start files and static libraries the programs link carry none. So is branch
    # protection, an arm64 feature that Debian 13's hardening-check asks of every program (on
    # x86-64 it always says no); Debian 12's knows neither the check nor the option.
    options = ["--nocfprotection"] + (["--nofortify"] if without_fortify else [])
    if "--nobranchprotection" in subprocess.run(["hardening-check", "--help"], capture_output=True,
                                                text=True).stdout:
        options.append("--nobranchprotection")
    checked = subprocess.run(["hardening-check", *options, binary], capture_output=True, text=True)
    if checked.returncode:
        fault(f"{binary}: hardening-check {' '.join(options)} ended with status {checked.returncode}:\n"
              f"{(checked.stdout + checked.stderr).rstrip()}")


def check_windows(packages, args, scratch):
    machine = "win64" if args.machine == "x86-64" else "win32"
    name = f"vortelin-{args.version}-{machine}.zip"
    expect_names("the packages", packages, [name])
    if name not in packages:
        return
    top = name[:-len(".zip")] + "/"
    files = ["README.md", "LICENSE.txt", "examples/LAUNCH-FILE.txt"]
    for program, launch_file in args.deliverable:
        files += [f"bin/{program}.exe", f"examples/{launch_file}"]
    with zipfile.ZipFile(packages[name]) as archive:
        names = [entry for entry in archive.namelist() if not entry.endswith("/")]
        expect_names(name, [entry[len(top):] if entry.startswith(top) else entry for entry in names], files)
        for program, launch_file in args.deliverable:
            exe = archive.read(top + f"bin/{program}.exe")
            pe = check_executable.PeFile(exe)
            if check_executable.MACHINES[args.machine][0] != pe.machine:
                fault(f"{name}: {program}.exe is not built for {args.machine}")
            for problem in check_executable.check_version(pe.resources(), f"{program}.exe",
                                                          args.version, launch_file):
                fault(f"{name}: {program}.exe: {problem}")
            if not stripped(exe):
                fault(f"{name}: {program}.exe is not stripped")
            if pe.timestamp:
                fault(f"{name}: {program}.exe carries the time stamp {pe.timestamp} in its PE header")
            example = archive.read(top + f"examples/{launch_file}")
            if not example.endswith(b"\r\n") or example.count(b"\n") != example.count(b"\r\n"):
                fault(f"{name}: examples/{launch_file} does not end its lines with CR LF")
        rules = archive.read(top + "examples/LAUNCH-FILE.txt")
        if rules.count(b"\n") != rules.count(b"\r\n"):
            fault(f"{name}: LAUNCH-FILE.txt does not end its lines with CR LF")


def stripped(exe):
    """No symbols and no debug sections; long section names (/4 …) are read from the string table."""
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    count, _, table, symbols, optional_size = struct.unpack_from("<HIIIH", exe, pe + 6)
    strings = table + 18 * symbols
    for i in range(count):
        name = exe[pe + 24 + optional_size + 40 * i:][:8].rstrip(b"\0")
        if name.startswith(b"/") and table:
            at = strings + int(name[1:])
            name = exe[at:exe.index(b"\0", at)]
        if name.startswith(b".debug"):
            return False
    return symbols == 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("system", choices=["linux", "windows"])
    parser.add_argument("--build", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--deliverable", action="append", required=True,
                        type=lambda text: tuple(text.split(":", 1)))
    parser.add_argument("--launch-dir", default="/etc/vortelin")
    parser.add_argument("--without-fortify", action="store_true",
                        help="the build leaves out the checked C library functions (sanitized builds)")
    parser.add_argument("--glibc-floor", help="the newest glibc version a Linux program may need (x.y)")
    parser.add_argument("--machine", choices=["i386", "x86-64"])
    parser.add_argument("--debian-architecture", default="amd64", help="Linux: the .deb's architecture")
    parser.add_argument("--processor", default="x86_64", help="Linux: the processor the .tar.gz names")
    parser.add_argument("--in-root", metavar="SUITE:deb|tgz",
                        help="instead of the checks above, install that package in a fresh Debian root")
    args = parser.parse_args()
    if args.in_root:
        try:
            debian_root.check_can_make(args.in_root.split(":")[0], debian_root.archive_url(),
                                       args.debian_architecture)
        except debian_root.Unavailable as reason:
            print(f"skipped: {reason}")
            return 77
    if args.system == "linux":
        missing = missing_tools({**PACKING_TOOLS, **({} if args.in_root else CHECKING_TOOLS)})
        if missing:
            required = os.environ.get("VORTELIN_TOOLS_REQUIRED") == "1"  # the test command's
            print(f"{'' if required else 'skipped: '}the checks run {', '.join(missing)}, not installed here "
                  "(scripts/setup.sh linux installs them)")
            return 1 if required else 77
    try:
        packages = make_packages(args.build, args.scratch)
        print("packages:", ", ".join(sorted(packages)))
        if args.in_root:
            install_in_root(packages, args)
        elif args.system == "linux":
            check_linux(packages, args, args.scratch)
        else:
            check_windows(packages, args, args.scratch)
    except ToolFailed as failure:
        fault(str(failure))
    print(f"{len(faults)} fault(s)" if faults else "packages ok")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
