// Whole runs of the synthetic-data mode: files byte for byte and the
// console line by line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cfloat>

#include "builder_files.h"

namespace {

// One template: box -1..1, instances at -1 and +1 in every dimension with
// probability 0.5 each. Centre 0 is 10 everywhere, centre 1 is 20, 30, ...
struct TwoObjects : ::testing::Test {
    TempDir tmp;
    std::string centres = tmp.file("centres.txt"), dist = tmp.file("dist.bin");
    std::string out = tmp.file("out");
    std::vector<float> c0 = filled(10), c1 = filled(0);

    void SetUp() override {
        for (int d = 0; d < DIM; ++d) c1[d] = 20 + 10 * d;
        Template t{0, filled(-1), filled(1), {{filled(-1), 0.5f}, {filled(1), 0.5f}}};
        writeFile(dist, distFile({t}));
        writeFile(centres, centresFile({c0, c1}));
        mkdir(out.c_str(), 0755);
    }
    RunResult run(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {brask(), centres, dist, out};
        args.insert(args.end(), extra.begin(), extra.end());
        return runProgram(args);
    }
};

TEST_F(TwoObjects, WritesEveryFileAndLineOfTheExample) {
    RunResult r = run();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");

    std::vector<LeafEntry> g;
    int k = 0;
    for (const auto& c : {c0, c1}) {
        std::vector<float> low = plus(c, filled(-1)), high = plus(c, filled(1));
        EXPECT_EQ(readFile(out + "/" + std::to_string(k)),
                  leafTreeFile(smallPage(), 8, {{-1, 0.5f, low, low}, {-2, 0.5f, high, high}}))
            << "instance tree " << k;
        g.push_back({-(k + 1), 0.0f, low, high});
        ++k;
    }
    EXPECT_EQ(readFile(out + "/global"), leafTreeFile(2048, globalFanout(2), g));
    std::string stat;
    for (const auto& c : {c0, c1}) {
        for (float v : c) putFloat(stat, v);
        for (int d = 0; d < DIM; ++d) putFloat(stat, 1.0f);
    }
    EXPECT_EQ(readFile(out + "/global_STAT"), stat);

    std::vector<std::string> lines = splitLines(r.err);
    std::vector<std::string> expected = {
        "", "2 # virtual objs ", "1 # avaliable obj's distribution  ", dimText() + " # dim ",
        "Loading distributions  ..... ", "", "", "Build global R tree .... ", out + "/global",
        "2 # number of virtual uncertain objs ", "Start to build local R tree ", "", "**", "",
        "Report R tree for global Rtree ", std::to_string(globalFanout(2)) + " # Fanout ",
        "2048 # PageSize ", "2 # direct children ", "1 # Level", ""};
    ASSERT_EQ(lines.size(), expected.size()) << r.err;
    EXPECT_TRUE(isBannerLine(lines.front())) << lines.front();
    EXPECT_TRUE(isTimingLine(lines.back())) << lines.back();
    for (size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
}

TEST_F(TwoObjects, SameTemplateAtTwoCentresMovesEveryInstance) {
    ASSERT_EQ(run().status, 0);
    CRTree t0(const_cast<char*>((out + "/0").c_str())), t1(const_cast<char*>((out + "/1").c_str()));
    std::string f0, f1;
    std::vector<CEntry*> e0 = entriesById(&t0, &f0), e1 = entriesById(&t1, &f1);
    ASSERT_EQ(f0 + f1, "");
    ASSERT_EQ(e0.size(), e1.size());
    for (size_t k = 0; k < e0.size(); ++k) {
        EXPECT_EQ(e0[k]->m_p, e1[k]->m_p);
        for (int d = 0; d < DIM; ++d)
            EXPECT_EQ(e1[k]->m_mbr->m_low[d] - e0[k]->m_mbr->m_low[d], c1[d] - c0[d]);
    }
}

struct PageCase {
    std::vector<std::string> extra;
    int pageSize, fanout;
};

TEST_F(TwoObjects, PageSizeArgument) {
    const PageCase cases[] = {
        {{}, 2048, globalFanout(2)},
        {{"4"}, 4096, globalFanout(4)},
        {{"1"}, 1024, globalFanout(1)},
        {{"0"}, smallPage(), 8},
        {{"x"}, smallPage(), 8},
    };
    for (const PageCase& c : cases) {
        std::string label = c.extra.empty() ? "none" : c.extra[0];
        RunResult r = run(c.extra);
        ASSERT_EQ(r.status, 0) << label << r.err;
        std::vector<std::string> lines = splitLines(r.err);
        ASSERT_GE(lines.size(), 19u) << label;
        EXPECT_EQ(lines[15], std::to_string(c.fanout) + " # Fanout ") << label;
        EXPECT_EQ(lines[16], std::to_string(c.pageSize) + " # PageSize ") << label;
        std::string global = readFile(out + "/global");
        ASSERT_EQ(global.size(), size_t(2 * c.pageSize)) << label;
        EXPECT_EQ(getInt32(global, 0), c.pageSize) << label;
        EXPECT_EQ(getInt32(global, 8), c.fanout) << label;
    }
}

// A template whose probabilities sum below 1 beyond their rounding is
// built, with a warning naming it and its total after the templates are
// read; one that sums to 1 but for the rounding of its floats is not.
TEST(SyntheticRun, TemplateSummingBelowOneIsBuiltWithAWarning) {
    struct Row {
        std::vector<float> probabilities;
        std::string warning;  // empty: none
    };
    const Row rows[] = {
        {{0.25f, 0.25f}, "warning: template 0: its probabilities sum to 0.5, below 1; x_zorv "
                         "answers only objects whose probabilities sum to 1"},
        {{0.6f, 0.3f}, "warning: template 0: its probabilities sum to 0.900000036, below 1; "
                       "x_zorv answers only objects whose probabilities sum to 1"},
        {{1 / 3.0f, 1 / 3.0f, 1 / 3.0f}, ""},
        {std::vector<float>(10, 0.1f), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.probabilities.size());
        TempDir tmp;
        Template t{0, filled(0), filled(10), {}};
        for (size_t k = 0; k < row.probabilities.size(); ++k)
            t.ins.push_back({filled(float(k)), row.probabilities[k]});
        writeFile(tmp.file("c"), centresFile({filled(1)}));
        writeFile(tmp.file("d"), distFile({t}));
        RunResult r = runProgram({brask(), tmp.file("c"), tmp.file("d"), tmp.path()});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> lines = splitLines(r.err);
        ASSERT_GE(lines.size(), 6u);
        EXPECT_EQ(lines[4], "Loading distributions  ..... ");
        EXPECT_EQ(lines[5], row.warning);
        EXPECT_TRUE(fileExists(tmp.file("global")));
    }
}

TEST(SyntheticRun, UsageWithFewerThanThreeArguments) {
    for (size_t n = 0; n <= 2; ++n) {
        std::vector<std::string> args = {brask()};
        for (size_t i = 0; i < n; ++i) args.push_back("/nonexistent/x");
        RunResult r = runProgram(args);
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> lines = splitLines(r.err);
        std::vector<std::string> expected = {
            "", "data generator Uncertain Data", "Usage: " + brask(),
            " uncertain objs centres  file ", " uncertain objs raw data file ",
            " outputfile dir ", " page size xK ( default 2K )"};
        ASSERT_EQ(lines.size(), expected.size()) << r.err;
        EXPECT_TRUE(isBannerLine(lines[0]));
        for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]);
    }
}

