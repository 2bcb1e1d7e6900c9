#!/usr/bin/env bash
# Whole runs of both programs under the address, leak and undefined-behaviour
# sanitizers, then under valgrind: brask in both modes and x_zorv in every
# option set, on the sample data and on generated data sets (DIM 3). Any
# report, or a status other than 0, fails the script.
#   scripts/whole-runs.sh [OBJECTS]      (generated objects, default 3000)
# Build directories: $SANITIZE_BUILD (default build-sanitize, the one of
# scripts/test.sh --sanitize) and $PLAIN_BUILD (default build); build jobs
# $CMAKE_BUILD_PARALLEL_LEVEL (default one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
objects=${1:-3000}
san=${SANITIZE_BUILD:-build-sanitize}
plain=${PLAIN_BUILD:-build}
scripts/install-deps.sh
# Build jobs: CMAKE_BUILD_PARALLEL_LEVEL, or one per core.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
programs=(brask-d3 brask-real-d3 x_zorv-d3 x_zorv-random-d3 x_zorv-allcand-d3 x_zorv-nostat-d3)
# build DIR CMAKE-OPTIONS...: configures and builds the programs, quietly.
build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$dir" -j "$jobs" --target "${programs[@]}" >"$dir/whole-runs-build.log" 2>&1 ||
        { cat "$dir/whole-runs-build.log"; exit 1; }
}
build "$san" -DSANITIZE=ON -DBUILD_BENCHMARKS=OFF
build "$plain"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scripts/gen_data.py synthetic --dim 3 --templates 20 --instances 10 --objects "$objects" \
    --centres anti --range 0 10000 --box 100 --seed 11 "$work/gen.centres" "$work/gen.dist"
scripts/gen_data.py real --dim 3 --instances 8 --objects "$objects" --centres corr \
    --range 0 10000 --box 100 --seed 12 "$work/gen.txt"

failures=0
# check LABEL LOG STATUS: the run must end with 0 and report nothing.
check() {
    if [ "$3" -ne 0 ] || grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error|ERROR SUMMARY: [1-9]' "$2"; then
        echo "FAILED: $1 (status $3), see below"
        grep -E -A20 'Sanitizer|runtime error|ERROR SUMMARY|Assertion' "$2" | head -40
        failures=$((failures + 1))
    else
        echo "ok: $1 $(grep -h ' # ZORV SIZE ' "$2" || true)"
    fi
}

# run TOOL LABEL COMMAND...: the command under the tool, its log checked.
run() {
    local tool=$1 label=$2 log status=0
    shift 2
    log="$work/log-$tool-${label//[^A-Za-z0-9]/_}"
    if [ "$tool" = valgrind ]; then
        valgrind -q --error-exitcode=99 --leak-check=full \
            --errors-for-leak-kinds=definite,indirect,possible "$@" >"$log" 2>&1 || status=$?
    else
        ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
            "$@" >"$log" 2>&1 || status=$?
    fi
    check "$tool $label" "$log" "$status"
}

for tool in sanitizers valgrind; do
    [ "$tool" = sanitizers ] && bin=$san/bin || bin=$plain/bin
    for data in sample generated; do
        if [ "$data" = sample ]; then
            centres=data/sample/centres.txt dist=data/sample/dist.bin real=data/sample/real.txt
        else
            centres=$work/gen.centres dist=$work/gen.dist real=$work/gen.txt
        fi
        syn=$work/$tool-$data-synthetic rl=$work/$tool-$data-real
        mkdir -p "$syn" "$rl"
        run "$tool" "brask $data" "$bin/brask-d3" "$centres" "$dist" "$syn"
        run "$tool" "brask-real $data" "$bin/brask-real-d3" "$real" "$rl"
        for set in "" random- allcand- nostat-; do
            run "$tool" "x_zorv-${set}d3 $data synthetic" "$bin/x_zorv-${set}d3" "$syn"
            run "$tool" "x_zorv-${set}d3 $data real" "$bin/x_zorv-${set}d3" "$rl"
        done
    done
done
if [ "$failures" -ne 0 ]; then
    echo "$failures whole run(s) failed"
    exit 1
fi
echo "every whole run is clean"
