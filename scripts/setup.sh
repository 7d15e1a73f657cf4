#!/usr/bin/env bash
# Installs what the builds need on a Debian 12 machine, as root or as a sudo user.
#
#   bash scripts/setup.sh linux   the native Linux build and the demo (scripts/run.sh)
#   bash scripts/setup.sh dist    also the shipped Linux build and its packages (preset linux-dist)
#   bash scripts/setup.sh desktop the native Linux build and the desktops of its black-box rows
#                                 labelled desktop (window managers, Wayland compositors)
#   bash scripts/setup.sh arm64   also the arm64 Linux build (preset linux-arm64) and its tests under qemu
#   bash scripts/setup.sh windows the native Linux build and the two Windows builds, with the win64
#                                 build's tests under the 64-bit Wine (no 32-bit Wine)
#   bash scripts/setup.sh         everything: also the two Windows builds and all the tests
#
# What is already there is skipped, so running it again costs a few seconds. The Debian 11
# build root and the mingw libraries go to $VORTELIN_DEPS (default /opt/vortelin-deps, the same
# default as the toolchain files in cmake/).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
deps=${VORTELIN_DEPS:-/opt/vortelin-deps}
part=${1:-all}
case $part in
  linux | dist | desktop | arm64 | windows | all) ;;
  *) echo "usage: setup.sh [linux|dist|desktop|arm64|windows|all]" >&2; exit 2 ;;
esac

# The Linux build with its unit tests, its packages' icons, and the demo on a private Xvfb.
linux_packages=(
  cmake g++ make pkg-config ninja-build
  libjpeg62-turbo-dev libjpeg-turbo-progs libgtest-dev googletest
  libxcb1-dev libx11-dev libfontconfig-dev libfreetype-dev libxtst-dev libseccomp-dev
  icoutils dpkg-dev python3
  xvfb xdotool x11-utils imagemagick fonts-dejavu-core
)
# What the linux preset's tests run besides: xrandr and xrdb, the window manager and strace of the
# black-box cases, valgrind of the memcheck cases, and the package test's tools (file for CPack's
# .deb, lintian, hardening-check, desktop-file-validate, groff for the man pages).
linux_test_packages=(
  x11-xserver-utils openbox strace valgrind
  file lintian devscripts desktop-file-utils groff-base
)
linux_packages+=("${linux_test_packages[@]}")
# The shipped Linux build: the host's clang compiles against a Debian 11 root made by debootstrap.
dist_packages=(clang debootstrap)
# The arm64 build: the same clang with LLVM's linker (the host's ld links x86 only), and qemu's
# user-mode emulation, which runs the arm64 programs here and debootstrap's second stage.
# LLVM's strip for the packages' aarch64 programs (package llvm).
arm64_packages=(lld llvm qemu-user-static binfmt-support)
# The two Windows builds and every test. The mingw-w64 compilers of both thread models:
# cmake/mingw.cmake takes the one whose runtime keeps to Windows XP's API, which depends on
# the release's GCC.
test_packages=(
  g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64
  nasm
  wine64 xserver-xephyr
  qemu-user-static binfmt-support
  fontconfig
  fonts-ebgaramond fonts-lato
  fakeroot
)
packages=("${linux_packages[@]}")
case $part in dist | arm64 | all) packages+=("${dist_packages[@]}") ;; esac
case $part in arm64 | all) packages+=("${arm64_packages[@]}") ;; esac
case $part in windows | all) packages+=("${test_packages[@]}") ;; esac
# The Windows builds' launch-line cases: Wine in a Czech locale (Windows-1250 as the ANSI code
# page), which the harness compiles with localedef from this package's sources.
windows_locale_packages=(locales)
case $part in windows | all) packages+=("${windows_locale_packages[@]}") ;; esac

# The desktops of the black-box rows labelled desktop (tests/blackbox/desktop_rows.py, tests/lib/desktop_sessions.py): window
# managers for an Xvfb, Wayland compositors with their Xwayland, and what the rows drive them
# with (a D-Bus session, xhost for sway's Xwayland, setpriv to run sway as an unprivileged user,
# wayvnc for a pointer of sway's own that the harness clicks with).
desktop_packages=(
  openbox xfwm4 i3-wm mutter kwin-x11 icewm
  sway weston kwin-wayland xwayland wayvnc
  dbus x11-xserver-utils util-linux
)
case $part in desktop | all) packages+=("${desktop_packages[@]}") ;; esac

