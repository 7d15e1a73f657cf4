"""Fresh minimal Debian systems to install the packages in, as on a new user's machine.

Each suite's root is made once with debootstrap (--variant=minbase) from the Debian archive this
machine uses and kept under $VORTELIN_DEPS/roots/<suite>, or <suite>-<architecture> for a processor
other than this machine's, whose programs (apt, dpkg, the packages' own) then run under qemu's
user-mode emulation through the kernel's binfmt_misc entry; every run works on a copy of it. Commands
run in the copy by chroot, inside a mount namespace of their own: /proc, /sys, /dev, /dev/pts and
the X servers' socket folder are mounted there for the command and go away with it, however it ends,
so no mount of a test is ever left on the machine and removing a copy cannot reach through one.
"""

import fcntl
import glob
import os
import shutil
import subprocess
import time
import urllib.request

DEPS = os.environ.get("VORTELIN_DEPS", "/opt/vortelin-deps")
PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
NOBODY = "65534:65534"

# The mounts a command in the root gets; the socket folder of this machine's X servers only where
# one made it, and not for a command with X servers of its own.
MOUNT_AND_CHROOT = r"""
root=$1; x_sockets=$2; shift 2
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
if [ "$x_sockets" = shared ] && [ -d /tmp/.X11-unix ]; then
  mkdir -p "$root/tmp/.X11-unix"
  mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
fi
exec chroot "$@"
"""


class Unavailable(Exception):
    """The roots cannot be made or entered here; the message says why."""


def archive_url():
    """The Debian archive apt uses on this machine (not its security archive)."""
    lines = []
    for name in glob.glob("/etc/apt/sources.list.d/*.sources"):
        with open(name) as sources:
            lines += [line.split(":", 1)[1].split() for line in sources if line.startswith("URIs:")]
    if os.path.exists("/etc/apt/sources.list"):
        with open("/etc/apt/sources.list") as sources:
            lines += [line.split()[1:2] for line in sources if line.startswith("deb ")]
    for uris in lines:
        for uri in uris:
            if "security" not in uri:
                return uri.rstrip("/")
    return "http://deb.debian.org/debian"


# The Debian architectures other than this machine's that roots can be made for: the name of
# qemu's binfmt_misc entry that runs their programs.
EMULATED = {"arm64": "qemu-aarch64"}


def host_architecture():
    return subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                          check=True).stdout.strip()


def check_can_make(suite, url, architecture=None):
    architecture = architecture or host_architecture()
    if architecture != host_architecture():
        entry = f"/proc/sys/fs/binfmt_misc/{EMULATED.get(architecture, '?')}"
        if not os.path.exists(entry):
            raise Unavailable(f"{architecture} programs cannot run here: no {entry} "
                              "(scripts/setup.sh arm64 registers qemu's)")
    if os.geteuid() != 0:
        raise Unavailable("not root: making a Debian root and entering it need root")
    if not shutil.which("debootstrap"):
        raise Unavailable("debootstrap is not installed (scripts/setup.sh installs it)")
    try:
        urllib.request.urlopen(f"{url}/dists/{suite}/Release", timeout=20).close()
    except OSError as error:
        raise Unavailable(f"the archive {url} does not serve {suite}: {error}")
    if subprocess.run(["unshare", "--mount", "--propagation", "private", "mount", "-t", "tmpfs",
                       "none", "/mnt"], capture_output=True).returncode:
        raise Unavailable("mounts cannot be made in a mount namespace of its own here")


def mounts_under(path):
    """Mount points of this machine at or below path."""
    path = os.path.realpath(path)
    with open("/proc/self/mountinfo") as table:
        points = [line.split()[4].replace("\\040", " ") for line in table]
    return [point for point in points if point == path or point.startswith(path + "/")]


def remove_tree(path):
    mounted = mounts_under(path)
    if mounted:
        raise RuntimeError(f"{path} is not removed: {', '.join(mounted)} mounted there")
    shutil.rmtree(path, ignore_errors=True)


