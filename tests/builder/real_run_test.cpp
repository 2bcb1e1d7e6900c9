// Whole runs of the real-data mode.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cfloat>

#include "builder_files.h"

namespace {

RunResult buildReal(const TempDir& tmp, const std::string& text) {
    writeFile(tmp.file("in.txt"), text);
    mkdir(tmp.file("out").c_str(), 0755);
    return runProgram({braskReal(), tmp.file("in.txt"), tmp.file("out")});
}

// Object 0 holds (1, 2, 3, ...) and (3, 4, 5, ...); object 1 one instance
// at 5 everywhere. At DIM 2 the input reads "2 2 7 2 0 1 2 1 3 4 9 1 0 5 5".
TEST(RealRun, WritesEveryFileAndLineOfTheExample) {
    TempDir tmp;
    std::vector<float> a(DIM), b(DIM);
    for (int d = 0; d < DIM; ++d) {
        a[d] = float(1 + d);
        b[d] = float(3 + d);
    }
    std::ostringstream in;
    in << "2 " << DIM << "\n7 2\n0";
    for (float v : a) in << " " << v;
    in << " 1";
    for (float v : b) in << " " << v;
    in << "\n9 1 0";
    for (int d = 0; d < DIM; ++d) in << " 5";
    RunResult r = buildReal(tmp, in.str());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::string out = tmp.file("out");

    EXPECT_EQ(readFile(out + "/0"), leafTreeFile(smallPage(), 8, {{-1, 0.5f, a, a}, {-2, 0.5f, b, b}}));
    EXPECT_EQ(readFile(out + "/1"), leafTreeFile(smallPage(), 8, {{-1, 1.0f, filled(5), filled(5)}}));
    EXPECT_EQ(readFile(out + "/global"),
              leafTreeFile(2048, globalFanout(2), {{-1, 0, a, b}, {-2, 0, filled(5), filled(5)}}));
    std::string stat;
    for (int d = 0; d < DIM; ++d) putFloat(stat, float(2 + d));
    for (int d = 0; d < DIM; ++d) putFloat(stat, 1.0f);
    for (int d = 0; d < DIM; ++d) putFloat(stat, 5.0f);
    for (int d = 0; d < DIM; ++d) putFloat(stat, 0.0f);
    EXPECT_EQ(readFile(out + "/global_STAT"), stat);

    std::vector<std::string> lines = splitLines(r.err);
    ASSERT_EQ(lines.size(), 4u) << r.err;
    EXPECT_TRUE(isBannerLine(lines[0])) << lines[0];
    EXPECT_EQ(lines[1], "Build index based on txt file only ( for real data ) ");
    EXPECT_EQ(lines[2], out + "/global");
    EXPECT_EQ(lines[3], "End of Rtree building !");
}

// Every box is its object's own, wherever the coordinates lie (they once
// started at lower 100000, upper -1000000).
TEST(RealRun, BoxIsTheInstancesBoundingBox) {
    TempDir tmp;
    std::vector<float> far = filled(200000), farther = filled(300000.5f), low = filled(-2000000);
    ASSERT_EQ(buildReal(tmp, realFile({{far}, {low}, {farther, far}})).status, 0);
    EXPECT_EQ(readFile(tmp.file("out/global")),
              leafTreeFile(2048, globalFanout(2), {{-1, 0, far, far},
                                                   {-2, 0, low, low},
                                                   {-3, 0, far, farther}}));
}

// Object 1 has no instances: the run names it and writes nothing.
TEST(RealRun, ObjectWithoutInstancesIsRefused) {
    TempDir tmp;
    RunResult r = buildReal(tmp, realFile({{filled(1)}, {}, {filled(2)}}));
    expectRefusedNaming(r, "object 1 holds no instances", "count >= 1 && \"an object without instances\"");
    EXPECT_FALSE(fileExists(tmp.file("out/0")));
    EXPECT_FALSE(fileExists(tmp.file("out/1")));
    EXPECT_FALSE(fileExists(tmp.file("out/global")));
}

TEST(RealRun, UsageWithOneArgument) {
    for (size_t n = 0; n <= 1; ++n) {
        std::vector<std::string> args = {braskReal()};
        if (n) args.push_back("/nonexistent/x");
        RunResult r = runProgram(args);
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> lines = splitLines(r.err);
        std::vector<std::string> expected = {
            "", "Build index based on txt file only ( for real data ) ",
            "data generator Uncertain Data", "Usage: " + braskReal(), " real data file",
            " outputfile dir "};
        ASSERT_EQ(lines.size(), expected.size()) << r.err;
        EXPECT_TRUE(isBannerLine(lines[0]));
        for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]);
    }
}

}  // namespace
