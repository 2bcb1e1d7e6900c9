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

class TiedOracleTest : public EngineTest, public ::testing::WithParamInterface<TiedCase> {};

// The skyline holds exactly the objects that nothing dominates, but that of
// objects dominating each other one stays.
TEST_P(TiedOracleTest, SkylineEqualsAllPairsSkyline) {
    const TiedCase& c = GetParam();
    TempDir inputs;
    writeFile(inputs.file("real.txt"), tiedData(c));
    RunResult built = runProgram({binPath("brask-real-d" + std::to_string(DIM)),
                                  inputs.file("real.txt"), m_dir.path()});
    ASSERT_EQ(built.status, 0) << built.err;

    // The program first: a refusal ends it with its message, where
    // in-process it would end this test binary unreported.
    RunResult r = runProgram({zorvProgram(), m_dir.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    runOnDirectory();
    const long n = m_zorv->m_numGroups;

    // This set's test on every ordered pair: the box tests of the search,
    // then the marginal pre-test and the exact test.
    std::vector<std::vector<char>> dom(n, std::vector<char>(n, 0));
    for (long a = 0; a < n; a++) {
        CGroup* A = group(a);
        A->load();
        for (long b = 0; b < n; b++) {
            if (a == b) continue;
            CGroup* B = group(b);
            if (CRectangle::w_dominate(A->m_mbr->getHigh(), B->m_mbr->getLow()))
                dom[a][b] = 1;
            else if (CRectangle::w_dominate(A->m_mbr->getLow(), B->m_mbr->getLow()) &&
                     CRectangle::w_dominate(A->m_mbr->getHigh(), B->m_mbr->getHigh()))
                dom[a][b] = A->pruneByDim(B) && A->dominate(B);
        }
    }
    int got = 0, ties = 0;
    for (long b = 0; b < n; b++) {
        bool inSkyline = group(b)->m_status == 0;
        got += inSkyline;
        bool strictly = false, mutual = false;
        for (long a = 0; a < n; a++) {
            if (!dom[a][b]) continue;
            if (dom[b][a]) mutual = true;
            else strictly = true;
        }
        ties += mutual;
        if (strictly) {
            EXPECT_FALSE(inSkyline) << "object " << b << " is dominated";
        } else if (!mutual) {
            EXPECT_TRUE(inSkyline) << "object " << b << " is dominated by none";
        } else if (inSkyline) {
            for (long a = 0; a < n; a++) {
                if (a != b && group(a)->m_status == 0) {
                    EXPECT_FALSE(dom[a][b]) << "objects " << a << " and " << b
                                            << " dominate each other; both stayed";
                }
            }
        } else {
            bool keptOne = false;
            for (long a = 0; a < n; a++)
                keptOne = keptOne || (dom[a][b] && group(a)->m_status == 0);
            EXPECT_TRUE(keptOne) << "object " << b << " and all that dominate it left";
        }
    }
    EXPECT_EQ(m_zorv->m_numSkyline, got);
    RecordProperty("skyline", got);
    RecordProperty("ties", ties);
    EXPECT_EQ(zorvSize(r.out), got);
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

// Small inputs whose answer the definition settles, in every option set.
struct Repro {
    const char* name;
    std::string real;  // real-data file; "DIM" stands for the dimensionality
    int size;          // the skyline size; -1: refused
};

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
    return rs;
}

TEST(TiedRepros, EveryOptionSetGivesTheDefinitionsAnswer) {
    for (const Repro& r : repros()) {
        SCOPED_TRACE(r.name);
        TempDir tmp;
        writeFile(tmp.file("real.txt"), r.real);
        std::string dir = tmp.file("index");
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        RunResult built = runProgram(
            {binPath("brask-real-d" + std::to_string(DIM)), tmp.file("real.txt"), dir});
        ASSERT_EQ(built.status, 0) << built.err;
        RunResult q = runProgram({zorvProgram(), dir});
        ASSERT_EQ(q.status, 0) << q.err;
        EXPECT_EQ(zorvSize(q.out), r.size) << q.out;
    }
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
