// No index that brask writes from valid input may be refused: random small
// inputs of both builder modes, full of the values where the builder's
// float sums round the most or overflow, built with brask and queried with
// this option set's program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "process.h"
#include "program.h"

namespace {

// Shared by many instances, they give a variance of 0 above a mean that
// rounds; far apart, a float square beyond the floats.
const float kValues[] = {0.0f,     1e-30f,   -1e-30f, 74.6333847f, 0.1f,  3145728.0f,
                         16777214, -2097152, 1e19f,   -1e19f,      2.8e19f};

struct Generator {
    std::mt19937 rng;
    explicit Generator(unsigned seed) : rng(seed) {}

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    float value() { return kValues[pick(sizeof kValues / sizeof kValues[0])]; }

    // The instance count: mostly small, at times as large as an object
    // whose shared coordinate drifts the most (one per input: the exact
    // test between two such objects is slow at the higher DIMs).
    int count(bool large) {
        switch (pick(6)) {
        case 0: return large ? 1 + pick(1500) : 30 + pick(100);
        case 1: return 30 + pick(100);
        default: return 1 + pick(12);
        }
    }

    // n coordinates of one dimension.
    std::vector<float> column(int n) {
        float c = value();
        std::vector<float> v(n, c);  // shared
        switch (pick(4)) {
        case 0: break;
        case 1:  // one rounding apart
            for (float& x : v)
                if (pick(2)) x = std::nextafter(x, pick(2) ? INFINITY : -INFINITY);
            break;
        case 2: {  // spread on a scale of c
            float scale = c == 0 ? 1.0f : std::fabs(c) * (pick(2) ? 1e-3f : 1.0f);
            for (float& x : v) x = c + float(pick(100)) * scale;
            break;
        }
        default:  // one far instance among the others
            v[size_t(pick(n))] = value();
        }
        return v;
    }

    // n instances, coordinate d of instance k at [k][d].
    std::vector<std::vector<float>> instances(int n) {
        std::vector<std::vector<float>> ins(size_t(n), std::vector<float>(DIM));
        for (int d = 0; d < DIM; d++) {
            std::vector<float> c = column(n);
            for (int k = 0; k < n; k++) ins[size_t(k)][size_t(d)] = c[size_t(k)];
        }
        return ins;
    }

    // n floats that sum to 1 but for their rounding: 1/n each, or an
    // uneven split whose last weight takes the rest.
    std::vector<float> weights(int n) {
        std::vector<float> p(size_t(n), float(1.0 / n));
        if (n > 1 && pick(2)) {
            double rest = 1;
            for (int k = 0; k + 1 < n; k++) {
                p[size_t(k)] = float(rest * (0.05 + 0.5 * pick(1000) / 1000.0) );
                rest -= p[size_t(k)];
            }
            p[size_t(n - 1)] = float(rest);
        }
        return p;
    }
};

std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", double(v));
    return buf;
}

// A real-data file of a few objects.
std::string realInput(Generator& gen) {
    int objects = 1 + gen.pick(5);
    std::string s = std::to_string(objects) + " " + std::to_string(DIM) + "\n";
    for (int i = 0; i < objects; i++) {
        std::vector<std::vector<float>> ins = gen.instances(gen.count(i == 0));
        s += std::to_string(i) + " " + std::to_string(ins.size()) + "\n";
        for (size_t k = 0; k < ins.size(); k++) {
            s += std::to_string(k);
            for (float x : ins[k]) s += " " + number(x);
            s += "\n";
        }
    }
    return s;
}

