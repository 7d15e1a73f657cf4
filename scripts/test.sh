#!/usr/bin/env bash
# Builds all three targets and runs every test: linux natively (and once more with the sanitizers,
# linux-asan), win64 under 64-bit Wine, win32 under 32-bit Wine (or, where the kernel cannot run
# 32-bit programs, win32's static checks only, said so in one line), the packages of each build,
# and the reproducibility check for linux and win32. Ends with CTest's summary and each build's
# test time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

wine=tests/blackbox/wine.py
run_win32=ON
if ! why=$(python3 "$wine" check-i386); then
  echo "== win32: $why, so its tests are the static checks only"
  run_win32=OFF
fi

jobs=$(nproc)
for preset in linux linux-asan win64 win32; do
  echo "== build $preset"
  options=()
  [ "$preset" = win32 ] && options=("-DVORTELIN_RUN_UNDER_WINE=$run_win32")
  cmake --preset "$preset" "${options[@]}" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

# Each Windows build's prefix (in its build tree, as for ctest run by hand) is made here, and its
# wine server kept up for the unit tests: a cold start costs every test seconds. The black-box
# cases run in wine sessions of their own.
windows=(win64)
[ "$run_win32" = ON ] && windows+=(win32)
server() { python3 "$wine" --prefix "build/$1/wineprefix" server "${@:2}" </dev/null >/dev/null 2>&1 || true; }
trap 'for build in "${windows[@]}"; do server "$build" -k; done' EXIT
for build in "${windows[@]}"; do
  machine=()
  [ "$build" = win32 ] && machine=(--i386)
  python3 "$wine" --prefix "build/$build/wineprefix" "${machine[@]}" ensure
  server "$build" -p
done

status=0
times=()
for preset in win32 win64 linux linux-asan; do
  echo "== test $preset"
  started=$SECONDS
  ctest --preset "$preset" -j "$jobs" --timeout 300 || status=1
  times+=("$preset $((SECONDS - started)) s")
done
echo "== test times: $(printf '%s; ' "${times[@]}")"

# Two more builds of this commit, for the deliverable and for Linux, compared byte for byte.
echo "== reproducible builds"
bash scripts/check-reproducible.sh linux win32 || status=1
exit $status
