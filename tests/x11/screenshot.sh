#!/usr/bin/env bash
# A PNG of the splash as it comes up on a 1024 x 768 screen, for the README.
# Usage: screenshot.sh <program> <out.png>
# shellcheck source=SCRIPTDIR/harness.sh
source "$(dirname "$0")/harness.sh"
exe=$(realpath "$1")
out=$2
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac

start_display -screen 0 1024x768x24
start_program "$exe"
settle 0.5
window_screenshot "$splash" "png:$out"
echo "$out: $(identify -format '%wx%h' "$out")"
