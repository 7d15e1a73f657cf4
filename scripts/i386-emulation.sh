#!/usr/bin/env bash
# Registers qemu's i386 emulation with the kernel's binfmt_misc, or removes it again:
#
#   bash scripts/i386-emulation.sh on    every 32-bit x86 program runs under qemu-i386 from now on
#   bash scripts/i386-emulation.sh off   the entry made by "on" removed
#
# setup.sh turns it on where the kernel runs 64-bit code only; the test command turns it on for
# its run, and off after it, when asked to test the emulated path on a kernel that runs 32-bit
# programs itself (a binfmt_misc entry is tried before the kernel's own ELF loader).
#
# Debian's qemu-user-static registers no format for i386 on amd64 (its own processor family), so
# the entry is made through binfmt-support, the local administrator's way, with qemu's own magic
# and mask for i386 programs. The kernel opens the emulator once (F), so that it is found from any
# root, and passes a program's argv[0] on as given (P); Wine's 32-bit loader starts under qemu only
# with both. An interpreter named *-binfmt-P tells Debian's qemu that argv[0] comes that way.
set -euo pipefail
as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
interpreter=/usr/local/libexec/qemu-binfmt/i386-binfmt-P
case ${1:-} in
  on)
    [ -e /proc/sys/fs/binfmt_misc/register ] ||
      as_root mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || true
    as_root mkdir -p "${interpreter%/*}"
    as_root ln -sfn /usr/bin/qemu-i386-static "$interpreter"
    if update-binfmts --display qemu-i386 >/dev/null 2>&1; then  # known, but not in this kernel (a reboot)
      as_root update-binfmts --enable qemu-i386
    else
      as_root update-binfmts --install qemu-i386 "$interpreter" \
        --magic '\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00' \
        --mask '\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff' \
        --offset 0 --credentials no --fix-binary yes --preserve yes
    fi ;;
  off)
    if update-binfmts --display qemu-i386 2>/dev/null | grep -q "interpreter = $interpreter"; then
      as_root update-binfmts --remove qemu-i386 "$interpreter"
    fi ;;
  *) echo "usage: i386-emulation.sh on|off" >&2; exit 2 ;;
esac
