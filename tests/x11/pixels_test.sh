#!/usr/bin/env bash
# The splash's pixels, read back from the X server: libjpeg's own floating-point decode of the
# picture, every pixel, clipped to the client area; at 120 dpi the unscaled picture with the
# button face around it; on an 8-bit screen at most 236 colours, libjpeg's own quantisation.
# Usage: pixels_test.sh <program> <client width> <splash.jpg>
source "$(dirname "$0")/harness.sh"
exe=$1
width=$2
jpeg=$3

djpeg -dct float -ppm "$jpeg" >"$work/decoded.ppm"
convert "$work/decoded.ppm" -crop "${width}x250+0+0" +repage "$work/expected.ppm"

differing_pixels() {  # image image
    compare -metric AE "$1" "$2" null: 2>&1 || true
}

# At 120 dpi the window is wider than the picture, so all of its 350 columns show, and the
# rest is the button face.
check_unscaled_picture() {  # expected picture
    read -r _ _ w h < <(geometry "$splash")
    convert "$work/shot.png" -crop "350x250+0+0" +repage "$work/picture.png"
    diff=$(differing_pixels "$work/picture.png" "$1")
    [ "$diff" = 0 ] || fail "the picture is not at its natural size at the top left ($diff pixels differ)"
    for region in "$((w - 350))x${h}+350+0" "350x$((h - 250))+0+250"; do
        colour=$(convert "$work/shot.png" -crop "$region" +repage -unique-colors -depth 8 txt:- |
                 grep -o '#[0-9A-F]\{6\}')
        [ "$colour" = "#F0F0F0" ] || fail "the margin $region is not all button face: $colour"
    done
}

case_name="24-bit screen"
start_display -screen 0 1024x768x24
start_program "$exe"
settle
window_screenshot "$splash" "$work/shot.png"
[ "$(identify -format '%wx%h' "$work/shot.png")" = "${width}x250" ] || fail "screenshot size"
diff=$(differing_pixels "$work/shot.png" "$work/expected.ppm")
[ "$diff" = 0 ] || fail "$diff pixels differ from djpeg -dct float"
echo "ok: $case_name: every pixel as djpeg decodes it"

case_name="120 dpi"
start_display -screen 0 1024x768x24
xrdb -merge <<<"Xft.dpi: 120"
start_program "$exe"
settle
window_screenshot "$splash" "$work/shot.png"
read -r _ _ w h < <(geometry "$splash")
check_unscaled_picture "$work/decoded.ppm"
echo "ok: $case_name: picture unscaled in a ${w}x${h} window"

case_name="8-bit screen"
start_display -screen 0 1024x768x8
start_program "$exe"
settle
window_screenshot "$splash" "$work/shot.png"
colours=$(identify -format '%k' "$work/shot.png")
(( colours <= 236 )) || fail "$colours colours on an 8-bit screen"
# libjpeg's own quantisation to 236 colours, pixel for pixel, shown through a colormap of the
# window's own: the default one has fewer free cells than the picture needs.
djpeg -dct float -colors 236 -ppm "$jpeg" | convert - -crop "${width}x250+0+0" +repage "$work/quantised.ppm"
diff=$(differing_pixels "$work/shot.png" "$work/quantised.ppm")
[ "$diff" = 0 ] || fail "$diff pixels differ from djpeg -dct float -colors 236"
default_colormap=$(xdpyinfo | awk '/default colormap:/ { print $NF }')
window_colormap=$(xwininfo -id "$splash" | awk '/Colormap:/ { print $2 }')
[ "$window_colormap" != "$default_colormap" ] || fail "the window uses the default colormap"
xwininfo -id "$splash" | grep -q 'Colormap:.*(installed)' || fail "the window's colormap is not installed"
echo "ok: $case_name: $colours colours, as djpeg -colors 236 decodes it"

case_name="8-bit screen, 120 dpi"
start_display -screen 0 1024x768x8
xrdb -merge <<<"Xft.dpi: 120"
start_program "$exe"
settle
window_screenshot "$splash" "$work/shot.png"
djpeg -dct float -colors 236 -ppm "$jpeg" >"$work/quantised-full.ppm"
check_unscaled_picture "$work/quantised-full.ppm"
echo "ok: $case_name: picture unscaled in a ${w}x${h} window"
