// The builder's operations that neither mode calls, run in this process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "brask.h"
#include "builder_files.h"
#include "fileload.h"

namespace {

// The builder's functions take a char*, so this casts away const without copying. The pointer
// lives only as long as the string: a temporary made in the call's argument lasts until that full
// expression ends, so don't keep the result beyond it.
char* text(const std::string& s) { return const_cast<char*>(s.c_str()); }

// Weighted mean of the lower corners below a node and the mean distance
// and squared distance from it, by brute force.
void expectSummary(CNode* node, const std::vector<CEntry*>& below) {
    double wp = 0, mean[DIM] = {};
    for (CEntry* e : below) {
        wp += e->m_p;
        for (int d = 0; d < DIM; ++d) mean[d] += e->m_p * double(e->m_mbr->m_low[d]);
    }
    double dist = 0, sq = 0;
    for (int d = 0; d < DIM; ++d) {
        mean[d] /= wp;
        // The margin is absolute near zero and relative for large values: a mean of 50 may be off
        // by 0.0051, a mean of 0 by 0.0001.
        EXPECT_NEAR(node->m_exp[d], mean[d], 1e-4 * (1 + std::fabs(mean[d])));
    }
    // A second pass is needed because distances are taken from the finished mean, which the loop
    // above has only just divided by the weight.
    for (CEntry* e : below) {
        double q = 0;
        for (int d = 0; d < DIM; ++d) q += std::pow(mean[d] - e->m_mbr->m_low[d], 2);
        dist += e->m_p * std::sqrt(q);
        sq += e->m_p * q;
    }
    EXPECT_NEAR(node->m_expDist, dist / wp, 1e-4 * (1 + dist / wp));
    EXPECT_NEAR(node->m_expSqDist, sq / wp, 1e-4 * (1 + sq / wp));
}

// Checks the node against all entries under it, then recurses. Children are cast to CNode only
// above level 0, because a level 0 node holds plain entries.
void expectSummaries(CNode* node) {
    expectSummary(node, collectEntries(node));
    if (node->m_level > 0)
        for (long i = 0; i < node->m_numEntries; ++i)
            expectSummaries(static_cast<CNode*>(node->getEntry(i)));
}

// A saved tree of random weighted points, reopened: computeExp loads the
// nodes below the root and fills every node's summary block.
TEST(ComputeExp, FillsEveryNodeOfAnOpenedTree) {
    TempDir tmp;
    std::string name = tmp.file("t");
    std::mt19937 rng(3);
    // The block ends the first tree's life before the same file is opened again, so the second
    // tree can know only what saveTree wrote.
    std::uniform_real_distribution<float> coord(-50, 50), weight(0.01f, 1);
    {
        CRTree tree(text(name), 0, 1, 0.5f, 32, 0.4f, 0.3f);
        tree.initRoot();
        for (long k = 0; k < 200; ++k) {
            float p[DIM];
            for (float& v : p) v = coord(rng);
            tree.insertData(k + 1, p, weight(rng));
        }
        tree.saveTree();
    }
    CRTree tree(text(name));
    // With a root at level 2 or higher there are inner nodes between root and leaves, so the
    // recursion is tested on more than one step.
    ASSERT_GE(tree.m_root->m_level, 2);
    // The file must be open while computeExp fetches nodes; the summaries are checked after it is
    // closed.
    tree.m_file->open(false);
    computeExp(&tree, tree.getRoot());
    tree.m_file->close();
    expectSummaries(tree.getRoot());
}

TEST(ComputeExp, NodeWeightThatDisagreesWithItsEntriesFails) {
    TempDir tmp;
    CRTree tree(text(tmp.file("t")), 0, 0, 0.5f, 32, 0.4f, 0.3f);
    tree.initRoot();
    float p[DIM] = {};
    tree.insertData(1, p, 0.5f);
    // The only entry weighs 0.5, so the root is now off by 0.002, twice the 0.001 that the
    // assertion tolerates.
    tree.getRoot()->m_p = 0.502f;
    EXPECT_EXIT(computeExp(&tree, tree.getRoot()), ::testing::ExitedWithCode(3),
                "builder/brask.cpp:[0-9]+: void computeExp\\(CRTree\\*, CNode\\*\\): "
                "Assertion `fabs\\(wp - node->m_p\\) < 0.001' failed.");
}

std::vector<Template> twoTemplates() {
    Template a{5, filled(0), filled(2), {{filled(1), 1.0f}}};
    Template b{9, filled(-3), filled(3), {}};
    for (int k = 0; k < 10; ++k) {
        std::vector<float> at(DIM);
        // Quarter steps are exact in binary, so later tests can compare offsets with equality: k =
        // 3, d = 1 gives 0.75 - 1 = -0.25.
        for (int d = 0; d < DIM; ++d) at[d] = float(k) * 0.25f - float(d);
        b.ins.push_back({at, 0.1f});
    }
    return {a, b};
}

TEST(LoadData, PrintsCountAndTheLastTemplatesOffsets) {
    TempDir tmp;
    writeFile(tmp.file("d"), distFile(twoTemplates()));
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    loadData(text(tmp.file("d")));
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "2 , " + dimText() + "\n");
    std::ostringstream expected;
    std::vector<Template> ts = twoTemplates();
    for (const Instance& i : ts[1].ins) {
        for (float v : i.at) expected << v << " ";
        expected << "\n";
    }
    EXPECT_EQ(out, expected.str());
}

