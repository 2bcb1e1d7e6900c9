// The divide-and-conquer test against brute force on random pairs of
// objects written by the builder: an independent evaluation of the
// definition at every point that can matter, and the grid references.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "object_dir.h"
#include "options.h"

namespace {

constexpr double kTolerance = 1e-7;
// Largest grid that a reference test is run on.
constexpr double kGridBudget = 1500;

// Coordinates: on a lattice of 1/8 with dyadic probabilities, so that
// every sum is exact; as arbitrary floats; or on the lattice nudged by a
// float step, so that coordinates tie within the 1e-7 slack.
enum class Mode { kExact, kFloat, kNudged };

struct Pair {
    Object a, b;
    Mode mode;
    const char* kind;
};

class Generator {
public:
    Generator(unsigned seed) : m_rng(seed) {}

    Pair next() {
        Mode mode = Mode(pick(3));
        Pair p;
        p.mode = mode;
        switch (pick(6)) {
        case 0:
            p.kind = "independent";
            p.a = object(size(), mode, 0, 4);
            p.b = object(size(), mode, 0, 4);
            break;
        case 1:
            p.kind = "shifted down";
            p.b = object(dominatingSize(), mode, 1, 4);
            p.a = shiftedDown(p.b, mode);
            break;
        case 2:
            p.kind = "nested";
            p.a = object(size(), mode, 1.5, 2.5);
            p.b = object(size(), mode, 0, 4);
            break;
        case 3:
            p.kind = "disjoint";
            p.a = object(size(), mode, 0, 2);
            p.b = object(size(), mode, 1, 4);
            // B beyond A in some dimensions; A may still reach into B's
            // range in the others.
            for (int d = 0; d < DIM; ++d)
                if (d == 0 || pick(2))
                    for (Instance& in : p.b) in.x[d] = coordAt(2.5 + (in.x[d] - 1) / 2, mode);
            break;
        case 4:
            p.kind = "duplicated";
            p.a = duplicated(object(size(), mode, 0, 3), mode);
            p.b = duplicated(object(size(), mode, 1, 4), mode);
            break;
        default:
            p.kind = "copy";
            p.b = object(dominatingSize(), mode, 0, 4);
            p.a = p.b;
            std::shuffle(p.a.begin(), p.a.end(), m_rng);
            break;
        }
        return p;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    // Small objects often, so that the grid references can run.
    int size() { return pick(2) ? 1 + pick(5) : 1 + pick(30); }
    // Proving dominance splits down to every cell that B's instances
    // span, which grows steeply with DIM (see the benchmark): dominating
    // pairs stay smaller in high dimensions to keep the run short.
    int dominatingSize() {
        const int largest = DIM <= 3 ? 30 : DIM == 4 ? 20 : 12;
        return pick(2) ? 1 + pick(5) : 1 + pick(largest);
    }

    float coordAt(double v, Mode mode) {
        if (mode == Mode::kFloat) return float(v);
        float f = float(std::round(v * 8) / 8);
        if (mode == Mode::kNudged && pick(3) == 0)
            f = std::nextafter(f, pick(2) ? FLT_MAX : -FLT_MAX);
        return f;
    }

    float coord(double lo, double hi, Mode mode) {
        return coordAt(std::uniform_real_distribution<double>(lo, hi)(m_rng), mode);
    }

    void setProbabilities(Object& o, Mode mode) {
        if (o.empty()) return;
        if (mode != Mode::kFloat) {
            // Integer weights summing to 1024.
            std::vector<int> w(o.size(), 1);
            for (int left = 1024 - int(o.size()); left > 0; --left) ++w[size_t(pick(int(o.size())))];
            for (size_t k = 0; k < o.size(); ++k) o[k].p = w[k] / 1024.0f;
            return;
        }
        // Arbitrary floats, the last one making the float sum 1.
        for (;;) {
            double total = 0;
            std::vector<double> w(o.size());
            for (double& x : w) total += x = std::uniform_real_distribution<double>(0.05, 1)(m_rng);
            float sum = 0;
            for (size_t k = 0; k + 1 < o.size(); ++k) sum += o[k].p = float(w[k] / total);
            o.back().p = 1.0f - sum;
            if (o.back().p > 0) return;
        }
    }

    Object object(int n, Mode mode, double lo, double hi) {
        Object o(static_cast<size_t>(n));
        for (size_t k = 0; k < o.size(); ++k) {
            for (int d = 0; d < DIM; ++d) {
                // Shared coordinates: reuse one of an earlier instance.
                if (k > 0 && pick(4) == 0)
                    o[k].x[d] = o[size_t(pick(int(k)))].x[d];
                else
                    o[k].x[d] = coord(lo, hi, mode);
            }
        }
        setProbabilities(o, mode);
        return o;
    }

    Object shiftedDown(const Object& b, Mode mode) {
        Object a = b;
        for (Instance& in : a)
            for (int d = 0; d < DIM; ++d)
                if (pick(2)) in.x[d] = coordAt(in.x[d] - coord(0, 1, Mode::kExact), mode);
        std::shuffle(a.begin(), a.end(), m_rng);
        return a;
    }

    Object duplicated(Object o, Mode mode) {
        size_t n = o.size();
        for (size_t k = 0; k < n && o.size() < 30; ++k)
            if (pick(2)) o.push_back(o[k]);
        setProbabilities(o, mode);
        return o;
    }

    std::mt19937 m_rng;
};

// Largest F_B(p) - F_A(p) over all points, counting an instance of B at
// or below p exactly and one of A when it exceeds p by at most slack in
// every coordinate. The largest value is taken at a point that is the
// componentwise maximum of some of B's instances: lowering any coordinate
// to the highest of B's counted instances keeps F_B and cannot raise F_A.
double largestExcessWithin(const Object& a, const Object& b, double slack) {
    std::set<std::array<float, DIM>> points;
    for (const Instance& in : b) {
        std::vector<std::array<float, DIM>> grown;
        for (const auto& p : points) {
            std::array<float, DIM> q;
            for (int d = 0; d < DIM; ++d) q[d] = std::max(p[d], in.x[d]);
            grown.push_back(q);
        }
        points.insert(grown.begin(), grown.end());
        points.insert(in.x);
    }
    auto mass = [](const Object& o, const std::array<float, DIM>& p, double within) {
        double sum = 0;
        for (const Instance& in : o) {
            bool below = true;
            for (int d = 0; d < DIM && below; ++d) below = double(in.x[d]) - double(p[d]) <= within;
            if (below) sum += in.p;
        }
        return sum;
    };
    double largest = -1;
    for (const auto& p : points) largest = std::max(largest, mass(b, p, 0) - mass(a, p, slack));
    return largest;
}

double largestExcess(const Object& a, const Object& b) { return largestExcessWithin(a, b, 0); }

double gridSize(size_t values) { return std::pow(double(values), DIM); }

// Pairs whose coordinates lie near zero or within 1e-8 to 1e-6 of each
// other, where the listings' slack of 1e-7 decides which instances count.
// Dyadic probabilities keep every sum exact.
class NearTieGenerator {
public:
    NearTieGenerator(unsigned seed) : m_rng(seed) {}