// A template of one instance at the origin, placed n times.
// Object i at centre i in every dimension, unless the centres are given.
std::vector<std::string> runObjects(const TempDir& tmp, long n, const std::vector<Template>& ts,
                                    std::vector<std::vector<float>> cs = {}) {
    for (long i = long(cs.size()); i < n; ++i) cs.push_back(filled(float(i)));
    writeFile(tmp.file("c"), centresFile(cs));
    writeFile(tmp.file("d"), distFile(ts));
    RunResult r = runProgram({brask(), tmp.file("c"), tmp.file("d"), tmp.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    return splitLines(r.err);
}

TEST(SyntheticRun, OneStarPerProgressStep) {
    Template one{3, filled(0), filled(0), {{filled(0), 1.0f}}};
    for (auto [n, stars] : {std::pair<long, size_t>{99, 99}, {100, 100}, {250, 125}}) {
        TempDir tmp;
        std::vector<std::string> lines = runObjects(tmp, n, {one});
        ASSERT_GT(lines.size(), 13u);
        EXPECT_EQ(lines[12], std::string(stars, '*')) << n << " objects";
        EXPECT_EQ(lines[13], "");
        EXPECT_EQ(readFile(tmp.file("global_STAT")).size(), size_t(n) * 8 * DIM);
    }
}

TEST(SyntheticRun, NoObjectsAndNoTemplates) {
    TempDir tmp;
    std::vector<std::string> lines = runObjects(tmp, 0, {});
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[12], "");
    EXPECT_EQ(lines[17], "0 # direct children ");
    EXPECT_EQ(lines[18], "1 # Level");
    EXPECT_EQ(readFile(tmp.file("global_STAT")), "");
    EXPECT_EQ(readFile(tmp.file("global")), leafTreeFile(2048, globalFanout(2), {}));
    EXPECT_FALSE(fileExists(tmp.file("0")));
}

// Object 1 would have no instances: the run names it and ends before it
// changes anything, so the index of an earlier run stays whole.
TEST(SyntheticRun, ObjectWithoutInstancesIsRefusedBeforeAnyWrite) {
    TempDir tmp;
    Template one{0, filled(0), filled(1), {{filled(0), 1.0f}}};
    runObjects(tmp, 3, {one});
    std::vector<std::string> names = {"global", "global_STAT", "0", "1", "2"};
    std::vector<std::string> before;
    for (const std::string& n : names) before.push_back(readFile(tmp.file(n)));

    Template none{1, filled(-2), filled(3), {}};
    writeFile(tmp.file("d"), distFile({one, none}));
    RunResult r = runProgram({brask(), tmp.file("c"), tmp.file("d"), tmp.path()});
    expectRefusedNaming(r, "object 1 holds no instances", "count >= 1 && \"an object without instances\"");
    for (size_t k = 0; k < names.size(); ++k)
        EXPECT_EQ(readFile(tmp.file(names[k])), before[k]) << names[k];
}

// An object's box in global is its instances' bounding box, summed as the
// instances are; the template's stored box is read and checked, not used.
TEST(SyntheticRun, ObjectBoxIsItsInstancesBoundingBox) {
    std::vector<float> a = filled(0), b = filled(0);
    a[1] = 4;
    b[0] = 4;
    std::vector<float> big = filled(3e38f), c2 = filled(0.1f);
    c2[0] = -1e7f;
    struct Row {
        const char* name;
        std::vector<float> low, high;  // stored box
        std::vector<float> centre;
    } rows[] = {
        {"tight", filled(0), filled(4), c2},
        {"not holding the instances", filled(0), filled(1), filled(0.5f)},
        {"larger than the instances", filled(-3), filled(9), c2},
        {"beyond the floats once moved", filled(-1), big, big},
    };
    for (const Row& row : rows) {
        TempDir tmp;
        Template t{0, row.low, row.high, {{a, 0.5f}, {b, 0.5f}}};
        runObjects(tmp, 1, {t}, {row.centre});
        std::vector<float> pa = plus(row.centre, a), pb = plus(row.centre, b), lo(DIM), hi(DIM);
        for (int d = 0; d < DIM; ++d) {
            lo[d] = std::min(pa[d], pb[d]);
            hi[d] = std::max(pa[d], pb[d]);
        }
        EXPECT_EQ(readFile(tmp.file("global")), leafTreeFile(2048, globalFanout(2), {{-1, 0, lo, hi}}))
            << row.name;
    }
}

}  // namespace
