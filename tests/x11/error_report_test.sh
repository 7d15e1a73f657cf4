#!/usr/bin/env bash
# The error report: with no launch file, or one held open by a writer, a click brings up a
# dialog transient for the splash with the caption, the stop icon and the message; Enter,
# Space, Escape and its OK button dismiss it; meanwhile the splash takes no click; afterwards
# the splash is back in use, and once the file can be read the next click launches.
# Usage: error_report_test.sh <program> <launch file name> <close_window helper>
# shellcheck source=SCRIPTDIR/harness.sh
source "$(dirname "$0")/harness.sh"
exe=$1
launch_file=$2
close_window=$3

start_display -screen 0 1024x768x24
start_program "$exe"
read -r sx sy sw sh < <(geometry "$splash")

# Clicks the splash and checks the dialog that comes up; sets dialog.
expect_report() {
    local message=$1
    click_at $((sx + 20)) $((sy + 20))
    local windows
    windows=$(wait_for_windows 2) || fail "no error report appeared"
    dialog=$(grep -vx "$splash" <<<"$windows")
    [ "$(property "$dialog" WM_NAME)" = "\"$TITLE\"" ] || fail "caption $(property "$dialog" WM_NAME)"
    [ "$(property "$dialog" _MESSAGE_BOX_TEXT)" = "\"$message\"" ] ||
        fail "message $(property "$dialog" _MESSAGE_BOX_TEXT), expected $message"
    [ "$(property "$dialog" WM_TRANSIENT_FOR)" = "$(printf 'window id # 0x%x' "$splash")" ] ||
        fail "not transient for the splash: $(property "$dialog" WM_TRANSIENT_FOR)"
    # It takes the keyboard, though the pointer stays over the splash.
    for _ in $(seq 50); do
        [ "$(xdotool getwindowfocus)" = "$dialog" ] && return 0
        sleep 0.1
    done
    fail "the report has not got the keyboard focus"
}

# The stop icon's red and the message's dark text are there, on light ground.
check_report_pixels() {
    local red dark light problem
    for _ in $(seq 25); do  # until it has been painted
        window_screenshot "$dialog" "$work/dialog.png"
        red=$(convert "$work/dialog.png" -fx 'r > 0.7 && g < 0.35 && b < 0.35' -format '%[fx:mean*w*h]' info:)
        dark=$(convert "$work/dialog.png" -fx 'r < 0.25 && g < 0.25 && b < 0.25' -format '%[fx:mean*w*h]' info:)
        light=$(convert "$work/dialog.png" -fx 'r > 0.85 && g > 0.85 && b > 0.85' -format '%[fx:mean]' info:)
        problem=
        (( ${red%.*} > 100 )) || problem="no stop icon ($red red pixels)"
        (( ${dark%.*} > 40 )) || problem="no text ($dark dark pixels)"
        awk -v l="$light" 'BEGIN { exit !(l > 0.8) }' || problem="the ground is not light ($light)"
        [ -z "$problem" ] && return 0
        sleep 0.2
    done
    fail "$problem"
}

expect_dismissed() {
    wait_for_windows 1 >/dev/null || fail "the error report stayed"
    program_running || fail "the program ended"
    [ "$(program_windows)" = "$splash" ] || fail "the splash went away"
}

case_name="missing file"
expect_report "File not found."
read -r dx dy dw dh < <(geometry "$dialog")
(( dx + dw / 2 - (sx + sw / 2) <= 2 && sx + sw / 2 - (dx + dw / 2) <= 2 )) || fail "not centred across"
(( dy + dh / 2 - (sy + sh / 2) <= 2 && sy + sh / 2 - (dy + dh / 2) <= 2 )) || fail "not centred down"
check_report_pixels
echo "ok: $case_name: report with caption, icon and text, centred over the splash"

case_name="splash while the report is up"
write_launch_file "$launch_file"
click_at $((sx + 20)) $((sy + 20))
click_at $((sx + sw - 5)) $((sy + sh - 5))
"$close_window" "$splash"
[ "$(started_count 0.5)" = 0 ] || fail "the splash took a click"
program_running || fail "the splash took the close command"
[ "$(program_windows | grep -c .)" = 2 ] || fail "a second report, or none"
echo "ok: $case_name takes no click and no close command"

case_name="Return"
xdotool key Return
expect_dismissed
echo "ok: $case_name dismisses it"

case_name="click after the file is in place"
click_at $((sx + 20)) $((sy + 20))
wait_for_exit
[ "$program_status" = 1 ] || fail "exit status $program_status"
[ "$(started_count 0.5)" = 1 ] || fail "started $(started_count 0) times"
echo "ok: $case_name launches"

rm -f "$work/run/$launch_file" "$work/started"
start_program "$exe"
# name | how it is dismissed; each time the report comes up anew for the same failing click
while IFS='|' read -r name dismiss; do
    case_name=$name
    expect_report "File not found."
    if [ "$dismiss" = button ]; then
        read -r dx dy dw dh < <(geometry "$dialog")
        click_at $((dx + dw - 12 - 44)) $((dy + dh - 11 - 13))
    elif [ "$dismiss" = close ]; then
        "$close_window" "$dialog"
    else
        xdotool key "$dismiss"
    fi
    expect_dismissed
    echo "ok: $case_name dismisses it"
done <<DISMISS
Enter on the keypad|KP_Enter
Space|space
Escape|Escape
OK button|button
the close command|close
DISMISS

case_name="file held open for writing"
write_launch_file "$launch_file"
sleep 30 >>"$work/run/$launch_file" &
writer=$!
expect_report "I/O error 32."
xdotool key Return
expect_dismissed
kill "$writer"
wait "$writer" 2>/dev/null || true
click_at $((sx + 20)) $((sy + 20))
wait_for_exit
[ "$program_status" = 1 ] || fail "exit status $program_status after the writer closed"
[ "$(started_count 0.5)" = 1 ] || fail "started $(started_count 0) times"
echo "ok: $case_name: I/O error 32, and a launch once it is closed"

case_name="8-bit screen"
rm -f "$work/run/$launch_file"
start_display -screen 0 1024x768x8
start_program "$exe"
read -r sx sy sw sh < <(geometry "$splash")
expect_report "File not found."
check_report_pixels
xdotool key Escape
expect_dismissed
echo "ok: $case_name: the report is drawn in the splash's colours"
