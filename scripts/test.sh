#!/usr/bin/env bash
# Builds every target and runs every test: linux natively (and once more with the sanitizers,
# linux-asan), the shipped Linux programs (linux-dist, against Debian 11's C library: unit tests,
# the black-box cases and its packages), win64 under 64-bit Wine, win32 under 32-bit Wine (run
# natively where the kernel runs 32-bit programs, else under qemu's emulation of them: the same
# tests either way), linux-arm64 under qemu-user, the packages of each build; then the native
# build's rows under real desktops (linux-desktop), the linux build and its tests in a fresh
# Debian 13 root, the Windows builds there (from 4 cores up), and the reproducibility check for
# linux-dist, linux-arm64 and win32. Ends with one table: each preset's tests run, passed, failed
# and skipped, and why each was skipped.
#
#   bash scripts/test.sh                 all of it
#   bash scripts/test.sh --emulate-i386  the win32 tests under qemu's i386 emulation even where
#                                        the kernel runs 32-bit programs itself (registered for
#                                        this run, removed after it)
#   bash scripts/test.sh --win32-static  the win32 build with its static checks only, where no
#                                        32-bit Wine can run (without it, that is a failure)
set -euo pipefail
cd "$(dirname "$0")/.."
force_emulation=no
win32_static=no
for option in "$@"; do
  case $option in
    --emulate-i386) force_emulation=yes ;;
    --win32-static) win32_static=yes ;;
    *) echo "usage: test.sh [--emulate-i386] [--win32-static]" >&2; exit 2 ;;
  esac
done
bash scripts/setup.sh
# Every tool the tests run is installed now: a case that finds one missing fails.
export VORTELIN_TOOLS_REQUIRED=1

# win32's tests run under the 32-bit Wine natively where the kernel runs 32-bit programs, else
# (or when asked) under qemu's i386 emulation, which setup.sh registers where it is needed.
wine=tests/blackbox/wine.py
run_win32=ON
emulated=OFF
if [ "$win32_static" = yes ]; then
  echo "== win32: its static checks only, as asked"
  run_win32=OFF
elif [ "$force_emulation" = yes ] || ! why=$(python3 "$wine" check-i386); then
  if [ "$force_emulation" = yes ] && ! python3 "$wine" check-i386-emulation >/dev/null; then
    bash scripts/i386-emulation.sh on
    trap 'bash scripts/i386-emulation.sh off' EXIT
    why="asked for"
  fi
  if ! emulator=$(python3 "$wine" check-i386-emulation); then
    echo "== win32 cannot be tested: ${why:-asked for}, and $emulator (test.sh --win32-static runs its static checks only)" >&2
    exit 1
  fi
  echo "== win32: ${why:-asked for}, so its tests run under $emulator"
  emulated=ON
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
end_servers() { for build in "${windows[@]}"; do server "$build" -k; done; }
if [ "$emulated" = ON ] && [ "$force_emulation" = yes ]; then
  trap 'end_servers; bash scripts/i386-emulation.sh off' EXIT
else
  trap end_servers EXIT
fi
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
# That the 32-bit Wine runs at all, proved by a 32-bit program's status, before any test of it.
if [ "$run_win32" = ON ] && ! why=$(python3 "$wine" --prefix build/win32/wineprefix check-windows-i386); then
  echo "== win32 cannot be tested: $why" >&2
  exit 1
fi

status=0
results=()
# Each preset's results as JUnit, for the closing table.
junit() { echo "$PWD/build/results/$1.xml"; }
mkdir -p build/results
rm -f build/results/*.xml
for preset in win32 win64 linux linux-dist linux-asan; do
  [ "$preset" = win32 ] && [ "$run_win32" = OFF ] && continue
  echo "== test $preset"
  started=$SECONDS
  ctest --preset "$preset" -j "$jobs" --timeout 300 --output-junit "$(junit "$preset")" || status=1
  times+=("$preset $((SECONDS - started)) s")
  results+=("$preset=$(junit "$preset")")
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
  ctest --preset linux-arm64 -j "$jobs" --timeout 1800 --output-junit "$(junit linux-arm64)" || status=1
  results+=("linux-arm64=$(junit linux-arm64)")
  times+=("linux-arm64 build and tests $((SECONDS - started)) s")
else
  echo "== linux-arm64: skipped, as this kernel has no binfmt_misc entry for qemu's aarch64 emulator"
  reproducible=(linux-dist win32)
fi

# The black-box rows under real desktops (label desktop), after the rest: each starts a window
# manager or a Wayland compositor of its own (tests/blackbox/desktop_rows.py, tests/lib/desktop_sessions.py).
echo "== test linux-desktop"
started=$SECONDS
ctest --preset linux-desktop -j "$jobs" --timeout 300 --output-junit "$(junit linux-desktop)" || status=1
results+=("linux-desktop=$(junit linux-desktop)")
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

# The Windows builds on a maker's machine with the newest Debian: the commit in a fresh Debian 13
# root set up by `setup.sh windows` (set up once per machine and package list, then copied),
# win64 built and all its tests run under that Debian's Wine, win32 built with its static checks
# (tests/maker/windows_in_root.py). On fewer than 4 cores it is left out, said in one line: the
# test command would not end within the hour there.
windows_maker=0
if [ "$jobs" -lt 4 ]; then
  echo "== the Windows builds in a fresh Debian 13 root: left out on $jobs cores, as the test command would take more than an hour with them (they run from 4 cores up)"
  windows_maker=left-out
else
  echo "== test the Windows builds in a fresh Debian 13 root (the commit $(git rev-parse --short HEAD); changes not committed are not in it)"
  started=$SECONDS
  python3 tests/maker/windows_in_root.py trixie --jobs "$jobs" || windows_maker=$?
  [ "$windows_maker" = 0 ] || [ "$windows_maker" = 77 ] || status=1
  times+=("Windows in Debian 13 $((SECONDS - started)) s")
fi

echo "== test times: $(printf '%s; ' "${times[@]}")"

# Two more builds of this commit, for the deliverable and for the shipped Linux programs,
# compared byte for byte. On fewer than 4 cores the deliverable's only: each preset costs two
# builds, and the test command is to end within the hour there.
if [ "$jobs" -lt 4 ]; then
  echo "== reproducible builds: win32's only on $jobs cores (all of ${reproducible[*]} from 4 cores up)"
  reproducible=(win32)
else
  echo "== reproducible builds"
fi
bash scripts/check-reproducible.sh "${reproducible[@]}" || status=1

echo "== results"
python3 scripts/test-summary.py "${results[@]}"
[ "$maker" = 0 ] || echo "linux in Debian 13: $([ "$maker" = 77 ] && echo skipped || echo failed)"
case $windows_maker in
  0 | left-out) ;;
  77) echo "Windows builds in Debian 13: skipped" ;;
  *) echo "Windows builds in Debian 13: failed" ;;
esac
exit $status
