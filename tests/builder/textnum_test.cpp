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
void expectSameReads(const std::string& text, int count) {
    std::istringstream a(text), b(text);
    CTextFloats numbers(b);
    for (int i = 0; i < count; ++i) {
        float x = 0, y = 0;
        bool okA = bool(a >> x);
        bool okB = numbers.read(y);
        ASSERT_EQ(okA, okB) << "read " << i << " of \"" << text << "\"";
        if (!okA) return;
        ASSERT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "read " << i << " of \"" << text << "\"";
    }
}

}  // namespace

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
