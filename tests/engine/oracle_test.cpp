// Each option set's skyline against an all-pairs skyline with that set's own
// exact test, on random directories built by brask in both input modes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "engine_fixture.h"
#include "process.h"
#include "program.h"

namespace {

const int kTemplates = 5;
const int kObjects = 300;

enum class Centres { independent, correlated, anticorrelated };

// Where the data lies and how brask gets it. Coordinates are shift +
// scale * (a value of the unit layout, centres in [0, 100]).
struct Case {
    const char* name;
    Centres kind;
    float scale;
    float evenShift, oddShift;  // for even and odd dimensions
    bool looseBoxes;  // template boxes larger or smaller than their offsets
    bool real;        // a real-data file instead of templates and centres
};

// A failure names the case, not its bytes.
void PrintTo(const Case& cs, std::ostream* os) { *os << cs.name; }

struct Template {
    std::vector<Coords> offsets;
    std::vector<float> probs;
    Coords low, high;  // as stored in the distribution file
};

struct Data {
    std::vector<Template> templates;
    std::vector<Coords> centres;
};

Data generate(const Case& cs, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    std::normal_distribution<float> noise(0, 1);
    // Real-data objects weigh their instances 1/n: 8 keeps that exact.
    const int instances = cs.real ? 8 : 10;
    Data data;
    for (int t = 0; t < kTemplates; t++) {
        Template tp;
        float spread = 4 + 8 * unit(rng);
        float sum = 0;
        tp.low.assign(DIM, 1e30f);
        tp.high.assign(DIM, -1e30f);
        for (int k = 0; k < instances; k++) {
            Coords off(DIM);
            for (int d = 0; d < DIM; d++) {
                off[d] = cs.scale * (spread * (2 * unit(rng) - 1));
                tp.low[d] = std::min(tp.low[d], off[d]);
                tp.high[d] = std::max(tp.high[d], off[d]);
            }
            tp.offsets.push_back(off);
            tp.probs.push_back(0.05f + unit(rng));
            sum += tp.probs.back();
        }
        if (cs.looseBoxes && t % 3 != 2) {
            // Larger than the offsets' box, or shrunk inside it.
            float grow = t % 3 == 0 ? 1 + 4 * unit(rng) : -0.3f * spread;
            for (int d = 0; d < DIM; d++) {
                tp.low[d] -= cs.scale * grow;
                tp.high[d] += cs.scale * grow * (t % 3 == 0 ? 2 : 1);
            }
        }
        // Multiples of 1/1024 summing to exactly 1: every partial sum is
        // exact in float, so no total mass misses 1 by rounding (which the
        // 1e-7 tolerance of the exact test would see and the statistics
        // bound would not).
        int left = 1024;
        for (int k = 0; k < instances; k++) {
            int units = k + 1 == instances
                            ? left
                            : std::max(1, static_cast<int>(tp.probs[k] / sum * 1024));
            units = std::min(units, left - (instances - 1 - k));
            left -= units;
            tp.probs[k] = units / 1024.0f;
        }
        data.templates.push_back(tp);
    }
    for (int i = 0; i < kObjects; i++) {
        Coords c(DIM);
        if (cs.kind == Centres::independent) {
            for (float& v : c) v = 100 * unit(rng);
        } else if (cs.kind == Centres::correlated) {
            float t = 100 * unit(rng);
            for (float& v : c) v = t + 5 * noise(rng);
        } else {
            float total = 0;
            for (float& v : c) total += (v = 100 * unit(rng));
            float shift = (50.0f * DIM + 40 * noise(rng) - total) / DIM;
            for (float& v : c) v += shift;
        }
        for (int d = 0; d < DIM; d++) c[d] = (d % 2 ? cs.oddShift : cs.evenShift) + cs.scale * c[d];
        data.centres.push_back(c);
    }
    return data;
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

void writeSynthetic(const Data& data, const std::string& centres, const std::string& dist) {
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

// Every object's placed instances, as coordinates, each weighing 1/n.
void writeReal(const Data& data, const std::string& path) {
    std::ofstream text(path);
    text.precision(9);
    text << data.centres.size() << " " << DIM << "\n";
    for (size_t i = 0; i < data.centres.size(); i++) {
        std::vector<Coords> inst = instancesOf(data, i);
        text << i << " " << inst.size() << "\n";
        for (size_t k = 0; k < inst.size(); k++) {
            text << k;
            for (float v : inst[k]) text << " " << v;
            text << "\n";
        }
    }
}

class OracleTest : public EngineTest,
                   public ::testing::WithParamInterface<Case> {};

// This option set's skyline, in-process and as a program, against an
// all-pairs skyline with the same set's exact test.
TEST_P(OracleTest, SkylineEqualsAllPairsSkyline) {
    const Case& cs = GetParam();
    Data data = generate(cs, 1000 + static_cast<unsigned>(cs.kind) * 7 + DIM);
    TempDir inputs;
    RunResult built;
    if (cs.real) {
        writeReal(data, inputs.file("real.txt"));
        built = runProgram({binPath("brask-real-d" + std::to_string(DIM)), inputs.file("real.txt"),
                            m_dir.path()});
    } else {
        writeSynthetic(data, inputs.file("centres.txt"), inputs.file("dist.bin"));
        built = runProgram({binPath("brask-d" + std::to_string(DIM)), inputs.file("centres.txt"),
                            inputs.file("dist.bin"), m_dir.path()});
    }
    ASSERT_EQ(built.status, 0) << built.err;
    // The program first: a check that refuses the index ends it with its
    // message, where in-process it would end this test binary unreported.
    RunResult r = runProgram({zorvProgram(), m_dir.path()});
    ASSERT_EQ(r.status, 0) << r.err;

    // The engine, in-process, to know which objects it accepts.
    runOnDirectory();
    ASSERT_EQ(m_zorv->m_numGroups, kObjects);

    // All pairs with the exact test as the engine applies it, after the
    // marginal pre-test (the coarse thresholds let dominate alone accept
    // pairs that the marginals rule out). Boxes of instances first: an
    // object whose lowest or highest instance lies above the other's in
    // some dimension cannot dominate it (every instance holds over 1e-7).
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
    for (int a = 0; a < kObjects; a++) {
        group(a)->load();  // the engine unloads what it finds dominated
        for (int b = 0; b < kObjects; b++)
            if (a != b && mayDominate(a, b))
                dom[a][b] = group(a)->pruneByDim(group(b)) && group(a)->dominate(group(b));
    }
    int mutual = 0;
    std::vector<long> expected, got;
    for (int b = 0; b < kObjects; b++) {
        bool dominated = false;
        for (int a = 0; a < kObjects; a++) {
            if (dom[a][b] && dom[b][a]) mutual++;
            dominated = dominated || dom[a][b];
        }
        if (!dominated) expected.push_back(b);
        if (group(b)->m_status == CGroup::IN_SKYLINE) got.push_back(b);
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
    EXPECT_EQ(zorvSize(r.out), static_cast<int>(expected.size()));

    // The box-only pass keeps the objects whose box lies above no other
    // object's box (at or above its upper corner in every dimension, above
    // in one). It sees the boxes only: its count shows a box in global that
    // is not the bounding box of the object's instances.
    int active = 0;
    for (int b = 0; b < kObjects; b++) {
        bool below = false;
        for (int a = 0; a < kObjects && !below; a++) {
            bool atOrBelow = a != b, strictly = false;
            for (int d = 0; d < DIM; d++) {
                atOrBelow = atOrBelow && hi[a][d] <= lo[b][d];
                strictly = strictly || hi[a][d] < lo[b][d];
            }
            below = atOrBelow && strictly;
        }
        if (!below) active++;
    }
    EXPECT_EQ(reported(r.out, "active groups"), active);
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// Data far from the origin, where a far point of the candidate search or a
// start of a real-data box of ordinary size would lie inside the data:
// 2^24 + 2^22 lies above 1e7; the real-data cases lie above 1e5, below
// -1e6, or both in alternate dimensions.
const float kAboveFar = 20971520.0f;
INSTANTIATE_TEST_SUITE_P(
    Data, OracleTest,
    ::testing::Values(Case{"independent", Centres::independent, 1, 0, 0, false, false},
                      Case{"correlated", Centres::correlated, 1, 0, 0, false, false},
                      Case{"anticorrelated", Centres::anticorrelated, 1, 0, 0, false, false},
                      Case{"aboveFarPoint", Centres::anticorrelated, 16, kAboveFar, kAboveFar,
                           false, false},
                      Case{"looseTemplateBoxes", Centres::anticorrelated, 1, 0, 0, true, false},
                      Case{"realAboveOldLowStart", Centres::anticorrelated, 1, 150000, 150000,
                           false, true},
                      Case{"realBelowOldHighStart", Centres::anticorrelated, 1, -1500000,
                           -1500000, false, true},
                      Case{"realMixed", Centres::correlated, 1, 150000, -1500000, false, true}),
    caseName);

// Template A = {(0, 4), (4, 0)} with a stored box (0, 0)-(1, 1) that does
// not hold them, B = {(2.5, 2.5)}: neither dominates the other.
TEST_F(EngineTest, StoredBoxNotHoldingTheInstancesIsNotUsed) {
    TempDir inputs;
    Coords lo = coords({0, 0}, 0), hi = coords({1, 1}, 0);
    std::string bytes;
    putInt32(bytes, 2);
    putInt32(bytes, DIM);
    auto put = [&](int id, const Coords& low, const Coords& high,
                   const std::vector<std::pair<Coords, float>>& ins) {
        putInt32(bytes, id);
        putInt32(bytes, static_cast<int>(ins.size()));
        for (float v : low) putFloat(bytes, v);
        for (float v : high) putFloat(bytes, v);
        for (const auto& i : ins) {
            for (float v : i.first) putFloat(bytes, v);
            putFloat(bytes, i.second);
        }
    };
    put(0, lo, hi, {{coords({0, 4}, 0), 0.5f}, {coords({4, 0}, 0), 0.5f}});
    put(1, diag(2.5f), diag(2.5f), {{diag(2.5f), 1.0f}});
    writeFile(inputs.file("dist.bin"), bytes);
    std::ostringstream centres;
    centres << "2 " << DIM;
    for (int i = 0; i < 2 * DIM; i++) centres << " 0";
    writeFile(inputs.file("centres.txt"), centres.str() + "\n");
    RunResult built = runProgram({binPath("brask-d" + std::to_string(DIM)),
                                  inputs.file("centres.txt"), inputs.file("dist.bin"),
                                  m_dir.path()});
    ASSERT_EQ(built.status, 0) << built.err;
    RunResult r = runProgram({zorvProgram(), m_dir.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(zorvSize(r.out), 2) << r.out;
}

}  // namespace
