#!/usr/bin/env bash
# The main job on the sample data: builds bin/brask and bin/x_zorv (the
# default DIM 3 build), writes an index directory of data/sample with brask
# and computes its skyline with x_zorv.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target brask-default x_zorv-default
index=build/sample-index
rm -rf "$index"
mkdir -p "$index"
build/bin/brask data/sample/centres.txt data/sample/dist.bin "$index"
build/bin/x_zorv "$index"
