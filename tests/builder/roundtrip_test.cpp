// Directories built from generated data open with the library, and every
// object's instances, probabilities, box and summary record are what the
// input implies.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <fstream>

#include "builder_files.h"

namespace {

RunResult generate(const std::vector<std::string>& args) {
    std::vector<std::string> all = {PYTHON3, sourcePath("scripts/gen_data.py")};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("--dim");
    all.push_back(dimText());
    return runProgram(all);
}

std::vector<Template> readDist(const std::string& bytes) {
    std::vector<Template> ts(size_t(getInt32(bytes, 0)));
    size_t at = 8;
    auto next = [&] { float f = getFloat(bytes, at); at += 4; return f; };
    for (Template& t : ts) {
        t.id = getInt32(bytes, at);
        int n = getInt32(bytes, at + 4);
        at += 8;
        for (int d = 0; d < DIM; ++d) t.low.push_back(next());
        for (int d = 0; d < DIM; ++d) t.high.push_back(next());
        for (int k = 0; k < n; ++k) {
            Instance i;
            for (int d = 0; d < DIM; ++d) i.at.push_back(next());
            i.p = next();
            t.ins.push_back(i);
        }
    }
    EXPECT_EQ(at, bytes.size());
    return ts;
}

// What the directory must hold for each object: its instances in order
// and its box.
struct Object {
    std::vector<Instance> ins;
    std::vector<float> low, high;
};

void checkDirectory(const std::string& dir, const std::vector<Object>& objects) {
    std::string stat = readFile(dir + "/global_STAT");
    ASSERT_EQ(stat.size(), objects.size() * 8 * DIM);
    for (size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE("object " + std::to_string(i));
        CRTree tree(const_cast<char*>((dir + "/" + std::to_string(i)).c_str()));
        EXPECT_EQ(tree.m_pageSize, 92 + 76 * DIM);
        std::string fault;
        std::vector<CEntry*> es = entriesById(&tree, &fault);
        EXPECT_EQ(fault, "");
        ASSERT_EQ(es.size(), objects[i].ins.size());
        for (size_t k = 0; k < es.size(); ++k) {
            ASSERT_NE(es[k], nullptr);
            EXPECT_EQ(es[k]->m_p, objects[i].ins[k].p);
            for (int d = 0; d < DIM; ++d) {
                EXPECT_EQ(es[k]->m_mbr->m_low[d], objects[i].ins[k].at[d]);
                EXPECT_EQ(es[k]->m_mbr->m_high[d], objects[i].ins[k].at[d]);
            }
        }
        EXPECT_EQ(stat.substr(i * 8 * DIM, 8 * DIM), summaryRecord(objects[i].ins));
    }

    CRTree global(const_cast<char*>((dir + "/global").c_str()));
    std::string fault;
    std::vector<CEntry*> es = entriesById(&global, &fault);
    EXPECT_EQ(fault, "");
    EXPECT_GT(global.m_root->m_level, 0) << "the test wants a global tree of several levels";
    ASSERT_EQ(es.size(), objects.size());
    for (size_t i = 0; i < es.size(); ++i) {
        ASSERT_NE(es[i], nullptr);
        EXPECT_EQ(es[i]->m_p, 0.0f);
        for (int d = 0; d < DIM; ++d) {
            EXPECT_EQ(es[i]->m_mbr->m_low[d], objects[i].low[d]) << "object " << i;
            EXPECT_EQ(es[i]->m_mbr->m_high[d], objects[i].high[d]) << "object " << i;
        }
    }
}

TEST(RoundTrip, SyntheticDirectoryHoldsWhatTheInputImplies) {
    TempDir tmp;
    std::string dist = tmp.file("d"), centres = tmp.file("c"), out = tmp.file("out");
    ASSERT_EQ(generate({"synthetic", centres, dist, "--templates", "7", "--instances", "13",
                        "--objects", "300", "--centres", "anti", "--seed", "5"})
                  .status,
              0);
    mkdir(out.c_str(), 0755);
    RunResult r = runProgram({brask(), centres, dist, out, "0"});  // 8 entries a node
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<Template> ts = readDist(readFile(dist));
    std::ifstream in(centres);
    long n = 0, dim = 0;
    in >> n >> dim;
    ASSERT_EQ(n, 300);
    std::vector<Object> objects(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
        std::vector<float> c(DIM);
        for (float& v : c) in >> v;
        const Template& t = ts[size_t(i) % ts.size()];
        Object& o = objects[size_t(i)];
        o.low = filled(FLT_MAX);
        o.high = filled(-FLT_MAX);
        for (const Instance& ti : t.ins) {
            o.ins.push_back({plus(c, ti.at), ti.p});
            for (int d = 0; d < DIM; ++d) {
                o.low[d] = std::min(o.low[d], o.ins.back().at[d]);
                o.high[d] = std::max(o.high[d], o.ins.back().at[d]);
            }
        }
    }
    checkDirectory(out, objects);
}

TEST(RoundTrip, RealDataDirectoryHoldsWhatTheInputImplies) {
    TempDir tmp;
    std::string text = tmp.file("r"), out = tmp.file("out");
    ASSERT_EQ(generate({"real", text, "--instances", "11", "--objects", "200", "--seed", "9"}).status,
              0);
    mkdir(out.c_str(), 0755);
    RunResult r = runProgram({braskReal(), text, out});
    ASSERT_EQ(r.status, 0) << r.err;

    std::ifstream in(text);
    long n = 0, dim = 0;
    in >> n >> dim;
    ASSERT_EQ(n, 200);
    std::vector<Object> objects(static_cast<size_t>(n));
    for (Object& o : objects) {
        long id = 0, count = 0;
        in >> id >> count;
        o.low = filled(FLT_MAX);
        o.high = filled(-FLT_MAX);
        for (long k = 0; k < count; ++k) {
            Instance ins{std::vector<float>(DIM), 1.0f / float(count)};
            in >> id;
            for (int d = 0; d < DIM; ++d) {
                in >> ins.at[d];
                o.low[d] = std::min(o.low[d], ins.at[d]);
                o.high[d] = std::max(o.high[d], ins.at[d]);
            }
            o.ins.push_back(ins);
        }
    }
    ASSERT_TRUE(in.good());
    checkDirectory(out, objects);
}

}  // namespace

// Options that a mode ignores, and objects without instances, which brask
// refuses, are refused before anything is written.
TEST(RoundTrip, GeneratorRefusesOptionsThatMakeNoGoodInput) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"templates in the real mode", {"real", "r", "--templates", "3"},
         "--templates applies to synthetic only"},
        {"no instances, real", {"real", "r", "--instances", "0"}, "--instances must be at least 1"},
        {"no instances, synthetic", {"synthetic", "c", "d", "--instances", "0"},
         "--instances must be at least 1"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        for (std::string& a : c.args)
            if (a == "r" || a == "c" || a == "d") a = tmp.file(a);
        RunResult r = generate(c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fileExists(tmp.file("r")) || fileExists(tmp.file("c")) ||
                     fileExists(tmp.file("d")));
    }
}
