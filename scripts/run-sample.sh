#!/usr/bin/env bash
# The main job on the sample data: builds brask-d3 and x_zorv-d3 (the
# sample is DIM 3 synthetic data, whatever the default programs of the
# build are), writes an index directory of data/sample with brask and
# computes its skyline with x_zorv.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target brask-d3 x_zorv-d3
index=build/sample-index
rm -rf "$index"
mkdir -p "$index"
build/bin/brask-d3 data/sample/centres.txt data/sample/dist.bin "$index"
build/bin/x_zorv-d3 "$index"
