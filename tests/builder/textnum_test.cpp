// CTextFloats reads what "in >> x" reads: the same values, the same
// failures, and the same place to go on from, on texts made of the
// characters a number can hold, white space and some others.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "textnum.h"

namespace {

// Up to `count` reads each way; both lists end at the first failure.
template <class Number = float>
void expectSameReads(const std::string& text, int count) {
    std::istringstream a(text), b(text);
    CTextFloats numbers(b);
    for (int i = 0; i < count; ++i) {
        Number x = 0, y = 0;
        bool okA = bool(a >> x);
        bool okB = numbers.read(y);
        ASSERT_EQ(okA, okB) << "read " << i << " of \"" << text << "\"";
        if (!okA) return;
        ASSERT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "read " << i << " of \"" << text << "\"";
    }
}

}  // namespace

TEST(TextFloats, ReadsIntegersAsTheStreamDoes) {
    const char* fixed[] = {"1 2 3", "-0 +0 007", "+-1", "- 1", "+", "9223372036854775807 1",
                           "9223372036854775808 1", "-9223372036854775808 1",
                           "-9223372036854775809", "99999999999999999999999 1", "12", "1.5 2",
                           "0x10", "", " \n\t"};
    for (const char* t : fixed) expectSameReads<long>(t, 6);
    const char alphabet[] = "0123456789+-. \nx";
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        size_t len = rng() % 30;
        for (size_t i = 0; i < len; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
        expectSameReads<long>(text, 8);
    }
}

TEST(TextFloats, ReadsAsTheStreamDoes) {
    const char* fixed[] = {"1 2 3", "  -0 +0 0.0", "1.5.3 7", "1e5 1e 2", "1e+ 3", "1E-2x",
                           ".5 . 5", "-.e1", "00012.50 0000", "3.4e38 3.5e38 1",
                           "-3.5e38", "1e-50 2", "12abc", "+-1", "\t\n\v\f\r9", "7",
                           "", "   ", "0x1p3 4", "inf nan", "1e5e5 2", "5.", "e5",
                           "99999999999999999999999999 1"};
    for (const char* t : fixed) expectSameReads(t, 6);

    const char alphabet[] = "0123456789.+-eE \n\tx";
    std::mt19937 rng(5);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        size_t len = rng() % 24;
        for (size_t i = 0; i < len; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
        expectSameReads(text, 8);
    }
}

TEST(TextFloats, StartsWhereTheStreamStopped) {
    std::istringstream in("3 2\n1.25 -2 4\n");
    long n = 0, d = 0;
    ASSERT_TRUE(bool(in >> n >> d));
    CTextFloats numbers(in);
    float x = 0;
    ASSERT_TRUE(numbers.read(x));
    EXPECT_EQ(x, 1.25f);
    ASSERT_TRUE(numbers.read(x));
    EXPECT_EQ(x, -2.0f);
    ASSERT_TRUE(numbers.read(x));
    EXPECT_EQ(x, 4.0f);
    EXPECT_FALSE(numbers.read(x));
}

// brask reads with >>: the same floats, and each number must be its token
// whole, the last one of the text too; then only white space may follow.
TEST(TextFloats, ReadsWholeTokensOnly) {
    struct Row {
        const char* text;
        int whole;          // numbers read before the first refusal
        bool onlyBlanksAfter;  // after those, when all were read
    };
    const Row rows[] = {
        {"1 2 3", 3, true},         {"1\r\n2\r\n3\r\n", 3, true}, {"\t1\v2\f3 \n\n", 3, true},
        {"1 2 3 4", 3, false},      {"1 2 3 x", 3, false},        {"1 2 0x1p3", 2, false},
        {"1 2 5abc", 2, false},     {"0x1p3 1 2", 0, false},      {"1 1.5.3 2", 1, false},
        {"1 1e5e5 2", 1, false},    {"1 2 3,", 2, false},         {"1 2", 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::istringstream in(row.text);
        CTextFloats numbers(in);
        std::istringstream plain(row.text);
        int read = 0;
        float x = 0, y = 0;
        while (read < 3 && (numbers >> x)) {
            ASSERT_TRUE(bool(plain >> y));
            EXPECT_EQ(x, y);
            ++read;
        }
        EXPECT_EQ(read, row.whole);
        if (read == 3)
            EXPECT_EQ(numbers.onlyWhiteSpaceLeft(), row.onlyBlanksAfter);
        else
            EXPECT_FALSE(bool(numbers >> x));  // a refusal is final
    }
}

// The integer fields are read by the stream; the token must end with it.
TEST(TextNumbers, IntegerTokensEndWithTheNumber) {
    const char* whole[] = {"12", "12 ", "12\r\n", "-3\t", "+7 x"};
    const char* partial[] = {"1.5", "1e3", "12abc", "3,", "0x10", "2."};
    for (const char* t : whole) {
        std::istringstream in(t);
        long v = 0;
        EXPECT_TRUE(bool(in >> v) && tokenEnds(in)) << t;
    }
    for (const char* t : partial) {
        std::istringstream in(t);
        long v = 0;
        EXPECT_TRUE(bool(in >> v)) << t;
        EXPECT_FALSE(tokenEnds(in)) << t;
    }
    std::istringstream rest("7  \r\n\t "), more("7 \n 8");
    long v = 0;
    rest >> v;
    more >> v;
    EXPECT_TRUE(onlyWhiteSpaceLeft(rest));
    EXPECT_FALSE(onlyWhiteSpaceLeft(more));
}
