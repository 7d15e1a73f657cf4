# shellcheck shell=bash disable=SC2034  # sets splash and program_status for the tests
# Shared by the black-box tests of the splash programs: a private X server, the program started
# in a folder of its own, and ways to look at its windows. Sourced, not run.
#
# Every test calls start_display (with the X server's screen options) and start_program; the
# EXIT trap takes the program, the X server and the folder away again.

set -euo pipefail

readonly TITLE="VORTELIN 2.0"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/splash-test.XXXXXX")
mkdir "$work/run"
xvfb_pid=
program_pid=
program_status=

cleanup() {
    if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL${case_name:+ [$case_name]}: $*" >&2
    exit 1
}

# The X server, on a display number it picks itself. -noreset keeps RandR monitors made with
# xrandr --setmonitor when their client has gone.
start_display() {
    stop_display
    rm -f "$work/display"
    Xvfb -displayfd 3 -noreset -nolisten tcp "$@" 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        if grep -q . "$work/display" 2>/dev/null; then
            DISPLAY=":$(head -n 1 "$work/display")"
            export DISPLAY
            return 0
        fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$work/xvfb.log" >&2
    fail "Xvfb did not start"
}

stop_display() {
    stop_program
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    fi
}

# Starts the program in the test's folder and waits for its window.
start_program() {
    local exe=$1
    program_status=
    (cd "$work/run" && exec "$exe") >"$work/program.log" 2>&1 &
    program_pid=$!
    splash=$(wait_for_windows 1) || fail "no window appeared"
}

stop_program() {
    if [ -n "$program_pid" ]; then
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
        program_pid=
    fi
}

# Waits until the program has ended (up to 5 s) and sets program_status.
wait_for_exit() {
    for _ in $(seq 50); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$program_pid" 2>/dev/null && fail "the program did not end"
    program_status=0
    wait "$program_pid" || program_status=$?
    program_pid=
}

program_running() { [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; }

# The ids of the viewable windows named like the program, oldest first.
program_windows() {
    xdotool search --onlyvisible --name "^${TITLE}\$" 2>/dev/null | sort -n || true
}

# Waits (up to 5 s) until exactly count windows are up, and prints their ids.
wait_for_windows() {
    local count=$1 ids
    for _ in $(seq 50); do
        ids=$(program_windows)
        if [ "$(printf '%s' "$ids" | grep -c .)" -eq "$count" ]; then
            printf '%s\n' "$ids"
            return 0
        fi
        sleep 0.1
    done
    echo "expected $count window(s), have: $(printf '%s' "$ids" | tr '\n' ' ')" >&2
    return 1
}

# "x y width height" of the window, in root coordinates.
geometry() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}

# The value of one property as xprop prints it after the "=" (or ":" for a few).
property() {
    xprop -id "$1" "$2" | sed -e 's/^[^=:]*[=:] *//'
}

# Waits for the next left click and the X server to have handled our input.
settle() { sleep "${1:-0.3}"; }

click_at() {  # x y [button]
    xdotool mousemove "$1" "$2" click "${3:-1}"
}

# A screenshot of the window's own pixels, through its own colormap.
window_screenshot() {
    import -window "$1" "$2"
}

# Writes the launch file's first line: the recorder, which notes each start in the file "started".
write_launch_file() {
    printf '"%s" "%s" "two words" plain\r\nsecond line is never read\n' \
        "$here/record_args.sh" "$work/started" >"$work/run/$1"
}

# How many commands were started (each adds one line to "started"), after waiting a little.
started_count() {
    sleep "${1:-0.5}"
    if [ -f "$work/started" ]; then grep -c . "$work/started"; else echo 0; fi
}
