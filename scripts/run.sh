#!/usr/bin/env bash
# Builds the Linux launcher and opens the splash on a demo folder whose vortelin.ini names a
# harmless command. On the user's display the splash waits for a click; with no display it runs
# under a private Xvfb, is clicked there once, and a screenshot is kept.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh linux
cmake --preset linux >/dev/null
cmake --build --preset linux --target vortelin-start sarvonik-start

program=${1:-vortelin-start}
ini=${program%-start}.ini
demo=$PWD/build/demo
mkdir -p "$demo"
printf '%s\r\n' "sh -c 'echo \"The splash started this command: \$0 \$1\" | tee launched.txt' demo 'it works'" > "$demo/$ini"
rm -f "$demo/launched.txt"
exe=$PWD/build/linux/splash/$program

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "run: opening the splash on $DISPLAY; click it once to launch, or close it."
  cd "$demo" && exec "$exe"
fi

echo "run: no display here; opening the splash under a private Xvfb instead."
number=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$number"' EXIT
# Xvfb writes its display number once it takes connections: the demo starts only then.
for _ in $(seq 300); do
  [ -s "$number" ] && break
  kill -0 $xvfb 2>/dev/null || break
  sleep 0.1
done
[ -s "$number" ] || { echo "run: Xvfb did not start (is the xvfb package installed?)" >&2; exit 1; }
export DISPLAY=:$(cat "$number")
xdpyinfo >/dev/null 2>&1 || { echo "run: Xvfb on $DISPLAY does not answer" >&2; exit 1; }
(cd "$demo" && exec "$exe") &
pid=$!
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^VORTELIN 2\.0$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "${window:-}" ] || { echo "run: the splash did not appear" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "run: the splash is up at $X,$Y, ${WIDTH}x${HEIGHT}, on the private display $DISPLAY."
import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$demo/splash.png"
echo "run: screenshot in $demo/splash.png; clicking it once."
xdotool mousemove --window "$window" 100 100 click 1
status=0
wait "$pid" || status=$?
echo "run: the launcher ended with status $status."
for _ in $(seq 50); do [ -s "$demo/launched.txt" ] && break; sleep 0.1; done
[ -s "$demo/launched.txt" ] && echo "run: launched.txt says: $(cat "$demo/launched.txt")"
