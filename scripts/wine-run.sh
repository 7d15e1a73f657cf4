#!/usr/bin/env bash
# Runs a Windows program under wine64 in the project's private prefix, quietly.
export WINEPREFIX=${WINEPREFIX:-${TMPDIR:-/tmp}/vortelin-wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec /usr/lib/wine/wine64 "$@"
