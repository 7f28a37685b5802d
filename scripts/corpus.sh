#!/usr/bin/env bash
# Renders every document of the public corpus at the size of its reference
# picture, compares the two, and writes a table and a summary:
#   scripts/corpus.sh [BUILD_DIR] [OUT_DIR]
# The table (OUT_DIR/corpus.tsv) has one row per document: the load status,
# the mean channel difference and the share of differing pixels.
set -uo pipefail
build=${1:-build}
out=${2:-$build/corpus}
corpus=$(cd "$(dirname "$0")/.." && pwd)/../shared/corpus/resvg/tests
svgflt=$build/bin/svgflt
mkdir -p "$out/png"
table=$out/corpus.tsv
printf 'file\tstatus\tmean\tdiffering_percent\n' > "$table"

png_size() {  # width and height from the PNG header
    od -An -tu1 -j16 -N8 "$1" | awk '{printf "%d %d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}'
}

find "$corpus" -name '*.svg' | sort | while read -r svg; do
    ref=${svg%.svg}.png
    name=${svg#$corpus/}
    [ -f "$ref" ] || continue
    read -r w h < <(png_size "$ref")
    picture=$out/png/$(echo "${name%.svg}" | tr '/' '_').png
    if ! message=$("$svgflt" render --width "$w" --height "$h" -o "$picture" "$svg" 2>&1); then
        status=$(echo "$message" | grep -o 'error -[0-9]*' | head -1 | cut -d' ' -f2)
        printf '%s\t%s\t\t\n' "$name" "${status:-fail}" >> "$table"
        continue
    fi
    result=$("$svgflt" compare "$picture" "$ref" 2>&1)
    mean=$(echo "$result" | sed -n 's/^mean difference \([0-9.]*\).*/\1/p')
    differing=$(echo "$result" | sed -n 's/.*, \([0-9.]*\) % of pixels.*/\1/p')
    printf '%s\t1\t%s\t%s\n' "$name" "$mean" "$differing" >> "$table"
done

awk -F'\t' 'NR > 1 {
    n++
    if ($2 == "1") { loaded++; if ($4 != "" && $4 + 0 <= 5) close5++; if ($4 != "" && $4 + 0 <= 1) close1++ }
    else failed[$2]++
} END {
    printf "%d documents: %d rendered, %d within 5 %% of differing pixels, %d within 1 %%\n", n, loaded, close5, close1
    for (s in failed) printf "  %d refused with %s\n", failed[s], s
}' "$table" | tee "$out/summary.txt"
