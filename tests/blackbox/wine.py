#!/usr/bin/env python3
"""Wine for the Windows builds' tests: where its programs are, and the prefixes they run in.

Each Windows build tree has one prefix of its own, <build>/wineprefix. Everything that runs a
Windows program of that build uses it: the unit tests (this script is CTest's cross-compiling
emulator), the black-box cases, and the test command's long-lived wine server.

  wine.py --prefix P [--i386] run PROGRAM [ARGS...]   runs a Windows program in P (made on first use;
                                                      --i386: the build's programs are 32-bit)
  wine.py --prefix P [--i386] ensure                  makes or repairs P
  wine.py --prefix P check-windows-i386               exit 0 when a 32-bit Windows program of P ran
                                                      under the 32-bit Wine and returned its status;
                                                      otherwise prints why, exit 1
  wine.py --prefix P server [ARGS...]                 runs P's wineserver: -p keeps it up, -k ends it
  wine.py check-i386                         exit 0 when this kernel runs 32-bit x86 programs
                                             itself; otherwise prints why, exit 1
  wine.py check-i386-emulation               exit 0 when 32-bit x86 programs run through an
                                             emulator registered in binfmt_misc, as Wine needs it
                                             (flags F and P), and prints which; otherwise prints
                                             why, exit 1
"""

import fcntl
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

QUIET = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
# The Mono and Gecko installers would be offered in every new prefix; nothing here needs them.
DLL_OVERRIDES = "mscoree,mshtml="


def program(name):
    """A Wine program (wine64, wineserver): from PATH, else where Debian puts it."""
    found = shutil.which(name)
    if found:
        return found
    debian = Path("/usr/lib/wine") / name
    if debian.exists():
        return str(debian)
    raise SystemExit(f"wine: no {name} on PATH nor in /usr/lib/wine; scripts/setup.sh installs Wine")


def major_version():
    """The first number of `wine64 --version` ("wine-10.0 (Debian 10.0~repack-6)" gives 10)."""
    line = subprocess.run([program("wine64"), "--version"], capture_output=True, text=True).stdout
    found = re.match(r"wine-(\d+)", line)
    if not found:
        raise SystemExit(f"wine: no version in {line!r}")
    return int(found.group(1))


# The guest address space qemu's i386 emulation gives the 32-bit Wine, where the kernel runs
# 64-bit code only (only qemu reads it; a kernel that runs i386 code itself never sees it).
# Wine's 32-bit side first reserves the whole space with MAP_FIXED_NOREPLACE, block by block;
# qemu's emulated mmap does not honour that flag, and hands back another free block instead of
# failing, found by a page-by-page search from the top of the guest space. Wine keeps every such
# block above its 2 GiB user-space limit. With qemu's default space of 4 GiB that sweep makes tens
# of thousands of searches (over a minute for every program start) and, its blocks being page-
# rather than 64 KiB-aligned, ends by taking the page Wine must map at 0x7ffe0000 for the user
# shared data: every 32-bit program then fails with "failed to map the shared user data". The
# Windows side of a 32-bit program that is not large-address-aware, as ours are not, lives below
# 2 GiB; Wine wants some memory above 0x80000000 only as proof of a 3G/1G split, and the 16 MiB
# its own preloader keeps there for the shared heap are enough. A start then takes seconds.
I386_GUEST_SPACE = "0x81000000"


def environment(prefix, base=None):
    env = dict(os.environ if base is None else base)
    env["WINEPREFIX"] = str(prefix)
    env.setdefault("WINEDEBUG", "-all")
    env.setdefault("WINEDLLOVERRIDES", DLL_OVERRIDES)
    env.setdefault("QEMU_RESERVED_VA", I386_GUEST_SPACE)
    return env


def ready(prefix, i386):
    # A prefix made before the 32-bit Wine was installed has an empty syswow64, and every 32-bit
    # program then fails to load kernel32.dll; wineboot -u fills it in.
    return (prefix / "system.reg").exists() and (
        not i386 or (prefix / "drive_c/windows/syswow64/kernel32.dll").exists())


