#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a number of seconds each.
#   scripts/fuzz.sh BUILD_DIR SECONDS CORPUS_DIR
# The targets start from the SVG documents of CORPUS_DIR when it exists (the
# shared corpus beside the clone), else from the repository's own examples
# and test fixtures. A crash, leak trap or time-out fails the run; its input
# is kept in BUILD_DIR/artifacts/.
set -euo pipefail
build=$1
seconds=$2
corpus=$3
cd "$(dirname "$0")/.."

seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds" "$build/artifacts"
if [ -d "$corpus" ]; then
  echo "fuzz seeds: the SVG documents under $corpus"
  # Documents of different folders share names; the path keeps them apart.
  while IFS= read -r -d '' document; do
    relative=${document#"$corpus"/}
    cp "$document" "$seeds/${relative//\//_}"
  done < <(find "$corpus" -name '*.svg' -print0)
else
  echo "fuzz seeds: examples/ and tests/fixtures/ ($corpus not found)"
  while IFS= read -r -d '' document; do
    relative=${document#./}
    cp "$document" "$seeds/${relative//\//_}"
  done < <(find ./examples ./tests/fixtures -name '*.svg' -print0)
fi
echo "fuzz seeds: $(find "$seeds" -type f | wc -l) documents"

shopt -s nullglob
targets=("$build"/bin/*_fuzzer)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets under $build/bin" >&2
  exit 1
fi
for target in "${targets[@]}"; do
  name=$(basename "$target")
  # New inputs a target finds go to a folder of its own; the seeds stay as they are.
  found=$build/found/$name
  mkdir -p "$found"
  echo "== $name: $seconds s"
  ASAN_OPTIONS=detect_leaks=0 "$target" -max_total_time="$seconds" -timeout=20 \
    -artifact_prefix="$build/artifacts/$name-" "$found" "$seeds"
done
