#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "process.h"
#include "utility.h"

namespace {

TEST(Stopwatch, MicrosecondBorrowIsMadeUpBySeconds) {
    // Started 100 us before a whole second, read 100 us after it.
    EXPECT_NEAR(CUtility::elapsedMs(1, 100 - 999900, 0.0), 0.2, 1e-9);
    EXPECT_DOUBLE_EQ(CUtility::elapsedMs(0, 250000, 0.0), 250.0);
}

TEST(Stopwatch, ReadingsCountFromTheSameStart) {
    CUtility watch;
    watch.startCT();
    double first = watch.endCT(false);
    double second = watch.endCT(false);
    EXPECT_GE(first, 0.0);
    EXPECT_GE(second, first);
    EXPECT_EQ(watch.m_offset, 0.0);
}

TEST(Stopwatch, PrintedLine) {
    CUtility watch;
    watch.startCT();
    // Move the start back 250 ms so that the reading is about 250 ms.
    watch.m_start.tv_sec -= 1;
    watch.m_start.tv_usec += 750000;
    if (watch.m_start.tv_usec >= 1000000) {
        watch.m_start.tv_usec -= 1000000;
        watch.m_start.tv_sec += 1;
    }
    testing::internal::CaptureStderr();
    double ms = watch.endCT(true);
    std::string line = testing::internal::GetCapturedStderr();
    char expected[128];
    std::snprintf(expected, sizeof(expected), "%.3lf #Process Time (ms) ( %.2lf s)\n",
                  ms, ms / 1000);
    EXPECT_EQ(line, expected);
    EXPECT_GE(ms, 249.9);  // a reading can only come later, never earlier
    std::snprintf(expected, sizeof(expected), "%.3lf #Process Time (ms) ( %.2lf s)\n",
                  250.0, 0.25);
    EXPECT_STREQ(expected, "250.000 #Process Time (ms) ( 0.25 s)\n");
}

TEST(Combinations, Counts) {
    EXPECT_EQ(factorial(0), 1);
    EXPECT_EQ(factorial(5), 120);
    EXPECT_EQ(factorial(20), 2432902008176640000L);
    EXPECT_DOUBLE_EQ(CUtility::combNum(4, 2), 6);
    EXPECT_DOUBLE_EQ(CUtility::combNum(7, 0), 1);
    EXPECT_DOUBLE_EQ(CUtility::combNum(40, 12), 5586853480.0);
}

TEST(Combinations, Enumeration) {
    struct Case {
        int n, k;
        std::vector<int> expected;  // empty: only the count and the ends
        long count;
    };
    const Case cases[] = {
        {4, 2, {0, 1, 0, 2, 0, 3, 1, 2, 1, 3, 2, 3}, 6},
        {3, 3, {0, 1, 2}, 1},
        {5, 3, {}, 10},
    };
    for (const Case& c : cases) {
        long count = -1;
        int* subsets = CUtility::getCombination(c.n, c.k, count);
        ASSERT_EQ(count, c.count) << c.n << " " << c.k;
        std::vector<int> got(subsets, subsets + count * c.k);
        delete[] subsets;
        if (!c.expected.empty()) {
            EXPECT_EQ(got, c.expected);
        } else {
            EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + 6),
                      (std::vector<int>{0, 1, 2, 0, 1, 3}));
            EXPECT_EQ(std::vector<int>(got.end() - 3, got.end()),
                      (std::vector<int>{2, 3, 4}));
        }
    }
}

TEST(Combinations, PrintedFile) {
    TempDir dir;
    std::string path = dir.file("comb.txt");
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    EXPECT_TRUE(CUtility::printCombination(3, 2, name.data()));
    EXPECT_EQ(readFile(path), "0 1 \n0 2 \n1 2 \n");
    EXPECT_TRUE(CUtility::printCombination(3, 0, name.data()));
    EXPECT_EQ(readFile(path), "\n");
}

TEST(Combinations, RefusesMoreThanTheLimit) {
    TempDir dir;
    std::string path = dir.file("comb.txt");
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    // C(40, 12) = 5586853480.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CUtility::printCombination(40, 12, name.data()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), " TOO MUCH COMBINATION \n");
    EXPECT_FALSE(fileExists(path));
}

TEST(Combinations, UnwritableFileEndsTheProgram) {
    char name[] = "/nonexistent-dir/comb.txt";
    EXPECT_EXIT(CUtility::printCombination(3, 2, name), testing::ExitedWithCode(3),
                "utility.cpp:[0-9]+: static bool CUtility::printCombination\\(int, "
                "int, char\\*\\): Assertion `out.is_open\\(\\)' failed.");
}

TEST(FileNames, OptFile) {
    const struct {
        const char* path;
        int n;
        const char* expected;
    } cases[] = {
        {"data/set1.txt", 3, "data/opt/set1_3.txt"},
        {"run", 2, "opt/run_2.txt"},
        {"dir/a.b.c", 7, "dir/opt/a.b_7.txt"},
    };
    for (const auto& c : cases) {
        char out[128];
        CUtility::findOptFile(c.path, out, c.n);
        EXPECT_STREQ(out, c.expected);
    }
}

TEST(FileNames, CurrentTime) {
    TempDir dir;
    std::string path = dir.file("time.txt");
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    CUtility::showCurTime(f);
    std::fclose(f);
    std::string text = readFile(path);
    // "(hh:mm)" and a line end.
    ASSERT_EQ(text.size(), 8u) << text;
    EXPECT_EQ(text[0], '(');
    EXPECT_EQ(text[3], ':');
    EXPECT_EQ(text.substr(6), ")\n");
    for (int i : {1, 2, 4, 5}) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[i])));
    EXPECT_LE(std::stoi(text.substr(1, 2)), 23);
    EXPECT_LE(std::stoi(text.substr(4, 2)), 59);
}

TEST(GlobalStopwatches, MadeAtStart) {
    CUtility* all[] = {CGlobal::time,     CGlobal::heaptime,       CGlobal::rtreetime,
                       CGlobal::comparetime, CGlobal::gamblingtime, CGlobal::sorttime,
                       CGlobal::listtime, CGlobal::rtreequerytime, CGlobal::maintain,
                       CGlobal::m_preprocess};
    for (CUtility* u : all) {
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->m_offset, 0.0);
    }
}

}  // namespace
