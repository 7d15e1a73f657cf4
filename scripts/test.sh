#!/usr/bin/env bash
# Builds all three targets and runs every test: linux natively, win64 under wine64, win32's
# static checks (this machine cannot run 32-bit programs). Ends with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
for preset in linux win64 win32; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

# One wine server for all the Windows tests, started and warmed up once with its standard streams
# redirected: a cold start costs every test seconds, and inherited pipes can keep CTest waiting.
export WINEPREFIX=${WINEPREFIX:-$PWD/build/wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 || true
/usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
trap '/usr/lib/wine/wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT

status=0
for preset in win32 win64 linux; do
  echo "== test $preset"
  ctest --preset "$preset" -j "$jobs" --timeout 300 || status=1
done
exit $status
