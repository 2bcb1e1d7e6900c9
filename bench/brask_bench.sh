#!/usr/bin/env bash
# Times the synthetic-mode builder (DIM 3) on generated directories of 10^4
# and 10^5 objects of 10 instances, next to the floor of the same machine:
# a minimal program that only creates the same files with the same sizes.
# Reports wall time and peak resident memory of both; the goal is brask
# within 1.5 times the floor's time.
#
#   bench/brask_bench.sh [build-dir] [object counts...]
#   bench/brask_bench.sh build 10000 100000        (the defaults)
#
# BENCH_TMP chooses where the directories go (default: a fresh dir in /tmp;
# 10^5 objects take about 400 MB). Equal seeds give equal inputs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10000 100000)
case "$build" in /*) ;; *) build="$root/$build" ;; esac

if [ ! -x "$build/bin/brask-d3" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$build" --target brask-d3 -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
fi
brask="$build/bin/brask-d3"

work="$(mktemp -d "${BENCH_TMP:-/tmp}/brask-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The floor: one open, one write and one close per file, as brask does.
cat > "$work/floor.cpp" <<'CPP'
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>
// Creates dir/name of the given size for every line "name size" of stdin.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    char name[4096];
    long long size;
    std::vector<char> zeros;
    while (std::scanf("%4095s %lld", name, &size) == 2) {
        if ((long long)zeros.size() < size) zeros.resize(size_t(size));
        std::string path = std::string(argv[1]) + "/" + name;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, zeros.data(), size_t(size)) != size || close(fd) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
CPP
g++ -O2 -o "$work/floor" "$work/floor.cpp"

# Runs a command (stdin from a file or "-"), prints "wall_seconds peak_kb"
# of that command alone: a small forker, so the peak is not the shell's.
cat > "$work/measure.cpp" <<'CPP'
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char** argv) {
    if (argc < 3) return 2;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (std::string(argv[1]) != "-") dup2(open(argv[1], O_RDONLY), 0);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    wait4(pid, &status, 0, &usage);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "command failed: %s\n", argv[2]);
        return 1;
    }
    std::printf("%.3f %ld\n", wall, usage.ru_maxrss);
    return 0;
}
CPP
g++ -O2 -o "$work/measure" "$work/measure.cpp"
measure() { "$work/measure" "$@"; }

printf '%-9s %10s %12s %10s %12s %8s\n' objects "brask s" "brask MB" "floor s" "floor MB" ratio
for n in "${counts[@]}"; do
  python3 "$root/scripts/gen_data.py" synthetic --dim 3 --templates 100 --instances 10 \
    --objects "$n" --centres independent --seed 1 --decimals 2 "$work/c.txt" "$work/d.bin"
  mkdir "$work/out"
  read -r bt bm < <(measure - "$brask" "$work/c.txt" "$work/d.bin" "$work/out")
  (cd "$work/out" && find . -maxdepth 1 -type f -printf '%f %s\n') > "$work/sizes.txt"
  rm -rf "$work/out"
  mkdir "$work/floor-out"
  read -r ft fm < <(measure "$work/sizes.txt" "$work/floor" "$work/floor-out")
  rm -rf "$work/floor-out"
  awk -v n="$n" -v bt="$bt" -v bm="$bm" -v ft="$ft" -v fm="$fm" 'BEGIN {
    printf "%-9d %10.2f %12.1f %10.2f %12.1f %8.2f\n", n, bt, bm / 1024, ft, fm / 1024, bt / ft }'
done
echo "goal: ratio (brask time / floor time) at most 1.5"
