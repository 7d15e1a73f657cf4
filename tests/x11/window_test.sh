#!/usr/bin/env bash
# The splash window as the window manager and the user see it: one window, borderless, named,
# with its icon, at the expected place and size on several monitor layouts and resolutions.
# Usage: window_test.sh <program> <client width>
# shellcheck source=SCRIPTDIR/harness.sh
source "$(dirname "$0")/harness.sh"
exe=$1
width=$2
height=250

check_properties() {
    local width=$1 height=$2
    [ "$(property "$splash" WM_NAME)" = "\"$TITLE\"" ] || fail "WM_NAME is $(property "$splash" WM_NAME)"
    [ "$(property "$splash" _NET_WM_NAME)" = "\"$TITLE\"" ] || fail "_NET_WM_NAME is wrong"
    local class
    class=$(property "$splash" WM_CLASS)
    [ "$class" = "\"$(basename "$exe")\", \"Vortelin\"" ] || fail "WM_CLASS is $class"
    # flags with MWM_HINTS_DECORATIONS, decorations none
    local motif
    motif=$(property "$splash" _MOTIF_WM_HINTS)
    IFS=', ' read -r flags _ decorations _ <<<"$motif"
    (( (flags & 2) && decorations == 0 )) || fail "_MOTIF_WM_HINTS asks for decorations: $motif"
    xwininfo -id "$splash" | grep -q 'Override Redirect State: no' || fail "override-redirect"
    property "$splash" WM_PROTOCOLS | grep -q WM_DELETE_WINDOW || fail "no WM_DELETE_WINDOW"
    xprop -id "$splash" WM_NORMAL_HINTS | grep -q "minimum size: $width by $height" || fail "resizable"
    xprop -id "$splash" WM_NORMAL_HINTS | grep -q "maximum size: $width by $height" || fail "resizable"
    xprop -id "$splash" _NET_WM_STATE | grep -q ABOVE && fail "kept on top"
    local icons
    icons=$(xprop -id "$splash" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
    [ "$icons" = "Icon (48 x 48) Icon (32 x 32) Icon (16 x 16) " ] || fail "_NET_WM_ICON holds $icons"
}

# name | Xvfb screens | monitors set with xrandr (name geometry output; * marks the primary)
#      | X resources | expected x y width height
cases=$(cat <<CASES
one screen      | -screen 0 1024x768x24                      | | | 337 259 $width $height
small screen    | -screen 0 320x200x24                       | | | 0 0 $width $height
primary left    | -screen 0 2560x1024x24 | *L 1280/339x1024/271+0+0 screen, R 1280/339x1024/271+1280+0 none | | $(( (1280 - width) / 2 )) 387 $width $height
primary right   | -screen 0 2560x1024x24 | L 1280/339x1024/271+0+0 screen, *R 1280/339x1024/271+1280+0 none | | $(( 1280 + (1280 - width) / 2 )) 387 $width $height
xinerama        | +xinerama -screen 0 1024x768x24 -screen 1 1280x1024x24 | | | 337 259 $width $height
xinerama only   | -extension RANDR +xinerama -screen 0 1024x768x24 -screen 1 1280x1024x24 | | | 337 259 $width $height
root window only | -extension RANDR -screen 0 800x600x24          | | | $(( (800 - width) / 2 )) 175 $width $height
96 dpi          | -screen 0 1024x768x24                      | | Xft.dpi: 96 | 337 259 $width $height
120 dpi         | -screen 0 1024x768x24                      | | Xft.dpi: 120 | $(( (1024 - (width * 16 * 2 + 13) / 26) / 2 )) 230 $(( (width * 16 * 2 + 13) / 26 )) 308
CASES
)

trim() { sed -e 's/^ *//' -e 's/ *$//' <<<"$1"; }

while IFS='|' read -r name screens monitors resources expected; do
    case_name=$(trim "$name")
    # shellcheck disable=SC2086
    start_display $screens
    if [ -n "$(trim "$monitors")" ]; then
        IFS=',' read -ra list <<<"$monitors"
        for monitor in "${list[@]}"; do
            # shellcheck disable=SC2086
            xrandr --setmonitor $monitor >/dev/null
        done
    fi
    resources=$(trim "$resources")
    [ -z "$resources" ] || xrdb -merge <<<"$resources"
    start_program "$exe"
    [ "$(program_windows | grep -c .)" -eq 1 ] || fail "more than one window"
    actual=$(geometry "$splash")
    expected=$(trim "$expected")
    [ "$actual" = "$expected" ] || fail "window at $actual, expected $expected"
    read -r _ _ actual_width actual_height <<<"$actual"
    check_properties "$actual_width" "$actual_height"
    sleep 0.5
    [ "$(program_windows | grep -c .)" -eq 1 ] || fail "a second window appeared"
    echo "ok: $case_name: $actual"
done <<<"$cases"
