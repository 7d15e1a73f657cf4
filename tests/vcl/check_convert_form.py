#!/usr/bin/env python3
"""The build's form converter from outside, the way the build runs it:

  check_convert_form.py <convert_form>

A description in the text form becomes its binary form stream, which replaces the output path
itself (a link there to a regular file or to nothing is replaced, never written through); only
a regular file, a link to one, or nothing is replaced: a folder, device, FIFO or socket, or a link
to one of these, is refused with the reason and nothing written; malformed text, a name the stream cannot
hold, or a file that cannot be read ends the converter with status 1, a message naming the input
and the fault, and no output written. An output that cannot be written ends it with status 1 and
a message naming the output and the system's reason, and leaves the output path as it was, with
no file of the converter's left beside it. Prints every fault and exits 1 when there is one.

The full disk and the read-only folder are small file systems of the test's own, mounted in a
mount namespace of its own (as root, or as a user where user namespaces are allowed); where no
namespace can be made, those two cases are said to be left out.
"""

import errno
import os
import shutil
import socket
import stat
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
    ("input missing", None, ["cannot be opened", "No such file or directory"]),
]


OLD_STREAM = b"the stream of an earlier build"
PRIVATE_MOUNTS = "CHECK_CONVERT_FORM_PRIVATE_MOUNTS"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


mounted = []


def small_file_system(folder, size="64k"):
    os.mkdir(folder)
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755", "tmpfs", folder], check=True)
    mounted.append(folder)


def missing_folder(scratch):
    return os.path.join(scratch, "missing", "Unit1.bin")


def existing_folder(scratch):
    output = os.path.join(scratch, "Unit1.bin")
    os.mkdir(output)
    return output


class LeftOut(Exception):
    """A case this machine cannot set up, with the reason."""