# Every step that writes outside the tree goes through here.
as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
apt_get() { as_root apt-get -o DPkg::Lock::Timeout=600 "$@"; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt_get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
[ "$part" = linux ] || [ "$part" = desktop ] && exit 0

# The logs stay in the tree, where the calling user may write.
logs=$here/build/setup-logs
mkdir -p "$logs"

# The root the shipped Linux programs are built against (cmake/linux-sysroot-bullseye.cmake):
# Debian 11's C library (glibc 2.31), GCC 10's C++ runtime and libgcc, and the headers and
# libraries the build and its tests link. Made again when the list changes.
sysroot_packages=(libc6-dev libstdc++-10-dev libxcb1-dev libx11-dev libfontconfig-dev libfreetype-dev
  libjpeg62-turbo-dev libgtest-dev libgmock-dev libseccomp-dev)
# The arm64 build's root (cmake/linux-sysroot-bullseye-arm64.cmake) has the same, and djpeg: its
# tests compare the pictures with libjpeg's own decode on the same processor.
arm64_sysroot_packages=("${sysroot_packages[@]}" libjpeg-turbo-progs)

#   make_sysroot <root folder> <record> <debootstrap option>... <package>...
make_sysroot() {
  local root=$1 record=$2
  shift 2
  local options=() names=() word
  for word in "$@"; do
    case $word in --*) options+=("$word") ;; *) names+=("$word") ;; esac
  done
  [ "$(cat "$root/.vortelin-packages" 2>/dev/null)" = "$record" ] && return 0
  local mirror
  # The archive this machine installs from; one of the two source files may be missing.
  mirror=$({ sed -n -E 's/^(URIs:[[:space:]]*|deb[[:space:]]+)(https?:[^[:space:]]*\/debian)\/?([[:space:]].*)?$/\2/p' \
             /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null || true; } | head -n 1)
  mirror=${mirror:-http://deb.debian.org/debian}
  echo "setup: making the Debian 11 build root $root from $mirror (debootstrap, a few minutes)"
  as_root rm -rf "$root.new"
  local list
  list=$(IFS=,; echo "${names[*]}")
  if ! as_root debootstrap --variant=minbase "${options[@]}" --include="$list" bullseye "$root.new" "$mirror" \
       >"$logs/${root##*/}.log" 2>&1; then
    echo "setup: debootstrap of bullseye failed:" >&2
    tail -n 20 "$logs/${root##*/}.log" >&2
    exit 1
  fi
  # Links to absolute paths (libm.so -> /lib/...) would take the linker out of the root, to the
  # host's newer libraries: each is made relative, inside the root.
  local link
  while IFS= read -r link; do
    as_root ln -sfn "$(realpath -s -m --relative-to="$(dirname "$link")" "$root.new$(readlink "$link")")" "$link"
  done < <(as_root find "$root.new" -type l -lname '/*')
  as_root find "$root.new/var/cache/apt/archives" -name '*.deb' -delete
  echo "$record" | as_root tee "$root.new/.vortelin-packages" >/dev/null
  as_root rm -rf "$root"
  as_root mv "$root.new" "$root"
}

