#!/usr/bin/env bash
# The splash's pixels, read back from the X server: libjpeg's own floating-point decode of the
# picture, every pixel, clipped to the client area; at 120 dpi the unscaled picture with the
# button face around it; on an 8-bit screen at most 236 colours, libjpeg's own quantisation.
# Usage: pixels_test.sh <program> <client width> <splash.jpg>
# shellcheck source=SCRIPTDIR/harness.sh
source "$(dirname "$0")/harness.sh"
exe=$1
width=$2
jpeg=$3

djpeg -dct float -ppm "$jpeg" >"$work/decoded.ppm"
convert "$work/decoded.ppm" -crop "${width}x250+0+0" +repage "$work/expected.ppm"

differing_pixels() {  # image image [crop of the first]
    compare -metric AE "$1${3:+[$3]}" "$2" null: 2>&1 || true
}

# Screenshots of the splash until its pixels (or the cropped part) match, for up to 5 s: a slow
# machine may not have painted yet. Leaves the last one in shot.png and the count in diff.
shoot_until_matching() {  # expected [crop]
    for _ in $(seq 25); do
        window_screenshot "$splash" "$work/shot.png"
        diff=$(differing_pixels "$work/shot.png" "$1" "${2:-}")
        [ "$diff" = 0 ] && return 0
        sleep 0.2
    done
}

# At 120 dpi the window is wider than the picture, so all of its 350 columns show, and the
# rest is the button face.
check_unscaled_picture() {  # expected picture
    read -r _ _ w h < <(geometry "$splash")
    local problem
    for _ in $(seq 25); do
        window_screenshot "$splash" "$work/shot.png"
        problem=
        diff=$(differing_pixels "$work/shot.png" "$1" "350x250+0+0")
        [ "$diff" = 0 ] || problem="the picture is not at its natural size at the top left ($diff pixels differ)"
        for region in "$((w - 350))x${h}+350+0" "350x$((h - 250))+0+250"; do
            colour=$(convert "$work/shot.png" -crop "$region" +repage -unique-colors -depth 8 txt:- |
                     grep -o '#[0-9A-F]\{6\}')
            [ "$colour" = "#F0F0F0" ] || problem="the margin $region is not all button face: $colour"
        done
        [ -z "$problem" ] && return 0
        sleep 0.2
    done
    fail "$problem"
}

case_name="24-bit screen"
start_display -screen 0 1024x768x24
start_program "$exe"
shoot_until_matching "$work/expected.ppm"
[ "$(identify -format '%wx%h' "$work/shot.png")" = "${width}x250" ] || fail "screenshot size"
[ "$diff" = 0 ] || fail "$diff pixels differ from djpeg -dct float"
echo "ok: $case_name: every pixel as djpeg decodes it"

case_name="120 dpi"
start_display -screen 0 1024x768x24
xrdb -merge <<<"Xft.dpi: 120"
start_program "$exe"
check_unscaled_picture "$work/decoded.ppm"
echo "ok: $case_name: picture unscaled in a ${w}x${h} window"

case_name="8-bit screen"
start_display -screen 0 1024x768x8
# libjpeg's own quantisation to 236 colours, pixel for pixel, shown through a colormap of the
# window's own: the default one has fewer free cells than the picture needs.
djpeg -dct float -colors 236 -ppm "$jpeg" | convert - -crop "${width}x250+0+0" +repage "$work/quantised.ppm"
start_program "$exe"
shoot_until_matching "$work/quantised.ppm"
colours=$(identify -format '%k' "$work/shot.png")
(( colours <= 236 )) || fail "$colours colours on an 8-bit screen"
[ "$diff" = 0 ] || fail "$diff pixels differ from djpeg -dct float -colors 236"
default_colormap=$(xdpyinfo | awk '/default colormap:/ { print $NF }')
window_colormap=$(xwininfo -id "$splash" | awk '/Colormap:/ { print $2 }')
[ "$window_colormap" != "$default_colormap" ] || fail "the window uses the default colormap"
xwininfo -id "$splash" | grep -q 'Colormap:.*(installed)' || fail "the window's colormap is not installed"
echo "ok: $case_name: $colours colours, as djpeg -colors 236 decodes it"

case_name="8-bit screen, 120 dpi"
start_display -screen 0 1024x768x8
xrdb -merge <<<"Xft.dpi: 120"
djpeg -dct float -colors 236 -ppm "$jpeg" >"$work/quantised-full.ppm"
start_program "$exe"
check_unscaled_picture "$work/quantised-full.ppm"
echo "ok: $case_name: picture unscaled in a ${w}x${h} window"