// A distribution file of a few templates and a centres file that places
// each a few times; text describes both for a failure report.
void syntheticInput(Generator& gen, std::string& dist, std::string& centres, std::string& text) {
    int templates = 1 + gen.pick(3);
    putInt32(dist, templates);
    putInt32(dist, DIM);
    for (int t = 0; t < templates; t++) {
        int n = gen.count(false);
        std::vector<std::vector<float>> ins = gen.instances(n);
        std::vector<float> p = gen.weights(n);
        std::vector<float> low(ins[0]), high(ins[0]);
        for (const std::vector<float>& x : ins)
            for (int d = 0; d < DIM; d++) {
                low[size_t(d)] = std::fmin(low[size_t(d)], x[size_t(d)]);
                high[size_t(d)] = std::fmax(high[size_t(d)], x[size_t(d)]);
            }
        putInt32(dist, t);
        putInt32(dist, n);
        for (float v : low) putFloat(dist, v);
        for (float v : high) putFloat(dist, v);
        text += "template " + std::to_string(t) + ":\n";
        for (int k = 0; k < n; k++) {
            for (float v : ins[size_t(k)]) {
                putFloat(dist, v);
                text += number(v) + " ";
            }
            putFloat(dist, p[size_t(k)]);
            text += "p " + number(p[size_t(k)]) + "\n";
        }
    }
    int objects = templates + gen.pick(4);
    centres = std::to_string(objects) + " " + std::to_string(DIM) + "\n";
    for (int i = 0; i < objects; i++) {
        for (int d = 0; d < DIM; d++) centres += (d ? " " : "") + number(gen.pick(3) ? gen.value() : 0);
        centres += "\n";
    }
    text += "centres:\n" + centres;
}

TEST(ValidIndexes, EveryIndexThatBraskWritesIsAnswered) {
    Generator gen(1000 + DIM);
    const std::string dim = std::to_string(DIM);
    for (int run = 0; run < 120; run++) {
        bool real = run % 2 == 0;
        TempDir tmp;
        std::string dir = tmp.file("index");
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        std::string text;
        RunResult built;
        if (real) {
            text = realInput(gen);
            writeFile(tmp.file("real.txt"), text);
            built = runProgram({binPath("brask-real-d" + dim), tmp.file("real.txt"), dir});
        } else {
            std::string dist, centres;
            syntheticInput(gen, dist, centres, text);
            writeFile(tmp.file("dist.bin"), dist);
            writeFile(tmp.file("centres.txt"), centres);
            built = runProgram(
                {binPath("brask-d" + dim), tmp.file("centres.txt"), tmp.file("dist.bin"), dir});
        }
        ASSERT_EQ(built.status, 0) << built.err << text;
        RunResult q = runProgram({zorvProgram(), dir});
        EXPECT_EQ(q.status, 0) << "run " << run << "\n" << q.err << text;
        EXPECT_GE(zorvSize(q.out), 1) << "run " << run;
    }
}

// The builder's variance is +inf only where its float sum can overflow:
// written over a variance that cannot, it is refused, however near the
// floats' end the data lie.
TEST(ValidIndexes, AnInfiniteVarianceWhereTheBuilderSumsNoOverflowIsRefused) {
    const std::string dim = std::to_string(DIM);
    for (const char* farthest : {"2", "1.8e19"}) {
        SCOPED_TRACE(farthest);
        TempDir tmp;
        std::string dir = tmp.file("index");
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        std::string text = "1 " + dim + "\n0 3\n";
        for (const char* x : {"0", "0", farthest}) {
            text += "0";
            for (int d = 0; d < DIM; d++) text += std::string(" ") + (d ? "1" : x);
            text += "\n";
        }
        writeFile(tmp.file("real.txt"), text);
        RunResult built = runProgram({binPath("brask-real-d" + dim), tmp.file("real.txt"), dir});
        ASSERT_EQ(built.status, 0) << built.err;
        std::string stat = readFile(dir + "/global_STAT");
        std::string inf;
        putFloat(inf, INFINITY);
        writeFile(dir + "/global_STAT", stat.replace(4 * DIM, 4, inf));
        RunResult q = runProgram({zorvProgram(), dir});
        EXPECT_EQ(q.status, 3) << q.out;
        EXPECT_NE(q.err.find("object 0: global_STAT does not match its instances"), std::string::npos)
            << q.err;
    }
}

}  // namespace