# The arm64 root's programs (its second stage, djpeg) run under qemu, through the kernel's
# binfmt_misc entry that Debian's qemu-user-static ships for aarch64; on a fresh machine the
# entry, or binfmt_misc itself, may not be in the kernel yet.
register_aarch64() {
  [ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ] && return 0
  [ -e /proc/sys/fs/binfmt_misc/register ] ||
    as_root mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || true
  as_root update-binfmts --enable qemu-aarch64 || true
  if [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
    echo "setup: arm64 programs cannot be registered with qemu here (binfmt_misc), so no linux-arm64 build" >&2
    return 1
  fi
}

if [ "$part" = dist ] || [ "$part" = all ]; then
  make_sysroot "$deps/sysroot-bullseye" "bullseye ${sysroot_packages[*]}" "${sysroot_packages[@]}"
fi
[ "$part" = dist ] && exit 0
# Without the emulation the full setup goes on; the test command then says it skips linux-arm64.
if [ "$part" = windows ]; then
  :
elif register_aarch64; then
  make_sysroot "$deps/sysroot-bullseye-arm64" "bullseye arm64 ${arm64_sysroot_packages[*]}" --arch=arm64 \
    "${arm64_sysroot_packages[@]}"
elif [ "$part" = arm64 ]; then
  exit 1
fi
[ "$part" = arm64 ] && exit 0

# The 32-bit deliverable's tests run under Debian's 32-bit Wine, from the i386 architecture.
if [ "$part" = all ] && ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'ok installed'; then
  echo "setup: installing wine32:i386"
  dpkg --print-foreign-architectures | grep -qx i386 || as_root dpkg --add-architecture i386
  apt_get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends wine32:i386 >/dev/null
fi

# Where the kernel runs 64-bit code only, the 32-bit Wine, and with it the deliverable's tests,
# runs under qemu's i386 emulation, registered with the kernel here.
wine_py=$here/tests/blackbox/wine.py
if [ "$part" = all ] && ! python3 "$wine_py" check-i386 >/dev/null &&
   ! python3 "$wine_py" check-i386-emulation >/dev/null; then
  bash "$here/scripts/i386-emulation.sh" on || true
  if emulator=$(python3 "$wine_py" check-i386-emulation); then
    echo "setup: this kernel runs 64-bit code only; 32-bit x86 programs now run under $emulator"
  else
    echo "setup: 32-bit x86 programs could not be registered with qemu ($emulator)" >&2
  fi
fi

# The source package is fetched from the suite this machine runs.
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$suite" ] || { echo "setup: /etc/os-release names no VERSION_CODENAME" >&2; exit 1; }

# A source package of the suite, unpacked in a folder <name>-<upstream version> of work as
# dpkg-source would: the upstream tarball, Debian's tarball in it, then Debian's patches in order.
# Not by `apt-get source`: the archive may leave out a package's .dsc while serving its tarballs
# (trixie's index names libjpeg-turbo_2.1.5-4.dsc, which deb.debian.org answers with a 404), and
# apt-get then fetches nothing. Each tarball is checked against the index's SHA-256, as apt-get
# checks it; the index itself is signed.
#   fetch_source <source package> <work folder>
fetch_source() {
  local package=$1 work=$2 listing uri name size hash upstream="" debian="" log=$logs/apt-get-source.log
  if ! listing=$(apt-get source --print-uris -qq "$package" 2>"$log"); then
    echo "setup: the index names no source of $package (is a deb-src line for $suite reachable?):" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
  while read -r uri name size hash; do
    case $name in *.dsc) continue ;; *.orig.tar.*) upstream=$name ;; *.debian.tar.*) debian=$name ;; esac
    if ! as_root /usr/lib/apt/apt-helper -qq download-file "${uri//\'/}" "$work/$name" "$hash" >>"$log" 2>&1; then
      echo "setup: $name could not be fetched from ${uri//\'/}:" >&2
      tail -n 20 "$log" >&2
      exit 1
    fi
  done <<<"$listing"
  [ -n "$upstream" ] && [ -n "$debian" ] ||
    { echo "setup: $package is not a 3.0 (quilt) source package:" >&2; echo "$listing" >&2; exit 1; }
  local version=${upstream#"$package"_}
  local tree=$work/$package-${version%.orig.tar.*}
  as_root rm -rf "$tree" "$tree.new"
  as_root mkdir "$tree.new"
  as_root tar -xf "$work/$upstream" -C "$tree.new" --strip-components=1
  as_root tar -xf "$work/$debian" -C "$tree.new"
  local patch
  if [ -f "$tree.new/debian/patches/series" ]; then
    while read -r patch _; do
      case $patch in '' | '#'*) continue ;; esac
      as_root patch -s -d "$tree.new" -p1 -i "debian/patches/$patch" >>"$log" 2>&1 ||
        { echo "setup: Debian's patch $patch of $package does not apply:" >&2; tail -n 20 "$log" >&2; exit 1; }
    done <"$tree.new/debian/patches/series"
  fi
  as_root mv "$tree.new" "$tree"
  as_root rm -f "$work/$upstream" "$work/$debian"
}

