#!/usr/bin/env bash
# Checks that a commit builds reproducibly: clones it twice into folders of different names
# and depths, builds each preset in both with its packages, and compares the executables and
# packages byte for byte. Exits 1 and names the files that differ.
#
#   bash scripts/check-reproducible.sh [preset...]     (default: linux-dist win64 win32; HEAD)
#
# The tests are left out of these builds (BUILD_TESTING=OFF): they are not shipped.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
commit=${COMMIT:-$(git -C "$repo" rev-parse HEAD)}
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(linux-dist win64 win32)
jobs=${JOBS:-$(nproc)}

work=$(mktemp -d "${TMPDIR:-/tmp}/vortelin-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
trees=("$work/a/src" "$work/second build/of the same commit/src")

build() { # tree preset
  local tree=$1 preset=$2
  (
    cd "$tree"
    cmake --preset "$preset" -DBUILD_TESTING=OFF >"$tree.$preset.log" 2>&1
    cmake --build --preset "$preset" -j "$jobs" >>"$tree.$preset.log" 2>&1
    cd "build/$preset" && cpack >>"$tree.$preset.log" 2>&1
  ) || { echo "reproducible: the $preset build in $tree failed:" >&2; tail -n 30 "$tree.$preset.log" >&2; exit 1; }
}

for tree in "${trees[@]}"; do
  mkdir -p "$(dirname "$tree")"
  git clone -q --no-hardlinks "$repo" "$tree"
  git -C "$tree" checkout -q --detach "$commit"
done

status=0
for preset in "${presets[@]}"; do
  started=$SECONDS
  for tree in "${trees[@]}"; do build "$tree" "$preset"; done
  compared=0
  while IFS= read -r file; do
    compared=$((compared + 1))
    if ! cmp -s "${trees[0]}/$file" "${trees[1]}/$file"; then
      echo "reproducible: $preset: $file differs between the two builds" >&2
      status=1
    fi
  done < <(cd "${trees[0]}" && find "build/$preset/splash" "build/$preset/packages" -maxdepth 1 -type f \
             \( -name '*-start' -o -name '*-start.exe' -o -name '*.deb' -o -name '*.tar.gz' -o -name '*.zip' \) | sort)
  [ "$compared" -gt 0 ] || { echo "reproducible: $preset: nothing to compare" >&2; status=1; }
  echo "reproducible: $preset: $compared files compared in two builds ($((SECONDS - started)) s)"
done
[ $status = 0 ] && echo "reproducible: commit ${commit:0:12} builds to the same bytes"
exit $status
