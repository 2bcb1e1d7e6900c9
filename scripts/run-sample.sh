#!/usr/bin/env bash
# The main job on the sample data: builds brask-d3 and x_zorv-d3 (the
# sample is DIM 3 synthetic data, whatever the default programs of the
# build are), writes an index directory of data/sample with brask and
# computes its skyline with x_zorv. Standard output is x_zorv's report
# alone; the build's lines and the programs' progress go to standard error,
# and so does a last line that names the answer's row.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target brask-d3 x_zorv-d3 >&2
index=build/sample-index
rm -rf "$index"
mkdir -p "$index"
build/bin/brask-d3 data/sample/centres.txt data/sample/dist.bin "$index"
report=build/sample-report.txt
build/bin/x_zorv-d3 "$index" | tee "$report"
size=$(sed -n 's/^\([0-9][0-9]*\) # ZORV SIZE *$/\1/p' "$report")
[ -n "$size" ] || { echo "run-sample.sh: no row ends in \" # ZORV SIZE \"" >&2; exit 1; }
echo "The answer is the row \"$size # ZORV SIZE\": the skyline of data/sample holds $size objects." >&2