def ensure(prefix, i386=False):
    """Makes the prefix, or updates one that lacks its 32-bit half; waits while another does it."""
    prefix = Path(prefix).resolve()
    if ready(prefix, i386):
        return prefix
    prefix.parent.mkdir(parents=True, exist_ok=True)
    with open(f"{prefix}.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not ready(prefix, i386):
            # Made without a display: wineboot shows no window, and no desktop gets bound to one.
            headless = environment(prefix, {k: v for k, v in os.environ.items() if k != "DISPLAY"})
            # A minute natively, a few under emulation on a busy machine.
            log = Path(f"{prefix}.wineboot.log")
            with open(log, "w") as output:
                subprocess.run([program("wine64"), "wineboot", "-u"], env=headless, timeout=1800,
                               stdin=subprocess.DEVNULL, stdout=output, stderr=output)
            try:  # the registry is on disk once the server has ended
                subprocess.run([program("wineserver"), "-w"], env=headless, timeout=120, **QUIET)
            except subprocess.TimeoutExpired:
                pass
            if not ready(prefix, i386):
                errors = [line for line in log.read_text(errors="replace").splitlines() if "err:" in line]
                raise SystemExit(f"wine: could not make the prefix {prefix}"
                                 + (f" ({errors[-1].strip()}; all in {log})" if errors else f" (see {log})"))
    return prefix


PE_I386 = 0x14C


def pe_machine(path):
    """The machine field of a PE file's header."""
    data = Path(path).read_bytes()[:4096]
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if data[header:header + 4] != b"PE\0\0":
        raise ValueError(f"{path} is not a PE file")
    return struct.unpack_from("<H", data, header + 4)[0]


def check_windows_i386(prefix):
    """Runs a 32-bit Windows program of the prefix (its own 32-bit cmd.exe) under the 32-bit Wine
    and checks the status it returns: that the 32-bit Wine, natively or emulated, really runs."""
    prefix = ensure(prefix, i386=True)
    cmd = prefix / "drive_c/windows/syswow64/cmd.exe"
    if pe_machine(cmd) != PE_I386:
        print(f"{cmd} is not a 32-bit x86 program")
        return 1
    try:
        status = subprocess.run([program("wine64"), "C:\\windows\\syswow64\\cmd.exe", "/c", "exit 42"],
                                env=environment(prefix), timeout=600, **QUIET).returncode
    except subprocess.TimeoutExpired:
        status = "no end within 10 minutes"
    if status != 42:
        print(f"a 32-bit Windows program under the 32-bit Wine did not return its status 42 (gave: {status})")
        return 1
    return 0


def session(shared, path, i386=False):
    """A prefix of its own at path that shares drive C with the shared prefix: it costs no copy
    of Windows, yet gets a wine server, and so a Windows desktop, of its own."""
    shared = ensure(shared, i386)
    path = Path(path)
    path.mkdir(parents=True)
    for entry in shared.iterdir():  # the registry and the prefix's version stamp
        if entry.is_file():
            shutil.copy2(entry, path / entry.name)
    (path / "dosdevices").mkdir()
    (path / "dosdevices" / "c:").symlink_to(shared / "drive_c")
    (path / "dosdevices" / "z:").symlink_to("/")
    return path


def compiled_locale(folder, name):
    """A folder for LOCPATH that holds the glibc locale name (such as cs_CZ.UTF-8), compiled
    from the locales package's sources on first use. Wine takes the ANSI code page from the
    locale's language and the Unix file names' encoding from its character set, and with a
    locale glibc does not have, the latter is ASCII: no file name beyond ASCII is found."""
    folder = Path(folder).resolve()
    language, charset = name.split(".")
    if (folder / name / "LC_CTYPE").exists():
        return folder
    folder.mkdir(parents=True, exist_ok=True)
    with open(f"{folder}.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not (folder / name / "LC_CTYPE").exists():
            made = subprocess.run(["localedef", "-i", language, "-f", charset, str(folder / name)],
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True)
            if not (folder / name / "LC_CTYPE").exists():
                raise SystemExit(f"wine: localedef could not make {name} ({made.stderr.strip()}); "
                                 "scripts/setup.sh installs the locales package")
    return folder


# The smallest i386 Linux program: one ELF header, one program header, and exit(42). The
# kernel's own loader reads no padding byte of the header's identification; an emulator's
# binfmt_misc entry (qemu's masks) wants them all zero, so a program with a padding byte set
# is run by the kernel itself or not at all.
def tiny_i386_program(native_only):
    base, code = 0x08048000, bytes.fromhex("b801000000" "bb2a000000" "cd80")
    size = 52 + 32 + len(code)

    identification = b"\x7fELF\x01\x01\x01" + bytes(8) + (b"\x01" if native_only else b"\x00")
    header = identification + struct.pack(
        "<HHIIIIIHHHHHH", 2, 3, 1, base + 84, 52, 0, 0, 52, 32, 1, 0, 0, 0)
    segment = struct.pack("<IIIIIIII", 1, 0, base, base, size, size, 5, 0x1000)
    return header, header + segment + code


def run_tiny_i386_program(native_only):
    """The tiny program's exit status, or why it could not start."""
    header, program = tiny_i386_program(native_only)
    with tempfile.TemporaryDirectory() as folder:
        exe = Path(folder) / "exit42"
        exe.write_bytes(program)
        exe.chmod(0o755)
        try:
            return header, subprocess.run([str(exe)], **QUIET).returncode
        except OSError as error:
            return header, error.strerror


def check_i386():
    _, status = run_tiny_i386_program(native_only=True)
    if status != 42:
        print(f"this kernel cannot run 32-bit x86 programs (a tiny i386 program gave: {status})")
        return 1
    return 0


BINFMT_MISC = Path("/proc/sys/fs/binfmt_misc")


def binfmt_entries():
    """The enabled binfmt_misc entries: name and fields (interpreter, flags, offset, magic, mask)."""
    try:
        names = [p for p in BINFMT_MISC.iterdir() if p.name not in ("register", "status")]
    except OSError:
        return []
    entries = []
    for path in names:
        try:
            lines = path.read_text().splitlines()
        except OSError:
            continue
        if lines[:1] == ["enabled"]:
            fields = (line.split(" ", 1) for line in lines[1:] if " " in line)  # "flags: FP"
            entries.append((path.name, {key.rstrip(":"): value for key, value in fields}))
    return entries


def matches(entry, header):
    if "magic" not in entry:
        return False
    magic = bytes.fromhex(entry["magic"])
    mask = bytes.fromhex(entry.get("mask", "ff" * len(magic)))
    start = int(entry.get("offset", "0"))
    part = header[start:start + len(magic)]
    return len(part) == len(magic) and all(b & m == c & m for b, c, m in zip(part, magic, mask))


def check_i386_emulation():
    header, status = run_tiny_i386_program(native_only=False)
    found = [(name, entry) for name, entry in binfmt_entries() if matches(entry, header)]
    if status != 42 or not found:
        print(f"no emulator runs 32-bit x86 programs here (a tiny i386 program gave: {status}; "
              f"binfmt_misc entries for it: {len(found)})")
        return 1
    name, entry = found[0]
    flags = entry.get("flags", "")
    # F: the emulator opened once, at the registration, so it is found from any root and mount
    # namespace; P: a program's argv[0] passed on as given. Wine's 32-bit loader under qemu
    # starts itself and its children only with both.
    if not {"F", "P"} <= set(flags):
        print(f"32-bit x86 programs run under {entry['interpreter']} (binfmt_misc {name}), but without "
              f"the flags F and P Wine needs (flags: {flags or 'none'})")
        return 1
    print(f"{entry['interpreter']} (binfmt_misc {name}, flags {flags})")
    return 0


def main(argv):
    if argv[:1] == ["check-i386"]:
        return check_i386()
    if argv[:1] == ["check-i386-emulation"]:
        return check_i386_emulation()
    if len(argv) < 3 or argv[0] != "--prefix":
        raise SystemExit(__doc__)
    prefix, rest = Path(argv[1]), argv[2:]
    i386 = rest[:1] == ["--i386"]
    command, rest = (rest[1:] if i386 else rest)[0], (rest[1:] if i386 else rest)[1:]
    if command == "ensure":
        ensure(prefix, i386)
        return 0
    if command == "check-windows-i386":
        return check_windows_i386(prefix)
    if command == "server":  # which takes only an absolute prefix
        os.execve(program("wineserver"), ["wineserver", *rest], environment(prefix.resolve()))
    if command == "run":
        env = environment(ensure(prefix, i386))
        os.execve(program("wine64"), ["wine64", *rest], env)
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
