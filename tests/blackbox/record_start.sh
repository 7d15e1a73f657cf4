#!/bin/sh
# Stands in for the program a launch file names: adds its arguments as one line to
# launched.txt in its working directory. "--stay N" first: runs for N seconds, then writes ended.txt.
printf '%s|' "$@" >>launched.txt
printf '\n' >>launched.txt
if [ "${1:-}" = --stay ]; then
    sleep "$2"
    : >ended.txt
fi