    Pair next() {
        Pair p;
        p.mode = Mode::kExact;
        switch (pick(3)) {
        case 0:
            p.kind = "cut within the slack";
            cutWithinSlack(p);
            break;
        case 1:
            p.kind = "near zero";
            p.a = object(1 + pick(6), [&] { return tiny(); });
            p.b = object(1 + pick(6), [&] { return tiny(); });
            break;
        default:
            p.kind = "near ties";
            p.b = object(1 + pick(6), [&] { return float(pick(9)) / 4; });
            p.a = p.b;
            for (Instance& in : p.a)
                for (int d = 0; d < DIM; ++d)
                    if (pick(2)) in.x[d] = float(double(in.x[d]) + tiny());
            setProbabilities(p.a);
            break;
        }
        return p;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    // 0, or +-1e-8 to 1e-6 on a logarithmic scale.
    double tiny() {
        if (pick(5) == 0) return 0;
        double m = std::pow(10.0, std::uniform_real_distribution<double>(-8, -6)(m_rng));
        return pick(2) ? m : -m;
    }
    // The largest float that the listings still take as lying at or below
    // bound, then moved down by a few floats or by a tiny amount.
    float justWithinSlack(float bound) {
        float x = float(double(bound) + kTolerance);
        while (double(x) - double(bound) > kTolerance) x = std::nextafter(x, -FLT_MAX);
        while (double(std::nextafter(x, FLT_MAX)) - double(bound) <= kTolerance)
            x = std::nextafter(x, FLT_MAX);
        switch (pick(3)) {
        case 0: return x;
        case 1:
            for (int k = pick(4); k > 0; --k) x = std::nextafter(x, -FLT_MAX);
            return x;
        default: return float(double(x) + tiny());
        }
    }

    template <class Coord>
    Object object(int n, Coord coord) {
        Object o(static_cast<size_t>(n));
        for (size_t k = 0; k < o.size(); ++k)
            for (int d = 0; d < DIM; ++d)
                o[k].x[d] = k > 0 && pick(4) == 0 ? o[size_t(pick(int(k)))].x[d] : coord();
        setProbabilities(o);
        return o;
    }

    void setProbabilities(Object& o) {
        std::vector<int> w(o.size(), 1);
        for (int left = 1024 - int(o.size()); left > 0; --left) ++w[size_t(pick(int(o.size())))];
        for (size_t k = 0; k < o.size(); ++k) o[k].p = w[k] / 1024.0f;
    }

    // Disjoint boxes where A reaches into B's range in one dimension only:
    // the starting region ends at A's upper bound there, and B's instances
    // just above it are listed through the slack. The spread is wide
    // enough for the coarse sets to split too.
    void cutWithinSlack(Pair& p) {
        const int cut = pick(DIM);
        const double spread = pick(2) ? 1e-6 * (1 + pick(100)) : 1 + pick(6);
        const float top = float(tiny());
        p.a = object(2 + pick(3), [] { return 0.0f; });
        p.b = object(2 + pick(3), [] { return 0.0f; });
        for (Instance& in : p.a) {
            for (int d = 0; d < DIM; ++d) in.x[d] = float(pick(3)) / 4;
            in.x[cut] = float(double(top) - spread * std::uniform_real_distribution<double>(0, 1)(m_rng));
        }
        p.a[0].x[cut] = float(double(top) - spread);
        p.a[1].x[cut] = top;
        for (Instance& in : p.b) {
            for (int d = 0; d < DIM; ++d) in.x[d] = 1 + float(pick(3)) / 4;
            in.x[cut] = float(double(top) - spread / 2 * std::uniform_real_distribution<double>(0, 1)(m_rng));
        }
        p.b[0].x[cut] = float(double(top) - spread / 2);
        p.b[1].x[cut] = justWithinSlack(top);
    }

    std::mt19937 m_rng;
};

// n pairs from gen; objects gets pair i's A at 2i and its B at 2i + 1.
template <class Gen>
std::vector<Pair> drawPairs(Gen& gen, int n, std::vector<Object>& objects) {
    std::vector<Pair> pairs;
    for (int i = 0; i < n; ++i) {
        pairs.push_back(gen.next());
        objects.push_back(pairs.back().a);
        objects.push_back(pairs.back().b);
    }
    return pairs;
}

}  // namespace

TEST(GroupRandomAgreement, DominateAgreesWithBruteForceOnBuilderData) {
    const int kPairs = 1000;
    Generator gen(20240 + DIM);
    std::vector<Object> objects;
    std::vector<Pair> pairs = drawPairs(gen, kPairs, objects);
    ObjectDir dir(objects, ObjectDir::kBrask);
    ASSERT_EQ(dir.size(), objects.size());

    int checked = 0, dominated = 0, withinTolerance = 0;
    for (int i = 0; i < kPairs; ++i) {
        const Pair& pair = pairs[size_t(i)];
        for (int way = 0; way < 2; ++way) {
            const Object& a = way ? pair.b : pair.a;
            const Object& b = way ? pair.a : pair.b;
            CGroup* ga = dir.group(size_t(2 * i + way));
            CGroup* gb = dir.group(size_t(2 * i + 1 - way));
            double excess = largestExcess(a, b);
            bool truth = excess <= kTolerance;
            bool answer = ga->dominate(gb);
            std::string what = std::string(pair.kind) + " pair " + std::to_string(i) +
                               (way ? " reversed" : "") + ", excess " + std::to_string(excess * 1e7) + "e-7";
            // A violation that the test finds is a real one, in every set.
            if (!answer && pair.mode != Mode::kFloat) {
                ASSERT_FALSE(truth) << what;
            }
            if (!zorv_options::kFineThresholds || pair.mode == Mode::kNudged) continue;

            ++checked;
            dominated += truth;
            if (answer != truth && pair.mode == Mode::kFloat && std::fabs(excess - kTolerance) < 1e-6) {
                // Arbitrary float probabilities: the tree walks sum in float
                // and in their own order, the reference in double, so an
                // excess this close to the tolerance may come out either
                // way. Not a fault of the test.
                ++withinTolerance;
                continue;
            }
            ASSERT_EQ(answer, truth) << what;

            if (gridSize(b.size() + 1) <= kGridBudget) {
                // NaiveDominate2 allows 1e-6: with exact sums no excess lies
                // between the two tolerances.
                bool reference = ga->NaiveDominate2(gb);
                if (pair.mode == Mode::kExact) {
                    ASSERT_EQ(reference, truth) << what;
                }
            }
            if (gridSize(a.size() + b.size() + 1) <= kGridBudget) {
                ::testing::internal::CaptureStdout();
                bool reference = ga->TooNaiveDominate(gb);
                ::testing::internal::GetCapturedStdout();
                if (pair.mode == Mode::kExact) {
                    ASSERT_EQ(reference, truth) << what;
                }
            }
        }
        dir.group(size_t(2 * i))->unload();
        dir.group(size_t(2 * i + 1))->unload();
    }
    if (zorv_options::kFineThresholds) {
        // Both answers must be well represented for the comparison to mean
        // anything.
        EXPECT_GT(dominated, checked / 10);
        EXPECT_LT(dominated, checked - checked / 10);
    }
    RecordProperty("float pairs within the tolerance", withinTolerance);
}

// Near zero and near ties the test may only err by less than its
// resolution: a violation that it reports is one by the exact definition,
// and a dominance that it reports holds once A's instances may exceed the
// point by the width below which it splits no region.
TEST(GroupRandomAgreement, DominateHoldsWithinItsResolutionNearZeroAndNearTies) {
    const int kPairs = 600;
    const double resolution = (zorv_options::kFineThresholds ? 0.001 : 1.0) + 2 * kTolerance;
    NearTieGenerator gen(7300 + DIM);
    std::vector<Object> objects;
    std::vector<Pair> pairs = drawPairs(gen, kPairs, objects);
    ObjectDir dir(objects, ObjectDir::kBrask);
    ASSERT_EQ(dir.size(), objects.size());
    int mustDominate = 0, mustFail = 0;
    for (int i = 0; i < kPairs; ++i) {
        const Pair& pair = pairs[size_t(i)];
        for (int way = 0; way < 2; ++way) {
            const Object& a = way ? pair.b : pair.a;
            const Object& b = way ? pair.a : pair.b;
            double exact = largestExcessWithin(a, b, 0);
            double loose = largestExcessWithin(a, b, resolution);
            bool answer = dir.group(size_t(2 * i + way))->dominate(dir.group(size_t(2 * i + 1 - way)));
            std::string what = std::string(pair.kind) + " pair " + std::to_string(i) +
                               (way ? " reversed" : "") + ", excess " + std::to_string(exact * 1e7) + "e-7";
            mustDominate += exact <= kTolerance;
            mustFail += loose > kTolerance;
            if (answer) {
                ASSERT_LE(loose, kTolerance) << what;
            } else {
                ASSERT_GT(exact, kTolerance) << what;
            }
        }
        dir.group(size_t(2 * i))->unload();
        dir.group(size_t(2 * i + 1))->unload();
    }
    RecordProperty("pairs that must dominate", mustDominate);
    RecordProperty("pairs that must fail", mustFail);
    EXPECT_GT(mustDominate, kPairs / 10);
    if (zorv_options::kFineThresholds) {
        EXPECT_GT(mustFail, kPairs / 10);
    }
}
