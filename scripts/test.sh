#!/usr/bin/env bash
# Builds all three targets and runs every test: linux natively (and once more with the sanitizers,
# linux-asan), the shipped Linux programs (linux-dist, against Debian 11's C library: unit tests,
# the black-box cases and its packages), win64 under 64-bit Wine, win32 under 32-bit Wine (where
# the kernel cannot run 32-bit programs, under qemu's emulation of them, or with only its static
# checks where there is none; one line says which), linux-arm64 under qemu-user, the packages of
# each build; then the native build's rows under real desktops (linux-desktop), the linux build
# and its tests in a fresh Debian 13 root, and the reproducibility check for linux-dist,
# linux-arm64 and win32. Ends with CTest's summary and each build's prefix and test times.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# win32's tests run under the 32-bit Wine natively where the kernel runs 32-bit programs; else its
# unit tests and the emulated set of cases under qemu's i386 emulation where setup.sh could
# register it (tests/CMakeLists.txt); else only its static checks. One line says which.
wine=tests/blackbox/wine.py
run_win32=ON
emulated=OFF
if ! why=$(python3 "$wine" check-i386); then
  if emulator=$(python3 "$wine" check-i386-emulation); then
    echo "== win32: $why, so its unit tests (each program once) and the cases labelled emulated run under $emulator"
    emulated=ON
  else
    echo "== win32: $why, and $emulator, so its tests are the static checks only"
    run_win32=OFF
  fi
fi

jobs=$(nproc)
for preset in linux linux-dist linux-asan win64 win32; do
  echo "== build $preset"
  options=()
  [ "$preset" = win32 ] && options=("-DVORTELIN_RUN_UNDER_WINE=$run_win32" "-DVORTELIN_WINE_EMULATED=$emulated")
  cmake --preset "$preset" "${options[@]}" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

# Each Windows build's prefix (in its build tree, as for ctest run by hand) is made here, and its
# wine server kept up for the unit tests: a cold start costs every test seconds. The black-box
# cases run in wine sessions of their own.
windows=(win64)
[ "$run_win32" = ON ] && windows+=(win32)
times=()
server() { python3 "$wine" --prefix "build/$1/wineprefix" server "${@:2}" </dev/null >/dev/null 2>&1 || true; }
trap 'for build in "${windows[@]}"; do server "$build" -k; done' EXIT
for build in "${windows[@]}"; do
  machine=()
  [ "$build" = win32 ] && machine=(--i386)
  started=$SECONDS
  python3 "$wine" --prefix "build/$build/wineprefix" "${machine[@]}" ensure
  server "$build" -p
  # The first program in a prefix starts its services (services.exe, winedevice, rpcss), which
  # stay up with the kept server and hold that program's output open: started by a test, they
  # would keep CTest waiting for the end of its output until the time limit. So they are started
  # here, by a program whose output goes nowhere.
  python3 "$wine" --prefix "build/$build/wineprefix" "${machine[@]}" run cmd /c exit </dev/null >/dev/null 2>&1 || true
  times+=("$build prefix $((SECONDS - started)) s")
done

status=0
for preset in win32 win64 linux linux-dist linux-asan; do
  selections=("")
  timeout=300
  # Under emulation the unit tests and the cases are timed apart, as the stage has a budget, and
  # a test program that runs all its cases in one start may take minutes.
  if [ "$preset" = win32 ] && [ "$emulated" = ON ]; then
    selections=("-LE blackbox" "-L emulated")
    timeout=1200
  fi
  for selection in "${selections[@]}"; do
    echo "== test $preset${selection:+ ($selection)}"
    started=$SECONDS
    # shellcheck disable=SC2086  # a label option and its value, or nothing
    ctest --preset "$preset" -j "$jobs" --timeout "$timeout" $selection || status=1
    times+=("$preset${selection:+ ($selection)} $((SECONDS - started)) s")
  done
done
# The arm64 build: cross-built against its own Debian 11 root, its unit tests, black-box cases
# and packages under qemu-user, the packages also in fresh arm64 Debian roots (tests/CMakeLists.txt).
# Where qemu's aarch64 emulator could not be registered (setup.sh said so), one line says it is skipped.
reproducible=(linux-dist linux-arm64 win32)
if [ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
  echo "== build and test linux-arm64 (under qemu-user)"
  started=$SECONDS
  cmake --preset linux-arm64 >/dev/null
  cmake --build --preset linux-arm64 -j "$jobs"
  ctest --preset linux-arm64 -j "$jobs" --timeout 1800 || status=1
  times+=("linux-arm64 build and tests $((SECONDS - started)) s")
else
  echo "== linux-arm64: skipped, as this kernel has no binfmt_misc entry for qemu's aarch64 emulator"
  reproducible=(linux-dist win32)
fi

# The black-box rows under real desktops (label desktop), after the rest: each starts a window
# manager or a Wayland compositor of its own (tests/blackbox/desktops.py).
echo "== test linux-desktop"
started=$SECONDS
ctest --preset linux-desktop -j "$jobs" --timeout 300 || status=1
times+=("linux-desktop $((SECONDS - started)) s")

# The README's hand build on a newcomer's machine with the newest Debian: this commit cloned into
# a fresh Debian 13 root, `setup.sh linux` run there, then the linux preset built and tested
# there (tests/maker/build_in_root.py), so that a newer compiler, valgrind or devscripts fails
# here first. It needs root; without it the script says so and the stage is skipped.
echo "== test linux in a fresh Debian 13 root (the commit $(git rev-parse --short HEAD); changes not committed are not in it)"
started=$SECONDS
maker=0
python3 tests/maker/build_in_root.py trixie --jobs "$jobs" || maker=$?
[ "$maker" = 0 ] || [ "$maker" = 77 ] || status=1
times+=("linux in Debian 13 $((SECONDS - started)) s")

echo "== test times: $(printf '%s; ' "${times[@]}")"

# Two more builds of this commit, for the deliverable and for the shipped Linux programs,
# compared byte for byte.
echo "== reproducible builds"
bash scripts/check-reproducible.sh "${reproducible[@]}" || status=1
exit $status
