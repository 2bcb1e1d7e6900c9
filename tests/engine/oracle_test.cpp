// The full option set's skyline against an all-pairs skyline on random
// directories built by brask; the other option sets run on the same data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include "engine_fixture.h"
#include "process.h"

namespace {

const int kTemplates = 5;
const int kInstances = 10;
const int kObjects = 300;

enum class Centres { independent, correlated, anticorrelated };

struct Template {
    std::vector<Coords> offsets;
    std::vector<float> probs;
    Coords low, high;
};

struct Data {
    std::vector<Template> templates;
    std::vector<Coords> centres;
};

Data generate(Centres kind, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    std::normal_distribution<float> noise(0, 1);
    Data data;
    for (int t = 0; t < kTemplates; t++) {
        Template tp;
        float spread = 4 + 8 * unit(rng);
        float sum = 0;
        tp.low.assign(DIM, 1e30f);
        tp.high.assign(DIM, -1e30f);
        for (int k = 0; k < kInstances; k++) {
            Coords off(DIM);
            for (int d = 0; d < DIM; d++) {
                off[d] = spread * (2 * unit(rng) - 1);
                tp.low[d] = std::min(tp.low[d], off[d]);
                tp.high[d] = std::max(tp.high[d], off[d]);
            }
            tp.offsets.push_back(off);
            tp.probs.push_back(0.05f + unit(rng));
            sum += tp.probs.back();
        }
        // Multiples of 1/1024 summing to exactly 1: every partial sum is
        // exact in float, so no total mass misses 1 by rounding (which the
        // 1e-7 tolerance of the exact test would see and the statistics
        // bound would not).
        int left = 1024;
        for (int k = 0; k < kInstances; k++) {
            int units = k + 1 == kInstances
                            ? left
                            : std::max(1, static_cast<int>(tp.probs[k] / sum * 1024));
            units = std::min(units, left - (kInstances - 1 - k));
            left -= units;
            tp.probs[k] = units / 1024.0f;
        }
        data.templates.push_back(tp);
    }
    for (int i = 0; i < kObjects; i++) {
        Coords c(DIM);
        if (kind == Centres::independent) {
            for (float& v : c) v = 100 * unit(rng);
        } else if (kind == Centres::correlated) {
            float t = 100 * unit(rng);
            for (float& v : c) v = t + 5 * noise(rng);
        } else {
            float total = 0;
            for (float& v : c) total += (v = 100 * unit(rng));
            float shift = (50.0f * DIM + 40 * noise(rng) - total) / DIM;
            for (float& v : c) v += shift;
        }
        data.centres.push_back(c);
    }
    return data;
}

void writeInputs(const Data& data, const std::string& centres, const std::string& dist) {
    std::string bytes;
    putInt32(bytes, static_cast<int>(data.templates.size()));
    putInt32(bytes, DIM);
    for (size_t t = 0; t < data.templates.size(); t++) {
        const Template& tp = data.templates[t];
        putInt32(bytes, static_cast<int>(t));
        putInt32(bytes, static_cast<int>(tp.offsets.size()));
        for (float v : tp.low) putFloat(bytes, v);
        for (float v : tp.high) putFloat(bytes, v);
        for (size_t k = 0; k < tp.offsets.size(); k++) {
            for (float v : tp.offsets[k]) putFloat(bytes, v);
            putFloat(bytes, tp.probs[k]);
        }
    }
    writeFile(dist, bytes);
    std::ofstream text(centres);
    text.precision(9);
    text << data.centres.size() << " " << DIM << "\n";
    for (const Coords& c : data.centres) {
        for (float v : c) text << v << " ";
        text << "\n";
    }
}

// Object i's instances as brask places them.
std::vector<Coords> instancesOf(const Data& data, size_t i) {
    const Template& tp = data.templates[i % data.templates.size()];
    std::vector<Coords> out;
    for (const Coords& off : tp.offsets) {
        Coords p(DIM);
        for (int d = 0; d < DIM; d++) p[d] = data.centres[i][d] + off[d];
        out.push_back(p);
    }
    return out;
}

int zorvSize(const std::string& out) {
    const std::string label = " # ZORV SIZE ";
    for (const std::string& line : splitLines(out))
        if (line.size() > label.size() &&
            line.compare(line.size() - label.size(), label.size(), label) == 0)
            return std::stoi(line);
    return -1;
}

class OracleTest : public EngineTest,
                   public ::testing::WithParamInterface<Centres> {};

TEST_P(OracleTest, FullSkylineEqualsAllPairsSkyline) {
    Data data = generate(GetParam(), 1000 + static_cast<unsigned>(GetParam()) * 7 + DIM);
    TempDir inputs;
    writeInputs(data, inputs.file("centres.txt"), inputs.file("dist.bin"));
    RunResult built = runProgram({binPath("brask-d" + std::to_string(DIM)),
                                  inputs.file("centres.txt"), inputs.file("dist.bin"),
                                  m_dir.path()});
    ASSERT_EQ(built.status, 0) << built.err;

    // The engine, in-process, to know which objects it accepts.
    m_zorv = new CZorv();
    std::vector<char> path = pathBuffer();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    m_zorv->computeZorv(path.data());
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(m_zorv->m_numGroups, kObjects);

    // All pairs with the exact test. Boxes of instances first: an object
    // whose lowest or highest instance lies above the other's in some
    // dimension cannot dominate it (every instance holds over 1e-7).
    std::vector<std::vector<Coords>> inst(kObjects);
    std::vector<Coords> lo(kObjects, Coords(DIM)), hi(kObjects, Coords(DIM));
    for (int i = 0; i < kObjects; i++) {
        inst[i] = instancesOf(data, i);
        for (int d = 0; d < DIM; d++) {
            lo[i][d] = hi[i][d] = inst[i][0][d];
            for (const Coords& p : inst[i]) {
                lo[i][d] = std::min(lo[i][d], p[d]);
                hi[i][d] = std::max(hi[i][d], p[d]);
            }
        }
    }
    auto mayDominate = [&](int a, int b) {
        for (int d = 0; d < DIM; d++)
            if (lo[a][d] > lo[b][d] + 1e-6f || hi[a][d] > hi[b][d] + 1e-6f) return false;
        return true;
    };
    std::vector<std::vector<char>> dom(kObjects, std::vector<char>(kObjects, 0));
    for (int a = 0; a < kObjects; a++)
        for (int b = 0; b < kObjects; b++)
            if (a != b && mayDominate(a, b)) dom[a][b] = group(a)->dominate(group(b));
    int mutual = 0;
    std::vector<long> expected, got;
    for (int b = 0; b < kObjects; b++) {
        bool dominated = false;
        for (int a = 0; a < kObjects; a++) {
            if (dom[a][b] && dom[b][a]) mutual++;
            dominated = dominated || dom[a][b];
        }
        if (!dominated) expected.push_back(b);
        if (group(b)->m_status == 0) got.push_back(b);
    }
    ASSERT_EQ(mutual, 0) << "ties make the skyline depend on the search order";
    EXPECT_EQ(got, expected);
    EXPECT_EQ(m_zorv->m_numSkyline, static_cast<int>(expected.size()));
    // The data must exercise the cascade: some skyline, some exact tests.
    EXPECT_GT(expected.size(), 1u);
    EXPECT_LT(expected.size(), static_cast<size_t>(kObjects));
    EXPECT_GT(m_zorv->m_pairwiseCount, 0);
    RecordProperty("skyline", static_cast<int>(expected.size()));
    RecordProperty("exact_tests", m_zorv->m_pairwiseCount);

    // The program of every option set on the same directory.
    RunResult full = runProgram({binPath("x_zorv-d" + std::to_string(DIM)), m_dir.path()});
    ASSERT_EQ(full.status, 0) << full.err;
    EXPECT_EQ(zorvSize(full.out), static_cast<int>(expected.size()));
    for (const char* set : {"random", "allcand", "nostat"}) {
        RunResult r = runProgram(
            {binPath(std::string("x_zorv-") + set + "-d" + std::to_string(DIM)), m_dir.path()});
        EXPECT_EQ(r.status, 0) << set << r.err;
        EXPECT_GT(zorvSize(r.out), 0) << set << r.out;
    }
}

std::string centresName(const ::testing::TestParamInfo<Centres>& info) {
    static const char* const names[] = {"independent", "correlated", "anticorrelated"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Centres, OracleTest,
                         ::testing::Values(Centres::independent, Centres::correlated,
                                           Centres::anticorrelated),
                         centresName);

}  // namespace
