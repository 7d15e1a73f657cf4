#!/bin/sh
# A program for the launch file to start: adds a line with its arguments to the file named first.
out=$1
shift
printf '%s|' "$@" >>"$out"
printf '\n' >>"$out"