# Debian's own source package of libjpeg-turbo, built static with its SIMD code for each mingw target.
build_libjpeg() {
  local triplet=$1 prefix=$deps/$1
  # Built for size: the executables carry it whole. A section per function, so that the linker
  # can drop what the program does not use, the encoder above all. On i686 also no unwind
  # tables, which would keep every function alive: libjpeg is C and leaves by a plain longjmp
  # there (x86_64's longjmp unwinds through the frames and needs them). No environment
  # variables read (the program reads none; JPEGMEM's parsing alone linked mingw's scanf), and
  # the C library's own printf rather than mingw's, which links 25 KB of formatting. No
  # arithmetic coding (the picture is Huffman-coded) and no forced inlining. The options are
  # kept beside the library, which is built again when they change.
  local flags="-ffunction-sections -fdata-sections -DNO_GETENV -D__USE_MINGW_ANSI_STDIO=0"
  [ "$triplet" = i686-w64-mingw32 ] && flags+=" -fno-asynchronous-unwind-tables -fno-unwind-tables"
  local options=("-DCMAKE_C_FLAGS=$flags" "-DCMAKE_C_FLAGS_RELEASE=-Os -DNDEBUG"
    -DWITH_ARITH_DEC=OFF -DWITH_ARITH_ENC=OFF -DFORCE_INLINE=OFF)
  # Decoder features the program cannot reach, switched off in the library's configuration
  # header: it decodes at full size (no scaled IDCTs) with the floating-point IDCT (neither
  # integer one), upsamples smoothly (never the merged way) and quantises in two passes (never
  # one). 65 KB of code with its SIMD variants; the linker cannot drop them by itself, as the
  # library picks its methods through tables of functions.
  local unused=(DCT_ISLOW_SUPPORTED DCT_IFAST_SUPPORTED IDCT_SCALING_SUPPORTED
    UPSAMPLE_MERGING_SUPPORTED QUANT_1PASS_SUPPORTED)
  local record="${options[*]} without ${unused[*]}, threads $mingw_threads"
  [ -f "$prefix/lib/libjpeg.a" ] && [ "$(cat "$prefix/lib/libjpeg.options" 2>/dev/null)" = "$record" ] &&
    return 0
  local work=$deps/src
  if ! ls -d "$work"/libjpeg-turbo-*/ >/dev/null 2>&1; then
    if ! grep -rqs '^deb-src\|^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
      printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' "Suites: $suite" \
        'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
        as_root tee /etc/apt/sources.list.d/vortelin-src.sources >/dev/null
      apt_get update -qq
    fi
    fetch_source libjpeg-turbo "$work"
  fi
  local src
  src=$(ls -d "$work"/libjpeg-turbo-*/ | head -n 1)
  echo "setup: building libjpeg-turbo for $triplet"
  local feature
  for feature in "${unused[@]}"; do
    as_root sed -i -E "s/^#define $feature\b/#undef  $feature/" "$src/jmorecfg.h"
    grep -q "^#undef  $feature\b" "$src/jmorecfg.h" ||
      { echo "setup: $src/jmorecfg.h has no switch $feature" >&2; exit 1; }
  done
  # From a clean tree: a cache left from other options would keep them.
  as_root rm -rf "$work/build-$triplet"
  as_root cmake -S "$src" -B "$work/build-$triplet" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-$triplet.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_JPEG8=OFF -DREQUIRE_SIMD=ON "${options[@]}" >"$logs/libjpeg-$triplet.log" 2>&1
  as_root cmake --build "$work/build-$triplet" --target jpeg-static >>"$logs/libjpeg-$triplet.log" 2>&1
  as_root mkdir -p "$prefix/lib" "$prefix/include"
  as_root cp "$work/build-$triplet/libjpeg.a" "$prefix/lib/"
  echo "$record" | as_root tee "$prefix/lib/libjpeg.options" >/dev/null
  as_root cp "$work/build-$triplet/jconfig.h" "$src/jerror.h" "$src/jmorecfg.h" "$src/jpeglib.h" "$prefix/include/"
}

# GoogleTest from Debian's sources, compiled with the mingw compilers, with a porting header of
# ours in place of its empty one (the win32 thread model lacks std::mutex; see the header). The
# thread model and the header are recorded beside the library, which is built again when they
# change.
build_gtest() {
  local triplet=$1 prefix=$deps/$1 port=$here/cmake/mingw-gtest-port.h
  local record
  record="threads $mingw_threads, port $(sha256sum <"$port" | cut -d' ' -f1)"
  [ -f "$prefix/lib/libgtest.a" ] && [ "$(cat "$prefix/lib/libgtest.options" 2>/dev/null)" = "$record" ] &&
    return 0
  echo "setup: building GoogleTest for $triplet"
  local src=$deps/src/googletest-$triplet
  as_root rm -rf "$src" "$deps/src/gtest-$triplet"
  as_root cp -r /usr/src/googletest "$src"
  as_root cp "$port" "$src/googletest/include/gtest/internal/custom/gtest-port.h"
  as_root cmake -S "$src" -B "$deps/src/gtest-$triplet" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-$triplet.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF \
    >"$logs/gtest-$triplet.log" 2>&1
  as_root cmake --build "$deps/src/gtest-$triplet" --target install >>"$logs/gtest-$triplet.log" 2>&1
  echo "$record" | as_root tee "$prefix/lib/libgtest.options" >/dev/null
}

# The thread model cmake/mingw.cmake takes (see there). The libraries record it, and are built
# again when it changes.
mingw_threads=win32
[ "$(i686-w64-mingw32-gcc-win32 -dumpversion | sed "s/[^0-9].*//")" -lt 13 ] || mingw_threads=posix

[ -d "$deps/src" ] || as_root mkdir -p "$deps/src"
for t in x86_64-w64-mingw32 i686-w64-mingw32; do
  build_libjpeg "$t"
  build_gtest "$t"
done
