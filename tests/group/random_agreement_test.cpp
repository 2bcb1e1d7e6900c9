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

// Largest F_B(p) - F_A(p) over all points, counting an instance at or
// below p exactly. The largest value is taken at a point that is the
// componentwise maximum of some of B's instances: lowering any coordinate
// to the highest of B's counted instances keeps F_B and cannot raise F_A.
double largestExcess(const Object& a, const Object& b) {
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
    auto mass = [](const Object& o, const std::array<float, DIM>& p) {
        double sum = 0;
        for (const Instance& in : o) {
            bool below = true;
            for (int d = 0; d < DIM && below; ++d) below = in.x[d] <= p[d];
            if (below) sum += in.p;
        }
        return sum;
    };
    double largest = -1;
    for (const auto& p : points) largest = std::max(largest, mass(b, p) - mass(a, p));
    return largest;
}

double gridSize(size_t values) { return std::pow(double(values), DIM); }

}  // namespace

TEST(GroupRandomAgreement, DominateAgreesWithBruteForceOnBuilderData) {
    const int kPairs = 1000;
    Generator gen(20240 + DIM);
    std::vector<Pair> pairs;
    std::vector<Object> objects;
    for (int i = 0; i < kPairs; ++i) {
        pairs.push_back(gen.next());
        objects.push_back(pairs.back().a);
        objects.push_back(pairs.back().b);
    }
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
