// Each option set against an all-pairs skyline with that set's own test, on
// data full of ties: coordinates on a grid, point-like objects, weights 1/n
// with n not a power of two, near the origin and far from it, where the
// float sums of the expected positions round the most.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include "engine_fixture.h"
#include "process.h"
#include "program.h"
#include "summary_bounds.h"

namespace {

struct TiedCase {
    const char* name;
    double shift;      // added to every coordinate
    double step;       // grid spacing
    double spread;     // instances lie within spread of their centre
    unsigned seed;
};

// A real-data file: 300 objects of 3 to 11 instances on a grid.
std::string tiedData(const TiedCase& c) {
    std::mt19937 rng(c.seed + DIM);
    std::uniform_real_distribution<double> unit(0, 1);
    std::ostringstream out;
    out.precision(10);
    const int objects = 300;
    out << objects << " " << DIM << "\n";
    for (int i = 0; i < objects; i++) {
        std::vector<double> centre(DIM);
        for (double& v : centre) v = 40 * c.step * unit(rng);
        int n = 3 + static_cast<int>(9 * unit(rng));
        out << i << " " << n << "\n";
        for (int k = 0; k < n; k++) {
            out << k;
            for (int d = 0; d < DIM; d++) {
                double x = centre[d] + c.spread * (2 * unit(rng) - 1);
                out << " " << c.shift + c.step * std::round(x / c.step);
            }
            out << "\n";
        }
    }
    return out.str();
}

// Runs the program and then the search in-process on m_dir, and checks the
// skyline against this set's test on every ordered pair.
class AllPairsTest : public EngineTest {
protected:
    struct Counts {
        int skyline;      // objects the search reports
        int undominated;  // objects that no other object dominates
    };

