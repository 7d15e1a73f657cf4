#!/usr/bin/env bash
# Runs each fuzz target for a while, one process each, starting from the corpus kept in the tree
# (tests/fuzz/corpus/<target>); what it finds lands in build/linux-fuzz/fuzz/<target>/.
#   scripts/fuzz.sh <seconds per target> [target...]
# FUZZ_FLAGS adds libFuzzer options (for example -max_len=400 to keep to short inputs).
# Targets: first_line_fuzz form_parser_fuzz form_reader_fuzz (all when none is named).
# form_parser_fuzz takes the text form of descriptions (and checks that what it parses reads back
# the same from the binary stream), form_reader_fuzz the binary form stream.
# A finding worth keeping is copied into the target's corpus folder: from then on it is replayed
# as an ordinary test on every build.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh <seconds per target> [target...]}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(first_line_fuzz form_parser_fuzz form_reader_fuzz)

cmake --preset linux-fuzz >/dev/null
cmake --build --preset linux-fuzz -j 2 --target "${targets[@]}"

status=0
for target in "${targets[@]}"; do
  out=build/linux-fuzz/fuzz/$target
  mkdir -p "$out/corpus"
  # The form reader reads binary form streams: it starts from the build's own, too.
  if [ "$target" = form_reader_fuzz ]; then
    cp build/linux-fuzz/splash/vortelin-start-generated/Unit1.bin "$out/corpus/vortelin-start-form"
  fi
  echo "== $target for $seconds s"
  # The kept corpus is read, never written: new inputs go to the build folder.
  if ! build/linux-fuzz/tests/fuzz/"$target" -max_total_time="$seconds" -workers=1 \
       -print_final_stats=1 -artifact_prefix="$out/" ${FUZZ_FLAGS:-} "$out/corpus" tests/fuzz/corpus/"$target" \
       2>"$out/log"; then
    status=1
    echo "$target: a finding, see $out/log and $out/crash-*"
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|Done [0-9]+ runs' "$out/log" || true
done
exit $status
