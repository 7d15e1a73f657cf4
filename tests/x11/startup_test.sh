#!/usr/bin/env bash
# Start-up does only what the picture needs: no font or font configuration is opened until the
# first error report is shown. Watched with strace; skipped where strace cannot trace.
# Usage: startup_test.sh <program>
# shellcheck source=SCRIPTDIR/harness.sh
source "$(dirname "$0")/harness.sh"
exe=$1

strace -f -o /dev/null true 2>/dev/null || { echo "strace cannot trace here"; exit 77; }
start_display -screen 0 1024x768x24

(cd "$work/run" && exec strace -f -e trace=open,openat -o "$work/trace" "$exe") >"$work/program.log" 2>&1 &
program_pid=$!
splash=$(wait_for_windows 1) || fail "no window appeared"
settle 0.5

font_files() { grep -E '"(/etc/fonts|[^"]*/fontconfig/|[^"]*\.(ttf|otf|pcf)(\.gz)?")' "$work/trace" || true; }

case_name="start-up"
[ -z "$(font_files)" ] || fail "fonts opened before any report: $(font_files | head -n 3)"
echo "ok: $case_name opens no font"

case_name="first report"
read -r sx sy _ _ < <(geometry "$splash")
click_at $((sx + 20)) $((sy + 20))
wait_for_windows 2 >/dev/null || fail "no error report appeared"
[ -n "$(font_files)" ] || fail "the report was drawn without opening a font"
echo "ok: $case_name opens the fonts"

# strace waits for its program; end the program itself.
traced=$(pgrep -P "$program_pid" || true)
for pid in $traced; do kill "$pid"; done