def kept_root(suite, architecture, url, log):
    """The root kept for suite and architecture, made by debootstrap on first use. A root is
    complete once it has its name: it is made under another and renamed. Concurrent runs wait
    for one another."""
    roots = os.path.join(DEPS, "roots")
    os.makedirs(roots, exist_ok=True)
    foreign = architecture != host_architecture()
    path = os.path.join(roots, f"{suite}-{architecture}" if foreign else suite)
    with open(path + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.isdir(path):
            return path
        partial = path + ".partial"
        remove_tree(partial)
        log(f"making a {suite} {architecture} root with debootstrap from {url} (once; kept in {path})")
        started = time.monotonic()
        with open(path + ".log", "w") as output:
            made = subprocess.run(["unshare", "--mount", "--propagation", "private",
                                   "debootstrap", "--variant=minbase", f"--arch={architecture}", suite,
                                   partial, url],
                                  stdout=output, stderr=subprocess.STDOUT)
        if made.returncode:
            with open(path + ".log") as output:
                tail = output.read().splitlines()[-10:]
            raise RuntimeError(f"debootstrap {suite} failed ({made.returncode}):\n  " + "\n  ".join(tail))
        # apt's lists and downloads go stale; every copy fetches its own lists.
        for leftover in glob.glob(f"{partial}/var/cache/apt/archives/*.deb"):
            os.remove(leftover)
        os.rename(partial, path)
        log(f"the {suite} {architecture} root made in {time.monotonic() - started:.0f} s")
        return path


class Root:
    """A fresh copy of a suite's kept root (or of kept, a root made from it), in folder; commands
    run in it by chroot."""

    def __init__(self, suite, architecture, folder, log, kept=None):
        kept = kept or kept_root(suite, architecture, archive_url(), log)
        self.suite, self.path = suite, folder
        # Its programs run under qemu's user-mode emulation.
        self.emulated = architecture != host_architecture()
        remove_tree(folder)
        started = time.monotonic()
        subprocess.run(["cp", "-a", "--reflink=auto", kept, folder], check=True)
        log(f"a fresh copy of {kept} in {folder} ({time.monotonic() - started:.0f} s)")
        shutil.copy("/etc/resolv.conf", os.path.join(folder, "etc/resolv.conf"))

    def host_path(self, inside):
        return os.path.join(self.path, inside.lstrip("/"))

    def command(self, command, user=None, cwd="/", env=None, isolated=False):
        """The host's command line that runs command in the root, in folder cwd there. An
        isolated command has its own network (no archive; its X servers' sockets, abstract ones
        included, are its own) and its own process numbers: whatever it leaves running is killed
        as it ends."""
        environment = {"PATH": PATH, "HOME": "/root" if user is None else "/nonexistent",
                       "DEBIAN_FRONTEND": "noninteractive", **(env or {})}
        userspec = [] if user is None else [f"--userspec={user}", f"--groups={user.split(':')[1]}"]
        namespaces = ["--net", "--pid", "--fork", "--kill-child"] if isolated else []
        return ["unshare", "--mount", "--propagation", "private", *namespaces, "sh", "-ec", MOUNT_AND_CHROOT,
                "sh", self.path, "own" if isolated else "shared", *userspec, self.path, "env", "-i",
                *[f"{key}={value}" for key, value in environment.items()],
                "sh", "-c", 'cd "$0" && exec "$@"', cwd, *command]

    def run(self, *command, check=True, **options):
        """Runs command in the root; its output, or RuntimeError with it when it fails."""
        done = subprocess.run(self.command(command, **options), capture_output=True, text=True)
        if check and done.returncode:
            raise RuntimeError(f"{' '.join(command)} in the {self.suite} root ended with "
                               f"{done.returncode}:\n{done.stdout}{done.stderr}".rstrip())
        return done

    def start(self, command, stderr, **options):
        """Starts command in the root; the process is the command itself, not a shell around it."""
        return subprocess.Popen(self.command(command, **options), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=stderr)

    def files(self, leave_out):
        """Every path in the root, the folders in leave_out (relative to it) not looked into."""
        found = set()
        for folder, folders, names in os.walk(self.path):
            inside = os.path.relpath(folder, self.path)
            inside = "" if inside == "." else inside + "/"
            folders[:] = [name for name in folders if inside + name not in leave_out]
            found.update(inside + name for name in folders + names)
        return found

    def remove(self):
        remove_tree(self.path)
