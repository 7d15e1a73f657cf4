#!/usr/bin/env bash
# Clicks and the close command: a left click starts the launch file's first line and ends the
# program with status 1; other buttons, the wheel, keys, and a press that is released outside
# start nothing; the close command ends it with status 0.
# Usage: click_test.sh <program> <launch file name> <close_window helper>
# shellcheck source=SCRIPTDIR/harness.sh
source "$(dirname "$0")/harness.sh"
exe=$1
launch_file=$2
close_window=$3

start_display -screen 0 1024x768x24
centre_x=512
centre_y=384

expect_launched_once() {
    wait_for_exit
    [ "$program_status" = 1 ] || fail "exit status $program_status, expected 1"
    [ "$(started_count 1)" = 1 ] || fail "started $(started_count 0) times"
    [ "$(cat "$work/started")" = "two words|plain|" ] || fail "started with: $(cat "$work/started")"
    [ -z "$(program_windows)" ] || fail "the window stayed"
}

case_name="left click"
rm -f "$work/started"
write_launch_file "$launch_file"
start_program "$exe"
click_at "$centre_x" "$centre_y"
expect_launched_once
echo "ok: $case_name"

case_name="double click"
rm -f "$work/started"
start_program "$exe"
xdotool mousemove "$centre_x" "$centre_y" click --repeat 2 --delay 40 1
expect_launched_once
echo "ok: $case_name"

case_name="corner click"
rm -f "$work/started"
start_program "$exe"
read -r x y w h < <(geometry "$splash")
click_at $((x + w - 1)) $((y + h - 1))
expect_launched_once
echo "ok: $case_name"

rm -f "$work/started"
start_program "$exe"
read -r x y w h < <(geometry "$splash")
# name | what the user does
while IFS='|' read -r name actions; do
    case_name=$name
    # shellcheck disable=SC2086
    xdotool $actions
    settle 0.3
    program_running || fail "the program ended"
    [ "$(program_windows)" = "$splash" ] || fail "the window went away"
    [ "$(started_count 0.2)" = 0 ] || fail "something was started"
    echo "ok: $case_name starts nothing"
done <<ACTIONS
right click|mousemove $centre_x $centre_y click 3
middle click|mousemove $centre_x $centre_y click 2
wheel|mousemove $centre_x $centre_y click 4 click 5 click 6 click 7
keys|mousemove $centre_x $centre_y key Return key space key Escape key a
release outside|mousemove $centre_x $centre_y mousedown 1 mousemove 10 10 mouseup 1
release just outside|mousemove $centre_x $centre_y mousedown 1 mousemove $((x + w)) $centre_y mouseup 1
press outside|mousemove 10 10 mousedown 1 mousemove $centre_x $centre_y mouseup 1
ACTIONS

case_name="close command"
"$close_window" "$splash"
wait_for_exit
[ "$program_status" = 0 ] || fail "exit status $program_status, expected 0"
[ "$(started_count 0.5)" = 0 ] || fail "something was started"
echo "ok: $case_name"
