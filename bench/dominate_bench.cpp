// The exact dominance test on pairs of objects of 10, 100 and 1000
// instances, dominating and not, next to the grid reference NaiveDominate2
// where its (n+1)^DIM grid stays small enough to finish.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "group.h"

namespace {

struct Point {
    float x[DIM];
    float p;
};

// How A is made from B (same instance count):
//   shifted   every instance of B moved down by up to 0.5 per coordinate
//             (A dominates B; the corners of most regions settle them)
//   copy      B's instances in another order (A dominates B only within
//             the tolerance: no region settles before it is point-sized)
//   reweighed B's points with the probabilities permuted (not dominating)
enum Kind { kShifted, kCopy, kReweighed };

std::vector<Point> randomObject(std::mt19937& rng, int n) {
    std::uniform_real_distribution<float> coord(0, 10);
    std::vector<Point> o(static_cast<size_t>(n));
    for (Point& q : o) {
        for (float& v : q.x) v = coord(rng);
        q.p = 1.0f / 1024;
    }
    // Dyadic weights summing to 1: every float sum is exact.
    for (int left = 1024 - n; left > 0; --left) o[rng() % o.size()].p += 1.0f / 1024;
    return o;
}

std::vector<Point> derived(std::mt19937& rng, const std::vector<Point>& b, Kind kind) {
    std::vector<Point> a = b;
    std::uniform_real_distribution<float> shift(0, 0.5f);
    if (kind == kShifted)
        for (Point& q : a)
            for (float& v : q.x) v -= shift(rng);
    if (kind == kCopy) std::shuffle(a.begin(), a.end(), rng);
    if (kind == kReweighed)
        for (size_t k = 0; k + 1 < a.size(); ++k) std::swap(a[k].p, a[k + 1 + rng() % (a.size() - k - 1)].p);
    return a;
}

void writeTree(const std::string& dir, int id, const std::vector<Point>& o) {
    std::string name = dir + "/" + std::to_string(id);
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    CRTree tree(buf.data(), 0, 1, 0.5f, 32, 0.4f, 0.3f);
    tree.initRoot();
    for (size_t k = 0; k < o.size(); ++k) {
        float p[DIM];
        for (int d = 0; d < DIM; ++d) p[d] = o[k].x[d];
        tree.insertData(long(k + 1), p, o[k].p);
    }
    tree.saveTree();
}

CRectangle boxOf(const std::vector<Point>& o) {
    CRectangle box(o[0].x);
    for (const Point& q : o) {
        CRectangle r(q.x);
        box.combine(&r);
    }
    return box;
}

// A loaded pair in a directory of its own.
struct LoadedPair {
    char dir[64];
    CGroup* a;
    CGroup* b;

    LoadedPair(int n, Kind kind) {
        std::strcpy(dir, "/tmp/dominate-bench-XXXXXX");
        if (!mkdtemp(dir)) std::abort();
        std::mt19937 rng(unsigned(n * 7 + kind));
        std::vector<Point> pb = randomObject(rng, n);
        std::vector<Point> pa = derived(rng, pb, kind);
        writeTree(dir, 0, pa);
        writeTree(dir, 1, pb);
        std::strcpy(CGroup::m_path, dir);
        CRectangle boxA = boxOf(pa), boxB = boxOf(pb);
        a = new CGroup(0, nullptr, &boxA);
        b = new CGroup(1, nullptr, &boxB);
        a->load();
        b->load();
    }
    ~LoadedPair() {
        delete a;
        delete b;
        std::remove((std::string(dir) + "/0").c_str());
        std::remove((std::string(dir) + "/1").c_str());
        std::remove(dir);
    }
};

void BM_dominate(benchmark::State& state) {
    LoadedPair pair(int(state.range(0)), Kind(state.range(1)));
    bool answer = false;
    for (auto _ : state) benchmark::DoNotOptimize(answer = pair.a->dominate(pair.b));
    state.counters["dominates"] = answer;
    state.SetComplexityN(state.range(0));
}

void BM_NaiveDominate2(benchmark::State& state) {
    LoadedPair pair(int(state.range(0)), Kind(state.range(1)));
    bool answer = false;
    for (auto _ : state) benchmark::DoNotOptimize(answer = pair.a->NaiveDominate2(pair.b));
    state.counters["dominates"] = answer;
}

// Largest n per kind that finishes within a minute (see bench/README.md).
int largestN(int kind) {
    if (kind == kReweighed) return 1000;
    if (kind == kShifted) return DIM <= 3 ? 1000 : 100;
    return DIM <= 3 ? 100 : 10;
}

void dominateArgs(benchmark::internal::Benchmark* b) {
    for (int kind : {kShifted, kCopy, kReweighed})
        for (int n : {10, 100, 1000})
            if (n <= largestN(kind)) b->Args({n, kind});
    b->ArgNames({"n", "kind"})->Unit(benchmark::kMillisecond);
}

void naiveArgs(benchmark::internal::Benchmark* b) {
    for (int kind : {kShifted, kCopy, kReweighed})
        for (int n : {10, 100, 1000})
            if (std::pow(n + 1.0, DIM) <= 2e6) b->Args({n, kind});
    b->ArgNames({"n", "kind"})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_dominate)->Apply(dominateArgs);
BENCHMARK(BM_NaiveDominate2)->Apply(naiveArgs);

BENCHMARK_MAIN();
