#!/usr/bin/env bash
# Makes the splash picture (splash.jpg) and the application icon (icon.ico) beside this script.
# Needs ImageMagick, python3 and the fonts-ebgaramond and fonts-lato packages (scripts/setup.sh
# installs them). Every run gives the same bytes: the grain is seeded and the fonts are fixed files.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

serif=/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Regular.otf
serif_italic=/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Italic.otf
serif_bold=/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Bold.otf
sans=/usr/share/fonts/truetype/lato/Lato-Regular.ttf
sans_semibold=/usr/share/fonts/truetype/lato/Lato-Semibold.ttf
sans_italic=/usr/share/fonts/truetype/lato/Lato-Italic.ttf
for font in "$serif" "$serif_italic" "$serif_bold" "$sans" "$sans_semibold" "$sans_italic"; do
  [ -f "$font" ] || { echo "make-assets: missing font $font (run scripts/setup.sh)" >&2; exit 1; }
done

# The palette: a deep red field, warm ivory for type and rules, the same ivory a little
# transparent for the secondary lines so the hierarchy reads at a glance.
red_centre='#971a25'
red_edge='#3a050b'
ivory='#f3e6cc'
ivory_soft='rgba(243,230,204,0.78)'

# Film-like grain on the field. Its strength sets how much detail the JPEG has to carry, and
# so the file size: with this value the best quality lands next to the wanted size.
grain=1.0417
wanted_bytes=61550

# --- splash picture, 350 x 250 ---------------------------------------------------------------
# Layout: the product word and version in the upper half, a small rule with a lozenge on the
# centre line, the maker, author and year below it, and the hint in the lower right corner,
# all inside a 1 px frame 10 px from the edge. Text offsets were checked against the ink
# boxes so that every line is optically centred.
convert -size 350x250 radial-gradient:"$red_centre-$red_edge" \
  \( -size 350x250 xc:gray50 -seed 7 -attenuate "$grain" +noise Gaussian -colorspace Gray \) \
  -compose SoftLight -composite -compose Over \
  -fill none -stroke "$ivory" -strokewidth 1 -draw 'rectangle 10.5,10.5 339.5,239.5' \
  -stroke "$ivory_soft" -draw 'line 153,125 197,125' \
  -stroke none -fill "$ivory" -draw 'translate 175,125 rotate 45 rectangle -2,-2 2,2' \
  -gravity North \
  -font "$serif" -pointsize 42 -kerning 8 -annotate +0+44 'VORTELIN' \
  -font "$serif_italic" -pointsize 18 -kerning 0.4 -annotate +0+92 'verze 2.0' \
  -font "$sans_semibold" -pointsize 10.5 -kerning 2.6 -annotate +0+143 'SARVONIK S.R.O.' \
  -fill "$ivory_soft" \
  -font "$sans" -pointsize 11 -kerning 0.2 -annotate +0+160 'Autor: Ing. Radek Holoubek' \
  -font "$sans" -pointsize 10.5 -kerning 1.2 -annotate +0+177 '2026' \
  -gravity SouthEast \
  -font "$sans_italic" -pointsize 10 -kerning 0.15 -annotate +24+22 'Pro spuštění stiskněte jednou levé tlačítko myši' \
  -alpha off "$work/splash.ppm"

# Baseline JPEG, 4:4:4, standard Huffman tables, 96 dpi, no extra markers; the quality is the
# one whose size is closest to the wanted size.
encode() {
  convert "$work/splash.ppm" -strip -sampling-factor 1x1 -interlace none \
    -define jpeg:optimize-coding=false -quality "$1" -density 96 -units PixelsPerInch "$2"
}
best_quality=0 best_gap=-1
for quality in $(seq 85 99); do
  encode "$quality" "$work/try.jpg"
  size=$(stat -c %s "$work/try.jpg")
  gap=$(( size > wanted_bytes ? size - wanted_bytes : wanted_bytes - size ))
  if [ "$best_gap" -lt 0 ] || [ "$gap" -lt "$best_gap" ]; then best_quality=$quality best_gap=$gap; fi
done
encode "$best_quality" "$work/splash.jpg"
# libjpeg writes JFIF 1.01; the picture is declared 1.02 (bytes 11 and 12 are the version).
printf '\x01\x02' | dd of="$work/splash.jpg" bs=1 seek=11 conv=notrunc status=none
cp "$work/splash.jpg" "$here/splash.jpg"
echo "make-assets: splash.jpg quality $best_quality, $(stat -c %s "$here/splash.jpg") bytes (wanted $wanted_bytes)"

# --- icon: 48, 32 and 16 px, 256 colours each ---------------------------------------------------
# A serif V on the same red, framed like the splash. The smallest size drops the frame and
# uses a bolder V, which stays legible at 16 px where hairlines vanish.
tiles=()
icon_tile() { # size corner_radius frame_inset font pointsize
  local size=$1 radius=$2 inset=$3 font=$4 points=$5
  local last=$((size - 1)) frame=()
  if [ "$inset" -gt 0 ]; then
    local a="$inset.5" b="$((last - inset)).5" r=$((radius > 1 ? radius - 1 : 1))
    frame=(-draw "roundrectangle $a,$a $b,$b $r,$r")
  fi
  # The outline is drawn without anti-aliasing: a 256-colour icon has only an on/off mask.
  convert -size "${size}x${size}" xc:black +antialias -fill white \
    -draw "roundrectangle 0,0 $last,$last $radius,$radius" -alpha off -depth 8 "$work/mask-$size.pgm"
  # The V is trimmed to its ink before it is centred, so it sits optically in the middle.
  convert -size "${size}x${size}" radial-gradient:"$red_centre-$red_edge" \
    -fill none -stroke "$ivory_soft" -strokewidth 1 "${frame[@]}" \
    \( -background none -fill "$ivory" -font "$font" -pointsize "$points" label:V -trim +repage \) \
    -gravity center -composite \
    -alpha off +dither -colors 255 -depth 8 "$work/tile-$size.ppm"
  tiles+=("$work/tile-$size.ppm" "$work/mask-$size.pgm")
}
icon_tile 48 5 3 "$serif" 40
icon_tile 32 3 2 "$serif" 27
icon_tile 16 2 0 "$serif_bold" 16
python3 "$here/pack_icon.py" "$work/icon.ico" "${tiles[@]}"
cp "$work/icon.ico" "$here/icon.ico"

python3 "$here/check_assets.py" "$here/splash.jpg" "$here/icon.ico"
# A second opinion from ImageMagick's own readers.
[ "$(identify -format '%w ' "$here/icon.ico")" = '48 32 16 ' ] || { echo "make-assets: icon sizes wrong" >&2; exit 1; }
splash_info=$(identify -verbose "$here/splash.jpg")
grep -q 'Interlace: None' <<<"$splash_info" || { echo "make-assets: splash is interlaced" >&2; exit 1; }
grep -q 'sampling-factor: 1x1,1x1,1x1' <<<"$splash_info" ||
  { echo "make-assets: splash is chroma-subsampled" >&2; exit 1; }