def device(scratch):
    output = os.path.join(scratch, "null")
    try:
        os.mknod(output, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
    except PermissionError:
        raise LeftOut("a device node needs root")
    return output


def fifo(scratch):
    output = os.path.join(scratch, "Unit1.bin")
    os.mkfifo(output)
    return output


def unix_socket(scratch):
    output = os.path.join(scratch, "Unit1.bin")
    with socket.socket(socket.AF_UNIX) as listening:
        listening.bind(output)
    return output


def link_to_device(scratch):
    output = os.path.join(scratch, "Unit1.bin")
    os.symlink("/dev/null", output)
    return output


def link_to_folder(scratch):
    output = os.path.join(scratch, "Unit1.bin")
    os.mkdir(os.path.join(scratch, "folder"))
    os.symlink("folder", output)
    return output


def read_only_folder(scratch):
    folder = os.path.join(scratch, "read-only")
    small_file_system(folder)
    write(os.path.join(folder, "Unit1.bin"), OLD_STREAM)
    subprocess.run(["mount", "-o", "remount,ro", folder], check=True)
    return os.path.join(folder, "Unit1.bin")


def full_disk(scratch):
    folder = os.path.join(scratch, "full")
    small_file_system(folder)
    write(os.path.join(folder, "Unit1.bin"), OLD_STREAM)
    with open(os.path.join(folder, "filler"), "wb", buffering=0) as filler:
        try:
            while True:
                filler.write(b"\0" * 4096)
        except OSError as error:
            if error.errno != errno.ENOSPC:
                raise
    return os.path.join(folder, "Unit1.bin")


# (what, makes the output path in a scratch folder, words the message must hold, needs mounts)
UNWRITABLE = [
    ("output folder missing", missing_folder, ["cannot be written", "No such file or directory"], False),
    ("output is a folder", existing_folder, ["is a directory, not a regular file: not replaced"], False),
    ("output is a device", device, ["is a character device, not a regular file: not replaced"], False),
    ("output is a FIFO", fifo, ["is a FIFO, not a regular file"], False),
    ("output is a socket", unix_socket, ["is a socket, not a regular file"], False),
    ("output is a link to a device", link_to_device, ["is a link to a character device, not to a regular file"], False),
    ("output is a link to a folder", link_to_folder, ["is a link to a directory, not to a regular file"], False),
    ("output folder read-only", read_only_folder, ["cannot be written", "Read-only file system"], True),
    ("output disk full", full_disk, ["cannot be written", "No space left on device"], True),
]


def snapshot(folder):
    """Every name under a folder with its kind and contents: what "left as it was" compares."""
    seen = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs:
            seen[os.path.join(root, name)] = "folder"
        for name in files:
            path = os.path.join(root, name)
            mode = os.lstat(path).st_mode
            if stat.S_ISLNK(mode):
                seen[path] = os.readlink(path)
            elif stat.S_ISREG(mode):
                seen[path] = read(path)
            else:
                seen[path] = (stat.S_IFMT(mode), os.lstat(path).st_rdev)
    return seen


def check_good_text(converter, scratch, faults):
    source = os.path.join(scratch, "Unit1.dfm")
    write(source, GOOD.encode("latin-1"))
    # A fresh output, one replacing an earlier build's, one that is a link to a regular file and
    # one that is a link to nothing: the link is replaced by the stream, and what it pointed to
    # stays as it was.
    elsewhere = os.path.join(scratch, "elsewhere")
    write(elsewhere, OLD_STREAM)
    for what, earlier in (("fresh", None), ("over an earlier one", "file"), ("over a link", "link"),
                          ("over a link to nothing", "dangling")):
        output = os.path.join(scratch, "Unit1.bin")
        if earlier == "file":
            write(output, OLD_STREAM)
        elif earlier == "link":
            os.remove(output)
            os.symlink(elsewhere, output)
        elif earlier == "dangling":
            os.remove(output)
            os.symlink(os.path.join(scratch, "nothing"), output)
        run = subprocess.run([converter, source, output], capture_output=True, text=True)
        written = read(output) if os.path.exists(output) else b""
        if run.returncode != 0 or run.stderr or written != GOOD_STREAM or os.path.islink(output):
            faults.append(f"good text {what}: status {run.returncode}, message {run.stderr!r}, wrote {written!r}")
        if read(elsewhere) != OLD_STREAM:
            faults.append(f"good text {what}: wrote through the link")
        left = sorted(os.listdir(scratch))
        if left != ["Unit1.bin", "Unit1.dfm", "elsewhere"]:
            faults.append(f"good text {what}: the folder holds {left}")
    for name in ("Unit1.bin", "elsewhere"):
        os.remove(os.path.join(scratch, name))


def check_unwritable(converter, scratch, faults, can_mount):
    source = os.path.join(scratch, "Unit1.dfm")
    for what, make_output, words, needs_mounts in UNWRITABLE:
        if needs_mounts and not can_mount:
            print(f"left out: {what} (no mount namespace of the test's own can be made here)")
            continue
        case = tempfile.mkdtemp(dir=scratch)
        try:
            output = make_output(case)
        except LeftOut as reason:
            print(f"left out: {what} ({reason})")
            continue
        before = snapshot(case)
        run = subprocess.run([converter, source, output], capture_output=True, text=True)
        if run.returncode != 1:
            faults.append(f"{what}: status {run.returncode}, not 1")
        for word in [output] + words:
            if word not in run.stderr:
                faults.append(f"{what}: the message {run.stderr!r} does not say {word!r}")
        after = snapshot(case)
        if after != before:
            changed = sorted(set(before) ^ set(after) | {p for p in before if before[p] != after.get(p)})
            faults.append(f"{what}: the output's folder changed: {changed}")
        while mounted:
            subprocess.run(["umount", mounted.pop()], check=True)


def main():
    converter = os.path.abspath(sys.argv[1])
    can_mount = os.environ.get(PRIVATE_MOUNTS) == "1"
    if not can_mount and shutil.which("unshare"):
        # --map-root-user only where needed: root's own namespace keeps root's file ownership.
        namespace = ["unshare", "--mount"] if os.geteuid() == 0 else ["unshare", "--map-root-user", "--mount"]
        if subprocess.run([*namespace, "true"], capture_output=True).returncode == 0:
            env = dict(os.environ, **{PRIVATE_MOUNTS: "1"})
            return subprocess.run([*namespace, sys.executable, os.path.abspath(__file__), converter],
                                  env=env).returncode
    faults = []
    with tempfile.TemporaryDirectory() as scratch:
        check_good_text(converter, scratch, faults)
        check_unwritable(converter, scratch, faults, can_mount)
        source, output = os.path.join(scratch, "Unit1.dfm"), os.path.join(scratch, "Unit1.bin")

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