TEST(LoadData, OffsetsThatCannotBeWrittenFail) {
    TempDir tmp;
    writeFile(tmp.file("d"), distFile(twoTemplates()));
    // The statement runs in a child process, so redirecting stdout leaves the test runner's own
    // output alone. /dev/full opens normally but refuses writes; exit code 1 keeps a failed
    // freopen apart from the expected 3.
    EXPECT_EXIT(
        {
            if (!std::freopen("/dev/full", "w", stdout)) std::_Exit(1);
            loadData(text(tmp.file("d")));
        },
        ::testing::ExitedWithCode(3),
        "standard output could not be written whole: the report is lost\n"
        ".*index/check.cpp:[0-9]+: void checkReportWritten\\(bool\\): "
        "Assertion `reportWritten' failed.");
}

TEST(LoadData, FileOfAnotherDimFails) {
    TempDir tmp;
    writeFile(tmp.file("d"), distFile({}, DIM + 1));
    EXPECT_EXIT(loadData(text(tmp.file("d"))), ::testing::ExitedWithCode(3),
                "void loadData\\(char\\*\\): Assertion `dim == " + dimText() + "' failed.");
    EXPECT_EXIT(loadData(text(tmp.file("none"))), ::testing::ExitedWithCode(3),
                "void loadData\\(char\\*\\): Assertion `ofile.is_open\\(\\)' failed.");
}

// One tree per template named by its record identifier, instances at their
// offsets; the template boxes land in rects.
TEST(BuildRTree, WritesOneTreePerTemplate) {
    TempDir tmp;
    std::vector<Template> ts = twoTemplates();
    writeFile(tmp.file("d"), distFile(ts));
    testing::internal::CaptureStderr();
    buildRTree(text(tmp.file("d")), text(tmp.path()), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "2 # avaliable obj's distribution  \n" + dimText() + " # dim \n\n**\n");
    EXPECT_FALSE(fileExists(tmp.file("global")));
    EXPECT_FALSE(fileExists(tmp.file("global_STAT")));
    for (size_t j = 0; j < ts.size(); ++j) {
        CRTree tree(text(tmp.file(std::to_string(ts[j].id))));
        EXPECT_EQ(tree.m_pageSize, 1024);
        EXPECT_EQ(tree.m_rtype, 1);
        std::string fault;
        std::vector<CEntry*> es = entriesById(&tree, &fault);
        EXPECT_EQ(fault, "");
        // Stops here on a wrong count, since the loop below indexes both lists with the same k.
        ASSERT_EQ(es.size(), ts[j].ins.size());
        for (size_t k = 0; k < es.size(); ++k) {
            EXPECT_EQ(es[k]->m_p, ts[j].ins[k].p);
            for (int d = 0; d < DIM; ++d) EXPECT_EQ(es[k]->m_mbr->m_low[d], ts[j].ins[k].at[d]);
        }
        for (int d = 0; d < DIM; ++d) {
            EXPECT_EQ(rects[j]->m_low[d], ts[j].low[d]);
            EXPECT_EQ(rects[j]->m_high[d], ts[j].high[d]);
        }
    }
    EXPECT_EQ(objs, 2);
    // rects is a global that outlives the call, so the test frees the boxes and the array, then
    // resets the pointer to leave nothing dangling for later tests.
    for (long i = 0; i < nvobj; ++i) delete rects[i];
    delete[] rects;
    rects = NULL;
}

// Outside the real-data build, createRtree also prints every object's
// identifier and instance count.
TEST(FileLoadOfTheSyntheticBuild, PrintsEachObjectsIdentifierAndCount) {
    TempDir tmp;
    writeFile(tmp.file("r"), realFile({{filled(1), filled(2)}, {filled(3)}}));
    CFileLoad load;
    testing::internal::CaptureStderr();
    load.createRtree(text(tmp.file("r")), text(tmp.path()));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, tmp.path() + "/global\n100 2\n101 1\nEnd of Rtree building !\n");
    // Eight bytes per object and dimension: with two objects and a DIM of 3 that would be 48.
    EXPECT_EQ(readFile(tmp.file("global_STAT")).size(), size_t(2 * 8 * DIM));
}

}  // namespace
