#!/usr/bin/env bash
# Installs everything the three builds and their tests need on a Debian 12 machine.
# What is already there is skipped, so running it again costs a few seconds.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
deps=${VORTELIN_DEPS:-/opt/vortelin-deps}

packages=(
  cmake g++ make pkg-config ninja-build
  libjpeg62-turbo-dev libjpeg-turbo-progs
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxft-dev libfontconfig-dev
  libgtest-dev googletest
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32 binutils-mingw-w64
  nasm dpkg-dev
  wine64 xvfb xserver-xephyr xdotool x11-utils x11-xserver-utils imagemagick
  python3 fontconfig fonts-dejavu-core strace
  fonts-ebgaramond fonts-lato
)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Debian's own source package of libjpeg-turbo, built static with its SIMD code for each mingw target.
build_libjpeg() {
  local triplet=$1 prefix=$deps/$1
  [ -f "$prefix/lib/libjpeg.a" ] && return 0
  local work=$deps/src
  mkdir -p "$work"
  if ! ls -d "$work"/libjpeg-turbo-*/ >/dev/null 2>&1; then
    if ! grep -rqs '^deb-src\|^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
      printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm' \
        'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
        as_root tee /etc/apt/sources.list.d/vortelin-src.sources >/dev/null
      as_root apt-get update -qq
    fi
    (cd "$work" && apt-get source -qq libjpeg-turbo >/dev/null 2>&1)
  fi
  local src
  src=$(ls -d "$work"/libjpeg-turbo-*/ | head -n 1)
  echo "setup: building libjpeg-turbo for $triplet"
  cmake -S "$src" -B "$work/build-$triplet" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-$triplet.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_JPEG8=OFF -DREQUIRE_SIMD=ON >"$work/build-$triplet.log" 2>&1
  cmake --build "$work/build-$triplet" --target jpeg-static >>"$work/build-$triplet.log" 2>&1
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$work/build-$triplet/libjpeg.a" "$prefix/lib/"
  cp "$work/build-$triplet/jconfig.h" "$src/jerror.h" "$src/jmorecfg.h" "$src/jpeglib.h" "$prefix/include/"
}

# GoogleTest from Debian's sources, compiled with the posix-thread mingw compilers.
build_gtest() {
  local triplet=$1 prefix=$deps/$1
  [ -f "$prefix/lib/libgtest.a" ] && return 0
  echo "setup: building GoogleTest for $triplet"
  cmake -S /usr/src/googletest -B "$deps/src/gtest-$triplet" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-$triplet.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF \
    >"$deps/src/gtest-$triplet.log" 2>&1
  cmake --build "$deps/src/gtest-$triplet" --target install >>"$deps/src/gtest-$triplet.log" 2>&1
}

mkdir -p "$deps"
for t in x86_64-w64-mingw32 i686-w64-mingw32; do
  build_libjpeg "$t"
  build_gtest "$t"
done
