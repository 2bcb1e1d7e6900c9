// Insertion and dominance-search throughput of the R*-tree on uniform
// random points, built for one DIM (rtree-bench-d<DIM>).
//
// insert/<M>/<n>: builds a tree of n points with node capacity M (8 from
// page size 0, 42 from a page of 348 + 336 DIM bytes) and reports points
// per second and the time per point. getParent/<M>/<n> and
// isDominate/<M>/<n> run 100000 queries on that tree (built once, outside
// the timing) and report queries per second. Query coordinates are
// uniform in [0, q] with q = 2 (10 / n)^(1/DIM), so that about 10 stored
// points lie at or below a query whatever n is.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "rtree.h"

namespace {

const long kQueries = 100000;

long pageSizeFor(long capacity) { return capacity == 8 ? 0 : 348 + 336 * DIM; }

std::unique_ptr<CRTree> buildTree(long capacity, long n) {
    char name[] = "bench-never-saved";
    std::unique_ptr<CRTree> tree(
        new CRTree(name, pageSizeFor(capacity), 1, 0.5f, 32.0f, 0.4f, 0.3f));
    tree->initRoot();
    std::mt19937 rng(unsigned(n) * 31u + unsigned(capacity));
    std::uniform_real_distribution<float> unit(0, 1);
    float point[DIM];
    for (long id = 1; id <= n; ++id) {
        for (int d = 0; d < DIM; ++d) point[d] = unit(rng);
        tree->insertData(id, point, 1.0f / float(n));
    }
    return tree;
}

std::map<std::pair<long, long>, std::unique_ptr<CRTree>>& cache() {
    static std::map<std::pair<long, long>, std::unique_ptr<CRTree>> trees;
    return trees;
}

CRTree* treeFor(long capacity, long n) {
    std::unique_ptr<CRTree>& slot = cache()[std::make_pair(capacity, n)];
    if (!slot) slot = buildTree(capacity, n);
    return slot.get();
}

std::vector<float> queryPoints(long n) {
    std::mt19937 rng(7);
    float q = float(2.0 * std::pow(10.0 / double(n), 1.0 / DIM));
    std::uniform_real_distribution<float> coord(0, q);
    std::vector<float> points(size_t(kQueries * DIM));
    for (float& c : points) c = coord(rng);
    return points;
}

void insertBench(benchmark::State& state) {
    long capacity = state.range(0), n = state.range(1);
    for (auto _ : state) {
        std::unique_ptr<CRTree> tree = buildTree(capacity, n);
        benchmark::DoNotOptimize(tree->getRoot());
        state.PauseTiming();
        std::unique_ptr<CRTree>& slot = cache()[std::make_pair(capacity, n)];
        if (!slot) slot = std::move(tree);
        tree.reset();
        state.ResumeTiming();
    }
    state.counters["points_per_second"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["time_per_point"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void getParentBench(benchmark::State& state) {
    long capacity = state.range(0), n = state.range(1);
    CRTree* tree = treeFor(capacity, n);
    std::vector<float> points = queryPoints(n);
    std::vector<CEntry*> out;
    long found = 0;
    for (auto _ : state) {
        found = 0;
        for (long i = 0; i < kQueries; ++i) {
            out.clear();
            tree->getParent(&points[size_t(i * DIM)], out);
            found += long(out.size());
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["queries_per_second"] =
        benchmark::Counter(double(kQueries), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["results_per_query"] = double(found) / double(kQueries);
}

void isDominateBench(benchmark::State& state) {
    long capacity = state.range(0), n = state.range(1);
    CRTree* tree = treeFor(capacity, n);
    std::vector<float> points = queryPoints(n);
    long dominated = 0;
    for (auto _ : state) {
        dominated = 0;
        for (long i = 0; i < kQueries; ++i)
            dominated += tree->isDominate(&points[size_t(i * DIM)]) ? 1 : 0;
        benchmark::DoNotOptimize(dominated);
    }
    state.counters["queries_per_second"] =
        benchmark::Counter(double(kQueries), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["dominated_share"] = double(dominated) / double(kQueries);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (long capacity : {8L, 42L})
        for (long n : {100000L, 1000000L}) b->Args({capacity, n});
    b->ArgNames({"M", "n"})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(insertBench)->Name("insert")->Apply(sizes);
BENCHMARK(getParentBench)->Name("getParent")->Apply(sizes);
BENCHMARK(isDominateBench)->Name("isDominate")->Apply(sizes);

BENCHMARK_MAIN();
