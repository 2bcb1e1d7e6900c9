#!/usr/bin/env bash
# Builds everything (every DIM, mode and option set) and runs the tests.
#   scripts/test.sh              normal build in build/
#   scripts/test.sh --sanitize   address and undefined-behaviour sanitizers,
#                                in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Build and test jobs: CMAKE_BUILD_PARALLEL_LEVEL, or one per core.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  cmake -S . -B "$dir" -DSANITIZE=ON -DBUILD_BENCHMARKS=OFF -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
else
  dir=build
  cmake -S . -B "$dir" -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir" -j "$jobs"
# A build without GoogleTest has no tests: that is a failure here.
ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error
