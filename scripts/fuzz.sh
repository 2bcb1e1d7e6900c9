#!/usr/bin/env bash
# Builds the fuzz targets with clang (in build-fuzz/) and runs each one for
# SECONDS on its seed corpus fuzz/corpus/<target>/, all targets at once, one
# process each. New inputs go to build-fuzz/corpus/<target>/, findings to
# build-fuzz/artifacts/<target>/, logs to build-fuzz/logs/<target>.log.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (default 60 s, every target)
# Ends with a non-zero status when a target crashes, hangs or runs out of
# memory; the log names the input that did it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(tree_file tree_file_builder distribution centres textnum
                                     real_data index_dir index_dir_nostat)
dir=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -DBUILD_FUZZERS=ON -DBUILD_BENCHMARKS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "${targets[@]/#/fuzz-}" >"$dir/fuzz-build.log" 2>&1 ||
    { cat "$dir/fuzz-build.log"; exit 1; }

# The tree library frees what a refused file made it read, so its targets
# run with the leak check on. In the programs a refusal ends the process and
# what main made is never freed, so their targets run without it, cut into
# pieces of at most $FUZZ_CHUNK seconds (default 20), each a fresh process
# that goes on from the corpus so far; a fast machine stays far below the
# memory limit.
chunk=${FUZZ_CHUNK:-20}
run_target() {
    local t=$1 left=$seconds piece leaks=0
    case $t in tree_file | tree_file_builder) leaks=1 ;; esac
    local corpus=$dir/corpus/$t artifacts=$dir/artifacts/$t log=$dir/logs/$t.log
    mkdir -p "$corpus" "$artifacts" "$dir/logs"
    : > "$log"
    while [ "$left" -gt 0 ]; do
        piece=$(( left < chunk ? left : chunk ))
        if ! ASAN_OPTIONS=detect_leaks=$leaks:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
            "$dir/fuzz/$t" -max_total_time="$piece" -timeout=30 -rss_limit_mb=4096 \
                -max_len=80000 -print_final_stats=1 -artifact_prefix="$artifacts/" \
                "$corpus" "fuzz/corpus/$t" >> "$log" 2>&1; then
            return 1
        fi
        left=$(( left - piece ))
    done
}

declare -A pids
for t in "${targets[@]}"; do
    run_target "$t" &
    pids[$t]=$!
done
status=0
for t in "${targets[@]}"; do
    if wait "${pids[$t]}"; then
        runs=$(grep -h 'stat::number_of_executed_units' "$dir/logs/$t.log" | awk '{s += $2} END {print s + 0}')
        echo "$t: no finding in ${seconds} s ($runs inputs)"
    else
        echo "$t: FINDING, see $dir/logs/$t.log and $dir/artifacts/$t/"
        grep -h -m3 -E 'ERROR|SUMMARY|Test unit written' "$dir/logs/$t.log" || true
        status=1
    fi
done
exit $status