    // The search's promises: no reported object is dominated by an object
    // that it accepted, and every object left out is dominated by one. On
    // data whose relation has no chain (A dominates B, B dominates C, A not
    // C) it then holds exactly the objects that nothing dominates, but that
    // of objects dominating each other one stays.
    Counts expectAllPairsSkyline(bool chains = false);
};

AllPairsTest::Counts AllPairsTest::expectAllPairsSkyline(bool chains) {
    // The program first: a refusal ends it with its message, where
    // in-process it would end this test binary unreported.
    RunResult r = runProgram({zorvProgram(), m_dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    if (r.status != 0) return Counts{-1, -1};
    runOnDirectory();
    const long n = m_zorv->m_numGroups;
    std::vector<std::vector<char>> dom = pairwiseDominance();
    // Every object that the search accepted stays in its result tree.
    std::vector<char> accepted(n, 0);
    std::vector<CEntry*> inResult;
    m_zorv->m_resultTree->getParent(m_zorv->m_farPoint, inResult);
    for (CEntry* p : inResult) accepted[m_zorv->getGroupByE(p)->m_id] = 1;

    int got = 0, ties = 0, undominated = 0;
    for (long b = 0; b < n; b++) {
        bool inSkyline = group(b)->m_status == CGroup::IN_SKYLINE;
        got += inSkyline;
        // The result tree holds what the search accepted: what is still in
        // the skyline and what a later object demoted.
        EXPECT_EQ(bool(accepted[b]), inSkyline || group(b)->m_status == CGroup::DEMOTED)
            << "object " << b << " status " << group(b)->m_status;
        bool strictly = false, mutual = false, byAccepted = false;
        for (long a = 0; a < n; a++) {
            if (!dom[a][b]) continue;
            byAccepted = byAccepted || accepted[a];
            if (dom[b][a]) mutual = true;
            else strictly = true;
        }
        ties += mutual;
        undominated += !strictly && !mutual;
        EXPECT_EQ(inSkyline, !byAccepted) << "object " << b;
        if (chains) continue;
        if (strictly) {
            EXPECT_FALSE(inSkyline) << "object " << b << " is dominated";
        } else if (!mutual) {
            EXPECT_TRUE(inSkyline) << "object " << b << " is dominated by none";
        } else if (inSkyline) {
            for (long a = 0; a < n; a++) {
                if (a != b && group(a)->m_status == CGroup::IN_SKYLINE) {
                    EXPECT_FALSE(dom[a][b]) << "objects " << a << " and " << b
                                            << " dominate each other; both stayed";
                }
            }
        } else {
            bool keptOne = false;
            for (long a = 0; a < n; a++)
                keptOne = keptOne || (dom[a][b] && group(a)->m_status == CGroup::IN_SKYLINE);
            EXPECT_TRUE(keptOne) << "object " << b << " and all that dominate it left";
        }
    }
    EXPECT_EQ(m_zorv->m_numSkyline, got);
    RecordProperty("skyline", got);
    RecordProperty("ties", ties);
    EXPECT_EQ(zorvSize(r.out), got);
    return Counts{got, undominated};
}

class TiedOracleTest : public AllPairsTest, public ::testing::WithParamInterface<TiedCase> {};

TEST_P(TiedOracleTest, SkylineEqualsAllPairsSkyline) {
    const TiedCase& c = GetParam();
    TempDir inputs;
    writeFile(inputs.file("real.txt"), tiedData(c));
    RunResult built = runProgram({binPath("brask-real-d" + std::to_string(DIM)),
                                  inputs.file("real.txt"), m_dir.path()});
    ASSERT_EQ(built.status, 0) << built.err;
    expectAllPairsSkyline();
}

INSTANTIATE_TEST_SUITE_P(
    Ties, TiedOracleTest,
    ::testing::Values(TiedCase{"gridNearZero", 0, 10, 30, 1},
                      TiedCase{"pointLikeNearZero", 0, 10, 4, 2},
                      TiedCase{"pointLikeFineGrid", 0, 0.5, 0.3, 3},
                      TiedCase{"gridFarFromZero", 3145728, 10, 30, 4},
                      TiedCase{"pointLikeFarFromZero", 3145728, 10, 4, 5},
                      TiedCase{"pointLikeBelowZero", -2097152, 10, 4, 6}),
    [](const ::testing::TestParamInfo<TiedCase>& info) { return std::string(info.param.name); });

// Small inputs whose answer the definition settles, in every option set:
// a real-data file, or a centres and a distribution file.
struct Repro {
    const char* name;
    std::string real;
    int size;  // the skyline size
    std::string centres = "", dist = "";
    // The relation has a chain here: the search's answer is not the
    // all-pairs one, which leaves out every object that another dominates.
    int undominated = -1;
};

// A synthetic template: instances of DIM coordinates, each with its float.
struct Template {
    std::vector<std::vector<std::string>> offsets;
    std::vector<float> probs;
};

std::string distFile(const std::vector<Template>& ts) {
    std::string bytes;
    putInt32(bytes, int(ts.size()));
    putInt32(bytes, DIM);
    for (size_t t = 0; t < ts.size(); t++) {
        putInt32(bytes, int(t));
        putInt32(bytes, int(ts[t].probs.size()));
        for (int d = 0; d < 2 * DIM; d++) putFloat(bytes, 0);
        for (size_t k = 0; k < ts[t].probs.size(); k++) {
            const std::vector<std::string>& lead = ts[t].offsets[k];
            for (int d = 0; d < DIM; d++)
                putFloat(bytes, std::stof(d < int(lead.size()) ? lead[d] : lead.back()));
            putFloat(bytes, ts[t].probs[k]);
        }
    }
    return bytes;
}

// n centres, each the lead's coordinates, the last one repeated.
std::string centresFile(int n, std::vector<std::string> lead) {
    std::string s = std::to_string(n) + " " + std::to_string(DIM) + "\n";
    for (int i = 0; i < n; i++) {
        for (int d = 0; d < DIM; d++) s += (d < int(lead.size()) ? lead[d] : lead.back()) + " ";
        s += "\n";
    }
    return s;
}

std::string instance(int k, std::vector<std::string> lead) {
    std::string s = std::to_string(k);
    for (int d = 0; d < DIM; d++) s += " " + (d < int(lead.size()) ? lead[d] : lead.back());
    return s + "\n";
}

std::vector<Repro> repros() {
    std::vector<Repro> rs;
    // A = {(1, 7)} dominates B = {(2, 7) .. (10, 7)}, weights 1/9, whose
    // float mean of 7 is stored below 7.
    std::string t = "2 " + std::to_string(DIM) + "\n0 1\n" + instance(1, {"1", "7"}) + "1 9\n";
    for (int k = 1; k <= 9; k++) t += instance(k, {std::to_string(k + 1), "7"});
    rs.push_back({"dominatorAboveTheRoundedMean", t, 1});
    // Object 1 dominates object 0: equal means and boxes, and object 0
    // comes first in every heap order.
    rs.push_back({"dominatorWithEqualKeys",
                  "2 " + std::to_string(DIM) + "\n1 2\n" + instance(0, {"0", "1"}) +
                      instance(1, {"1", "0"}) + "0 2\n" + instance(0, {"0"}) + instance(1, {"1"}),
                  1});
    // Finite coordinates whose variance overflows: nothing dominates.
    rs.push_back({"infiniteVariance",
                  std::to_string(3) + " " + std::to_string(DIM) + "\n0 2\n" + instance(1, {"0"}) +
                      instance(2, {"4e19", "1"}) + "1 1\n" + instance(1, {"1"}) + "2 1\n" +
                      instance(1, {"5e19", "2"}),
                  2});
    // The statistics bound on a mean whose rounding is as large as its
    // margin: 21 of 64 instances at M, the rest a quarter above, against
    // one object at (2, M) for two thirds and (2, M + 4) for the rest.
    const double M = 3145728;
    std::ostringstream s;
    s.precision(10);
    s << "2 " << DIM << "\n0 64\n";
    for (int i = 0; i < 64; i++) {
        s << i + 1 << " 0";
        for (int d = 1; d < DIM; d++) s << " " << (d < DIM - 1 ? 1.0 : (i < 21 ? M : M + 0.25));
        s << "\n";
    }
    s << "1 3\n";
    for (int i = 0; i < 3; i++) {
        s << i + 1 << " 1";
        for (int d = 1; d < DIM; d++) s << " " << (d < DIM - 1 ? 2.0 : (i == 0 ? M : M + 4));
        s << "\n";
    }
    if (DIM >= 3) rs.push_back({"statisticsOnARoundedMean", s.str(), 2});
    // Nine of ten instances 1.1e-7 above the corner, which getCDF counts
    // within FLT_EPSILON and the exact test does not: just above the
    // corner object 1 holds 0.5, object 0 only 0.1.
    t = "2 " + std::to_string(DIM) + "\n0 10\n" + instance(0, {"0", "1"});
    for (int k = 1; k <= 9; k++) t += instance(k, {"1.1e-7", "1"});
    t += "1 2\n" + instance(0, {"0", "1"}) + instance(1, {"10", "1"});
    rs.push_back({"statisticsCountsWhatTheTestCounts", t, 2});
    // Object 0 holds a quarter at the origin and the rest 1e-8 above it,
    // object 1 three quarters at the origin: the marginal pre-test, which
    // counts nothing above the origin there, finds that 0 does not dominate
    // 1, so the statistics test may not count 0's mass just above it.
    t = "2 " + std::to_string(DIM) + "\n0 4\n" + instance(0, {"0"});
    for (int k = 1; k < 4; k++) t += instance(k, {"0", "1e-8"});
    t += "1 4\n";
    for (int k = 0; k < 3; k++) t += instance(k, {"0"});
    t += instance(3, {"10"});
    rs.push_back({"statisticsOnMassJustAboveTheCorner", t, 2});
    // A total of 1 + 5u (u = 2^-24), accepted as 1, moves the mean near
    // 2^24 by 5 units more than its rounding: the bound must allow for it,
    // as F_1 - F_0 = 0.005 at the low corner.
    const float u = 0x1p-24f;
    const float p = 0.495f;
    rs.push_back({"statisticsOnATotalOfOneUpToRounding", "", 2,
                  centresFile(2, {"16777214", "1"}),
                  distFile({{{{"0"}, {"1", "0"}}, {p, 1 - p}},
                            {{{"0"}, {"64", "0"}}, {0.5f + 2 * u, 0.5f + 3 * u}}})});
    // Object 1's total, 1 + 4u, counts as 1: object 0 dominates it, as it
    // would with 0.5 in place of 0.5 + 4u.
    rs.push_back({"totalsAcceptedAsOneCountAsOne", "", 1, centresFile(2, {"0"}),
                  distFile({{{{"0"}, {"10"}}, {0.5f, 0.5f}},
                            {{{"1"}, {"11"}}, {0.5f, 0.5f + 4 * u}}})});
    // The float sums of 27 weights 1/27 at object 1's upper corner pass its
    // total by more than the tolerance: its whole mass counts as 1 all the
    // same, and object 0 dominates object 1.
    t = "2 " + std::to_string(DIM) + "\n0 2\n" + instance(0, {"0"}) + instance(1, {"100"}) +
        "1 27\n";
    for (int k = 0; k < 27; k++) t += instance(k, {std::to_string(k < 13 ? k + 1 : k + 100)});
    rs.push_back({"wholeObjectCountsAsOne", t, 1});
    // Totals of 1 - 4u and 1, both accepted as 1: as shares, object 1's
    // 0.5 + 2u at 1 is not above object 0's 0.5 at 0 (and, for the marginal
    // pre-test, at 2).
    rs.push_back({"massesAreSharesOfTheTotal", "", 1, centresFile(2, {"0"}),
                  distFile({{{{"0"}, {"2"}, {"10"}}, {0.5f, 0, 0.5f - 4 * u}},
                            {{{"1"}, {"11"}}, {0.5f + 2 * u, 0.5f - 2 * u}}})});
    // A chain: object k holds 0.5 + k u at 0 and 0.9 - 2k u up to 0.5, so 0
    // dominates 1 and 1 dominates 2, but 0 does not dominate 2. The search
    // takes 0, leaves 1 out and keeps 2; only 0 is dominated by none.
    const float f9 = 0.9f;
    std::vector<Template> chain;
    for (int k = 0; k < 3; k++)
        chain.push_back({{{"0"}, {"0.5"}, {"1"}},
                         {0.5f + k * u, f9 - 0.5f - 3 * k * u, 1 - f9 + 2 * k * u}});
    rs.push_back({"nonTransitiveChain", "", 2, centresFile(3, {"0"}), distFile(chain), 1});
    return rs;
}

class TiedReproTest : public AllPairsTest, public ::testing::WithParamInterface<Repro> {};

TEST_P(TiedReproTest, EveryOptionSetGivesTheDefinitionsAnswer) {
    const Repro& r = GetParam();
    TempDir inputs;
    RunResult built;
    if (r.dist.empty()) {
        writeFile(inputs.file("real.txt"), r.real);
        built = runProgram({binPath("brask-real-d" + std::to_string(DIM)), inputs.file("real.txt"),
                            m_dir.path()});
    } else {
        writeFile(inputs.file("centres.txt"), r.centres);
        writeFile(inputs.file("dist.bin"), r.dist);
        built = runProgram({binPath("brask-d" + std::to_string(DIM)), inputs.file("centres.txt"),
                            inputs.file("dist.bin"), m_dir.path()});
    }
    ASSERT_EQ(built.status, 0) << built.err;
    Counts counts = expectAllPairsSkyline(r.undominated >= 0);
    EXPECT_EQ(counts.skyline, r.size);
    if (r.undominated >= 0) {
        EXPECT_EQ(counts.undominated, r.undominated);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Repros, TiedReproTest, ::testing::ValuesIn(repros()),
    [](const ::testing::TestParamInfo<Repro>& info) { return std::string(info.param.name); });

// Eight weights whose float sum, the root's weight, lies 10u below 1 and
// passes the load check, while their exact sum lies 11.25u below 1, beyond
// the check's tolerance: the search's bounds must allow for the larger gap.
TEST_F(AllPairsTest, AnAcceptedTotalLiesWithinTheMassBound) {
    const std::vector<float> ws = {0x1.e48e16p-4f, 0x1.5c7a4cp-3f, 0x1.5ae72p-3f,
                                   0x1.56016ap-4f, 0x1.b6c2dcp-4f, 0x1.d705dap-4f,
                                   0x1.3e5c92p-4f, 0x1.4543d6p-3f};
    Template t;
    for (size_t k = 0; k < ws.size(); k++) t.offsets.push_back({std::to_string(k)});
    t.probs = ws;
    TempDir inputs;
    writeFile(inputs.file("centres.txt"), centresFile(1, {"0"}));
    writeFile(inputs.file("dist.bin"), distFile({t}));
    RunResult built = runProgram({binPath("brask-d" + std::to_string(DIM)),
                                  inputs.file("centres.txt"), inputs.file("dist.bin"), m_dir.path()});
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(expectAllPairsSkyline().skyline, 1);
    CGroup* g = group(0);
    g->load();
    double gap = std::fabs(g->m_total - 1);
    EXPECT_GT(gap, summary_bounds::massTolerance(8));
    EXPECT_LE(gap, summary_bounds::massBound(8));
}

}  // namespace

namespace {

// Template 0 holds half the probability near the origin, template 1 all of
// it far away: the search's shortcuts assume a total of 1, so the query
// program refuses, naming the object, where the builder takes it as given.
TEST(TiedRepros, ObjectsWhoseProbabilitiesSumBelowOneAreRefused) {
    TempDir tmp;
    std::string bytes;
    putInt32(bytes, 2);
    putInt32(bytes, DIM);
    for (int t = 0; t < 2; t++) {
        putInt32(bytes, t);
        putInt32(bytes, 2);
        for (int d = 0; d < DIM; d++) putFloat(bytes, 0);
        for (int d = 0; d < DIM; d++) putFloat(bytes, 1);
        for (int k = 0; k < 2; k++) {
            for (int d = 0; d < DIM; d++) putFloat(bytes, float(k));
            putFloat(bytes, t == 0 ? 0.25f : 0.5f);
        }
    }
    writeFile(tmp.file("dist.bin"), bytes);
    std::ostringstream centres;
    centres << "2 " << DIM << "\n";
    for (int i = 0; i < 2; i++) {
        for (int d = 0; d < DIM; d++) centres << (i == 0 ? 1000 : 3000) << " ";
        centres << "\n";
    }
    writeFile(tmp.file("centres.txt"), centres.str());
    std::string dir = tmp.file("index");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    RunResult built = runProgram({binPath("brask-d" + std::to_string(DIM)),
                                  tmp.file("centres.txt"), tmp.file("dist.bin"), dir});
    ASSERT_EQ(built.status, 0) << built.err;
    RunResult q = runProgram({zorvProgram(), dir});
    EXPECT_EQ(q.status, 3) << q.out;
    EXPECT_NE(q.err.find("object 0: its probabilities sum to 0.5"), std::string::npos) << q.err;
    EXPECT_NE(q.err.find("the index was built from probabilities that do not sum to 1"),
              std::string::npos)
        << q.err;
    EXPECT_EQ(q.out.find(" # ZORV SIZE "), std::string::npos);
}

}  // namespace

namespace {

// Indexes that brask writes from valid data are answered: a thousand
// instances sharing a coordinate whose float mean is stored as it is (a
// variance of 0), a far instance of small weight whose float square
// overflows (a variance of +inf), in both builder modes, and an object
// that dominates one accepted before it.
TEST(TiedRepros, ValidIndexesAreNotRefused) {
    const std::string dim = std::to_string(DIM);
    std::string shared = "1 " + dim + "\n0 1000\n";
    for (int k = 0; k < 1000; k++) shared += instance(k, {"74.6333847", std::to_string(k % 100)});
    std::string far = "1 " + dim + "\n0 3\n" + instance(0, {"0"}) + instance(1, {"0"}) +
                      instance(2, {"2.8e19", "0"});
    // Object 1 lies 1e-30 below object 0 in the last dimension: it is
    // accepted without a test, so not loaded, and then tested against
    // object 0, which it dominates.
    std::string below = "2 " + dim + "\n";
    for (int i = 0; i < 2; i++) {
        below += std::to_string(i) + " 9\n";
        for (int k = 0; k < 9; k++) {
            std::vector<std::string> at(DIM, "1");
            at[DIM - 1] = k == 2 ? (i ? "-2e-30" : "-1e-30") : (i ? "0" : "1e-30");
            below += instance(k, at);
        }
    }
    // Template 0: weights 1/4, one offset far in dimension 0. Template 1:
    // weights 1/1000, offsets k mod 100 in dimension 0 and none elsewhere,
    // placed where the other coordinates are 74.6333847.
    std::string dist;
    putInt32(dist, 2);
    putInt32(dist, DIM);
    for (int t = 0; t < 2; t++) {
        int n = t == 0 ? 4 : 1000;
        putInt32(dist, t);
        putInt32(dist, n);
        for (int d = 0; d < DIM; d++) putFloat(dist, 0);
        for (int d = 0; d < DIM; d++) putFloat(dist, d > 0 ? 0 : t == 0 ? 2.8e19f : 99);
        for (int k = 0; k < n; k++) {
            float x = t == 0 ? (k == 3 ? 2.8e19f : 0) : float(k % 100);
            for (int d = 0; d < DIM; d++) putFloat(dist, d == 0 ? x : 0);
            putFloat(dist, t == 0 ? 0.25f : 0.001f);
        }
    }
    std::string centres = "2 " + dim + "\n";
    for (const char* c : {"0", "74.6333847"}) {
        for (int d = 0; d < DIM; d++) centres += std::string(d ? " " : "") + (d ? c : "0");
        centres += "\n";
    }
    const struct {
        const char* name;
        std::string real;  // empty: synthetic
        int size;
    } rows[] = {
        {"sharedCoordinate", shared, 1},
        {"farInstanceOfSmallWeight", far, 1},
        {"acceptedWithoutATest", below, 1},
        {"synthetic", "", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir tmp;
        std::string dir = tmp.file("index");
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        RunResult built;
        if (row.real.empty()) {
            writeFile(tmp.file("dist.bin"), dist);
            writeFile(tmp.file("centres.txt"), centres);
            built = runProgram(
                {binPath("brask-d" + dim), tmp.file("centres.txt"), tmp.file("dist.bin"), dir});
        } else {
            writeFile(tmp.file("real.txt"), row.real);
            built = runProgram({binPath("brask-real-d" + dim), tmp.file("real.txt"), dir});
        }
        ASSERT_EQ(built.status, 0) << built.err;
        RunResult q = runProgram({zorvProgram(), dir});
        EXPECT_EQ(q.status, 0) << q.err;
        EXPECT_EQ(zorvSize(q.out), row.size) << q.out;
    }
}

}  // namespace
