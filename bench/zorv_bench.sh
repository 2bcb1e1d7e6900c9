#!/usr/bin/env bash
# Skyline query benchmark. For synthetic data of 10 instances per object
# (scripts/gen_data.py: 10 templates, centres in [0, 10000] with 2 decimals,
# instances in a cube of side 100 around them), independent and anti-correlated centres,
# it builds the index with brask and runs x_zorv in each option set,
# reporting wall time, peak resident memory, the bytes the run reads
# (instance trees and the rest), the skyline size and the report's
# counters; at 10^4 objects it also runs the all-pairs baseline
# (bin/zorv-allpairs-d<DIM>: box tests, then the exact test, on every pair;
# "early-exit" stops at an object's first dominator).
#
#   bench/zorv_bench.sh [build-dir] [DIMs] [object counts] [option sets]
#   bench/zorv_bench.sh build "2 3 5" "10000 100000 1000000" "full random allcand nostat"
#
# The arguments shown are the defaults. BENCH_TMP chooses where the index
# directories go (default /tmp; 10^6 objects take about 4 GB of disk per
# directory, removed after use); BENCH_TIMEOUT limits each query run
# (default 1800 s; a run cut off is reported as "timeout").
# CMAKE_BUILD_PARALLEL_LEVEL sets the build jobs (default one per core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
dims="${2:-2 3 5}"
counts="${3:-10000 100000 1000000}"
sets="${4:-full random allcand nostat}"
timeout_s="${BENCH_TIMEOUT:-1800}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

targets=()
for d in $dims; do
  targets+=(brask-d$d x_zorv-d$d x_zorv-random-d$d x_zorv-allcand-d$d x_zorv-nostat-d$d zorv-allpairs-d$d)
done
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null

work="$(mktemp -d "${BENCH_TMP:-/tmp}/zorv-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Runs a command and prints "wall_seconds peak_kb bytes_read status" of
# that command alone; its standard output goes to the file in argv[1].
cat > "$work/measure.cpp" <<'CPP'
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char** argv) {
    if (argc < 4) return 2;
    int timeout = std::atoi(argv[2]);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        alarm(timeout);  // an alarm survives exec and ends the run
        execv(argv[3], argv + 3);
        _exit(127);
    }
    siginfo_t info;
    waitid(P_PID, pid, &info, WEXITED | WNOWAIT);  // still a zombie: /proc/pid/io
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long long rchar = -1;
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value;
    while (io >> key >> value)
        if (key == "rchar:") rchar = value;
    int status;
    struct rusage ru;
    wait4(pid, &status, 0, &ru);
    const char* how = WIFEXITED(status) ? (WEXITSTATUS(status) == 0 ? "ok" : "failed")
                      : (WTERMSIG(status) == SIGALRM ? "timeout" : "killed");
    std::printf("%.3f %ld %lld %s\n", secs, ru.ru_maxrss, rchar, how);
    return 0;
}
CPP
g++ -O2 -o "$work/measure" "$work/measure.cpp"

value() { grep -E " # $2 \$" "$1" | head -1 | awk '{print $1}'; }

printf "%-3s %-11s %8s %-10s %9s %9s %10s %10s %8s %8s %9s %9s %8s %8s\n" \
  DIM centres objects set wall_s peak_MB read_MB inst_MB active skyline pairwise byStat globalIO objIO
for d in $dims; do
  for kind in independent anti; do
    for n in $counts; do
      dir="$work/d$d-$kind-$n"
      mkdir -p "$dir"
      python3 "$root/scripts/gen_data.py" synthetic --dim "$d" --templates 10 --instances 10 \
        --objects "$n" --centres "$kind" --range 0 10000 --box 100 --seed 1 --decimals 2 \
        "$work/in.centres" "$work/in.dist"
      "$build/bin/brask-d$d" "$work/in.centres" "$work/in.dist" "$dir" 2>/dev/null
      # Instance trees, all of them: what a run could load at most.
      echo "# d$d $kind $n: index $(du -sm "$dir" | cut -f1) MB" >&2
      rest=$(( $(stat -c %s "$dir/global") + $(stat -c %s "$dir/global_STAT") ))
      for set in $sets; do
        case $set in full) prog=x_zorv-d$d ;; *) prog=x_zorv-$set-d$d ;; esac
        read -r wall peak rchar how < <("$work/measure" "$work/out.txt" "$timeout_s" "$build/bin/$prog" "$dir")
        if [ "$how" = ok ]; then
          printf "%-3s %-11s %8s %-10s %9s %9.1f %10.1f %10.1f %8s %8s %9s %9s %8s %8s\n" \
            "$d" "$kind" "$n" "$set" "$wall" "$(echo "$peak/1024" | bc -l)" \
            "$(echo "$rchar/1048576" | bc -l)" "$(echo "($rchar-$rest)/1048576" | bc -l)" \
            "$(value "$work/out.txt" "active groups")" "$(value "$work/out.txt" "ZORV SIZE")" \
            "$(value "$work/out.txt" "pairwise comparison")" \
            "$(value "$work/out.txt" "validate by Stat")" "$(value "$work/out.txt" "IO for global R Tree")" \
            "$(value "$work/out.txt" "IO for loading objects")"
        else
          printf "%-3s %-11s %8s %-10s %9s %s\n" "$d" "$kind" "$n" "$set" "$wall" "$how"
        fi
      done
      if [ "$n" -le 10000 ]; then
        for mode in all-pairs early-exit; do
          extra=(); [ "$mode" = early-exit ] && extra=(--early-exit)
          read -r wall peak rchar how < <("$work/measure" "$work/out.txt" "$timeout_s" \
            "$build/bin/zorv-allpairs-d$d" "$dir" "${extra[@]}")
          printf "%-3s %-11s %8s %-10s %9s %9.1f %10.1f %10s %8s %8s %9s   (%s)\n" "$d" "$kind" "$n" "$mode" \
            "$wall" "$(echo "$peak/1024" | bc -l)" "$(echo "$rchar/1048576" | bc -l)" - - \
            "$(value "$work/out.txt" "all-pairs skyline")" "$(value "$work/out.txt" "exact tests")" "$how"
        done
      fi
      rm -rf "$dir"
    done
  done
done
