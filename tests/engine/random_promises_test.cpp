// Random small inputs of both builder modes against the search's promises,
// with this set's own test on every ordered pair: no reported object is
// dominated by an object that the search accepted, every object left out is
// dominated by one. The data is full of ties, values one rounding apart,
// coordinates far from the origin and spreads around the exact test's
// resolutions. HUNT_CASES and HUNT_SEED widen a run (default: a few cases), HUNT_INSTANCES
// raises the instance counts, HUNT_VERBOSE prints the relation of a failed
// case and HUNT_KEEP keeps its inputs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

#include "engine_fixture.h"
#include "process.h"
#include "program.h"

namespace {

// Nine significant digits bring a float back exactly from text, so neighbouring floats made by
// coordinate() stay distinct in the input files.
std::string num(double v) {
    char b[64];
    std::snprintf(b, sizeof(b), "%.9g", v);
    return b;
}

struct Input {
    // Picks the builder that check() runs. When true, text alone is the input and dist stays
    // empty.
    bool real;
    std::string text;            // real-data file, or centres file
    std::string dist;            // distribution file (synthetic)
    std::string describe;
};

const double kBases[] = {0, 3145728, 16777214, -2097152, 1e19, 1000};
const double kSpreads[] = {1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 2e-3, 0.5, 0.999, 1.0, 1.001, 2, 10};

// A float coordinate near base + v: sometimes snapped to a grid of the
// spread, sometimes one or two roundings away from a shared value.
float coordinate(std::mt19937& rng, double base, double spread, double v, int style) {
    // Drawn from in style 2 only; pick(rng) - 2 gives -2 to 2 steps.
    std::uniform_int_distribution<int> pick(0, 4);
    float x;
    // With base 0, spread 0.5 and v 1.3, style 0 keeps 1.3, style 1 rounds 2.6 to 3 and gives 1.5,
    // and style 2 rounds 0.87 to 1 and gives 0.5. Style 2 thus squeezes the values onto about a
    // third as many grid points before it steps off them.
    if (style == 0) x = float(base + v);
    else if (style == 1) x = float(base + spread * std::round(v / spread));
    else {
        x = float(base + spread * std::round(v / (3 * spread)));
        int steps = pick(rng) - 2;
        // At most one of the two loops runs. x is a float, so each step moves to the adjacent
        // float, not the adjacent double.
        for (; steps > 0; steps--) x = std::nextafter(x, INFINITY);
        for (; steps < 0; steps++) x = std::nextafter(x, -INFINITY);
    }
    return x;
}

// HUNT_INSTANCES raises the largest number of instances of an object.
int maxInstances() {
    // The value has to be at least 1, since generate() passes it to upto().
    const char* v = std::getenv("HUNT_INSTANCES");
    return v ? std::atoi(v) : (DIM >= 5 ? 9 : 11);
}

Input generate(unsigned seed) {
    // The whole case follows from seed, DIM and the instance limit, so HUNT_SEED=s with
    // HUNT_CASES=1 and the same HUNT_INSTANCES replays it. Adding, removing or reordering a draw
    // changes the case that a seed stands for.
    std::mt19937 rng(seed * 7919u + DIM);
    std::uniform_real_distribution<double> unit(0, 1);
    // Uniform over 0 to n - 1, so n must be at least 1; callers that pick an earlier element check
    // for index 0 first.
    auto upto = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    Input in;
    in.real = seed % 2 == 0;
    const double base = kBases[upto(6)];
    const double spread = kSpreads[upto(12)];
    // The factors 1, 3 and 10 each come up a third of the time: 1/3, then half of the remaining
    // 2/3 each. A small width makes the objects overlap more.
    const double width = spread * (upto(3) == 0 ? 1 : upto(2) == 0 ? 3 : 10);
    const int style = upto(3);
    const int objects = 2 + upto(DIM >= 5 ? 14 : 24);
    // 0, 0.25 or 0.5. At 0 the comparisons with unit(rng) never hold, so nothing is copied on
    // purpose.
    const double tieRate = upto(3) * 0.25;
    std::ostringstream d;
    d << "seed " << seed << (in.real ? " real" : " synthetic") << " base " << base
      << " spread " << spread << " width " << width << " style " << style << " objects "
      << objects;
    in.describe = d.str();

    std::ostringstream out;
    out << objects << " " << DIM << "\n";
    if (in.real) {
        std::vector<std::string> bodies;
        for (int i = 0; i < objects; i++) {
            if (i > 0 && unit(rng) < tieRate) {
                // The body has no object id, which is added when the file is put together, so a
                // copy is a distinct object with the same instances.
                bodies.push_back(bodies[upto(i)]);
                continue;
            }
            int n = 1 + upto(maxInstances());
            std::vector<double> centre(DIM);
            for (double& c : centre) c = width * unit(rng);
            std::ostringstream b;
            b << n << "\n";
            std::string last;
            for (int k = 0; k < n; k++) {
                std::ostringstream line;
                // Repeats the coordinates of the instance just before, under a new instance
                // number; several in a row pile mass on one point.
                if (k > 0 && unit(rng) < tieRate) {
                    line << last;
                } else {
                    for (int dd = 0; dd < DIM; dd++)
                        line << " " << num(coordinate(rng, base, spread,
                                                      centre[dd] + spread * (2 * unit(rng) - 1),
                                                      style));
                }
                last = line.str();
                b << k << last << "\n";
            }
            bodies.push_back(b.str());
        }
        for (int i = 0; i < objects; i++) out << i << " " << bodies[i];
        in.text = out.str();
        return in;
    }
    // Synthetic: T templates of offsets, probabilities k_i / K in float.
    const int T = 1 + upto(std::min(objects, 4));
    putInt32(in.dist, T);
    putInt32(in.dist, DIM);
    for (int t = 0; t < T; t++) {
        int n = 1 + upto(maxInstances());
        std::vector<int> k(n);
        int K = 0;
        int kind = upto(3);
        for (int& w : k) {
            // Equal weights, small ratios from 1 to 3, or uneven ones up to 1000.
            w = kind == 0 ? 1 : 1 + upto(kind == 1 ? 3 : 1000);
            K += w;
        }
        putInt32(in.dist, t);
        putInt32(in.dist, n);
        for (int dd = 0; dd < DIM; dd++) putFloat(in.dist, float(-spread));
        for (int dd = 0; dd < DIM; dd++) putFloat(in.dist, float(spread));
        std::vector<std::string> insts;
        for (int j = 0; j < n; j++) {
            std::string one;
            if (j > 0 && unit(rng) < tieRate) {
                one = insts[upto(j)];
            } else {
                // Offsets lie around 0, not around base. Style 1 yields only -spread, 0 or spread.
                // In style 2 the quotient is at most 1/3 and rounds to 0, leaving 0 or a value one
                // or two of the smallest floats away from it.
                for (int dd = 0; dd < DIM; dd++)
                    putFloat(one, coordinate(rng, 0, spread, spread * (2 * unit(rng) - 1),
                                             style));
            }
            insts.push_back(one);
            in.dist += one;
            // Divided in double and rounded once to float, so the total can miss 1 slightly: three
            // weights of 1/3 add up to about 1.00000003.
            putFloat(in.dist, float(double(k[j]) / K));
        }
    }
    std::vector<std::string> centres;
    for (int i = 0; i < objects; i++) {
        if (i > 0 && unit(rng) < tieRate) {
            centres.push_back(centres[upto(i)]);
            continue;
        }
        std::string c;
        for (int dd = 0; dd < DIM; dd++)
            c += num(coordinate(rng, base, spread, width * unit(rng), style)) + " ";
        centres.push_back(c);
    }
    // out already starts with the line of object count and dimension, which both modes share.
    for (const std::string& c : centres) out << c << "\n";
    in.text = out.str();
    return in;
}

class RandomPromisesTest : public EngineTest {
protected:
    // Empty when the promises hold; else what went wrong.
    std::string check(const Input& in, bool& chains);
};

std::string RandomPromisesTest::check(const Input& in, bool& chains) {
    TempDir inputs;
    RunResult built;
    const std::string dim = std::to_string(DIM);
    if (in.real) {
        writeFile(inputs.file("real.txt"), in.text);
        built = runProgram({binPath("brask-real-d" + dim), inputs.file("real.txt"), m_dir.path()});
    } else {
        writeFile(inputs.file("centres.txt"), in.text);
        writeFile(inputs.file("dist.bin"), in.dist);
        built = runProgram({binPath("brask-d" + dim), inputs.file("centres.txt"),
                            inputs.file("dist.bin"), m_dir.path()});
    }
    if (built.status != 0) return "brask refused: " + built.err;
    // The program runs before the in-process search, so that a refusal comes back as a status and
    // message instead of ending the test binary.
    RunResult r = runProgram({zorvProgram(), m_dir.path()});
    if (r.status != 0) return "x_zorv ended with " + std::to_string(r.status) + ": " + r.err;
    runOnDirectory();
    const long n = m_zorv->m_numGroups;
    std::vector<std::vector<char>> dom = pairwiseDominance();
    chains = false;
    // Looks for a dominating b and b dominating c without a dominating c. c == a is skipped, or
    // two objects that dominate each other could count as a chain.
    for (long a = 0; a < n; a++)
        for (long b = 0; b < n; b++)
            for (long c = 0; c < n && dom[a][b]; c++)
                if (c != a && dom[b][c] && !dom[a][c]) chains = true;
    std::vector<char> accepted(n, 0);
    std::vector<CEntry*> inResult;
    // The result tree also keeps accepted objects that a later one demoted, so accepted is wider
    // than the reported skyline.
    m_zorv->m_resultTree->getParent(m_zorv->m_farPoint, inResult);
    for (CEntry* p : inResult) accepted[m_zorv->getGroupByE(p)->m_id] = 1;
    std::ostringstream err;
    int got = 0;
    for (long b = 0; b < n; b++) {
        bool inSkyline = group(b)->m_status == CGroup::IN_SKYLINE;
        got += inSkyline;
        long by = -1;
        for (long a = 0; a < n && by < 0; a++)
            if (dom[a][b] && accepted[a]) by = a;
        if (inSkyline && by >= 0) err << "reported object " << b << " is dominated by accepted " << by << "; ";
        // Holds for demoted objects too: having been accepted does not excuse them from needing an
        // accepted dominator.
        if (!inSkyline && by < 0) err << "object " << b << " left out, dominated by no accepted object; ";
        if (accepted[b] == 0 && inSkyline) err << "object " << b << " reported, not accepted; ";
    }
    if (!err.str().empty() && std::getenv("HUNT_VERBOSE")) {
        for (long a = 0; a < n; a++) {
            err << "\n  " << a << (accepted[a] ? " accepted" : "") << " status "
                << group(a)->m_status << " dominates:";
            for (long b = 0; b < n; b++)
                if (dom[a][b]) err << " " << b;
            err << " mean";
            for (int d = 0; d < DIM; d++) err << " " << num(group(a)->m_info->expLow[d]);
        }
        err << "\n";
    }
    if (m_zorv->m_numSkyline != got) err << "count " << m_zorv->m_numSkyline << " vs " << got << "; ";
    // The program's own run: the same order in the full set, the same
    // answer wherever the relation has no chain.
    int size = zorvSize(r.out);
    // With a chain the size can depend on the order. If 0 dominates 1 and 1 dominates 2, but 0 not
    // 2, taking 0 first keeps 0 and 2, while taking 1 first leaves 2 out and ends with 0 alone.
    if ((zorv_options::kMdOrder || !chains) && size != got)
        err << "program says " << size << ", in-process " << got << (chains ? " (chains)" : "") << "; ";
    return err.str();
}

TEST_F(RandomPromisesTest, RandomInputsKeepTheSearchsPromises) {
    const char* cases = std::getenv("HUNT_CASES");
    const char* first = std::getenv("HUNT_SEED");
    const unsigned count = cases ? std::strtoul(cases, nullptr, 10) : 20;
    const unsigned seed0 = first ? std::strtoul(first, nullptr, 10) : 1;
    int chained = 0, failed = 0;
    for (unsigned s = seed0; s < seed0 + count; s++) {
        Input in = generate(s);
        bool chains = false;
        std::string what = check(in, chains);
        chained += chains;
        if (!what.empty()) {
            failed++;
            // Does not end the test, so the remaining seeds still run.
            ADD_FAILURE() << in.describe << ": " << what
                          << (in.real ? "\nreal-data file:\n" : "\ncentres file:\n") << in.text;
            // HUNT_KEEP names a directory for the inputs of failed cases.
            if (const char* keep = std::getenv("HUNT_KEEP")) {
                // Option set, dimension and seed in the name keep differently built test binaries
                // from overwriting each other's files in one directory.
                std::string stem = std::string(keep) + "/" + std::to_string(ZORV_OPTION_SET) +
                                   "-d" + std::to_string(DIM) + "-" + std::to_string(s);
                writeFile(stem + (in.real ? ".real.txt" : ".centres.txt"), in.text);
                // The failure message prints only the text input, so a synthetic case needs this
                // binary file as well.
                if (!in.real) writeFile(stem + ".dist.bin", in.dist);
            }
        }
        // A fresh directory for the next case.
        delete m_zorv;
        // check() can return before it starts a search; the next delete then meets a null pointer
        // instead of a freed one.
        m_zorv = nullptr;
        if (DIR* dir = opendir(m_dir.path().c_str())) {
            // All cases share m_dir, so files of a larger index would otherwise remain beside
            // those of a smaller one.
            while (dirent* f = readdir(dir))
                if (f->d_name[0] != '.') unlink(m_dir.file(f->d_name).c_str());
            closedir(dir);
        }
    }
    std::printf("%u cases, %d with chains, %d failed\n", count, chained, failed);
}

}  // namespace
