/*
 * Fixes the on-disk form of leaf and index pages byte by byte. The main tests build a node,
 * assemble the expected bytes by hand, compare them with what toBytes gives, and then read them
 * back through fromBytes into a fresh node. They run for two tree types, one of which adds a block
 * of summary floats to the page header unless INDEX_QUERY is defined. Further tests put non-finite
 * floats into good images and expect a refusal, and check the reported header and entry lengths
 * and the text dump.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <typeinfo>

#include "check.h"
#include "process.h"
#include "tree_fixture.h"

namespace {

// All low bounds come first, then all high bounds, not in pairs; the box takes 8 * DIM bytes.
void putBox(std::string& b, const CRectangle* r) {
    for (int d = 0; d < DIM; ++d) putFloat(b, r->m_low[d]);
    for (int d = 0; d < DIM; ++d) putFloat(b, r->m_high[d]);
}

// toBytes allocates the buffer and reports its length, and the caller releases it with delete[].
// Passing the length to the string keeps the zero bytes that a page contains.
std::string image(CNode* node) {
    long len = 0;
    char* bytes = NULL;
    node->toBytes(len, &bytes);
    std::string s(bytes, size_t(len));
    delete[] bytes;
    return s;
}

class PageTest : public ::testing::TestWithParam<long> {
protected:
    void SetUp() override { tree = makeTree(dir.file("t"), 0, GetParam()); }
    // Runs after the test body, so nodes local to the body are gone before the tree they refer to.
    void TearDown() override { delete tree; }
    bool summaryBlock() const {
#ifdef INDEX_QUERY
        return false;  // the query program's codec is always compact
#else
        // Type 0 stores DIM + 2 extra floats after the weight: m_exp for each dimension, then
        // m_expDist and m_expSqDist.
        return GetParam() == 0;
#endif
    }
    // The summary block read back from a page: m_exp[d] is first + d.
    void expectSummaryRead(const CNode& back, float first, float dist, float sqDist) const {
#ifndef INDEX_QUERY
        if (!summaryBlock()) return;
        for (int d = 0; d < DIM; ++d) EXPECT_EQ(back.m_exp[d], first + d);
        EXPECT_EQ(back.m_expDist, dist);
        EXPECT_EQ(back.m_expSqDist, sqDist);
#else
        (void)back, (void)first, (void)dist, (void)sqDist;
#endif
    }
    TempDir dir;
    CRTree* tree = nullptr;
};

}  // namespace

TEST_P(PageTest, LeafBytesAndBack) {
    CLeafNode* leaf = leafWith(tree, 3, 2, 1.0f);
#ifndef INDEX_QUERY
    // Every summary float gets a different value, so a swapped order would show. All are exact in
    // binary, which allows comparison with EXPECT_EQ.
    for (int d = 0; d < DIM; ++d) leaf->m_exp[d] = 0.5f + d;
    leaf->m_expDist = 2.5f;
    leaf->m_expSqDist = 6.25f;
#endif
    std::string want;
    putInt32(want, 0);
    putInt32(want, 2);
    // The leaf's weight is the sum over its entries, 2 * 0.125.
    putFloat(want, 0.25f);
    if (summaryBlock()) {
        for (int d = 0; d < DIM; ++d) putFloat(want, 0.5f + d);
        putFloat(want, 2.5f);
        putFloat(want, 6.25f);
    }
    for (long k = 0; k < 2; ++k) {
        // Instance identifiers are stored negated, here -3 and -4, while child pages in an index
        // page are stored as positive numbers.
        putInt32(want, -(3 + int(k)));
        putFloat(want, 0.125f);
        putBox(want, leaf->getEntry(k)->m_mbr);
    }
    long header = summaryBlock() ? 12 + 4 * (DIM + 2) : 12;
    // Checks the hand-made image against the layout formula first. With DIM 3 a leaf with the
    // summary takes 32 + 2 * 32 = 96 bytes, and without it 12 + 64 = 76.
    ASSERT_EQ(want.size(), size_t(header + 2 * (8 + 8 * DIM)));
    EXPECT_EQ(leaf->getBytesLength(), long(want.size()));
    EXPECT_EQ(image(leaf), want);

    CLeafNode back(tree);
    std::string bytes = want;
    back.fromBytes(&bytes[0]);
    EXPECT_EQ(back.m_level, 0);
    EXPECT_EQ(back.m_numEntries, 2);
    EXPECT_EQ(back.m_num, 2);
    EXPECT_EQ(back.m_p, 0.25f);
    for (long k = 0; k < 2; ++k) {
        CEntry* a = leaf->getEntry(k);
        CEntry* b = back.getEntry(k);
        EXPECT_EQ(b->m_id, a->m_id);
        EXPECT_EQ(b->m_p, a->m_p);
        EXPECT_EQ(b->m_num, 1);
        // Containment in both directions means that the boxes are equal.
        EXPECT_TRUE(b->m_mbr->isContain(a->m_mbr) && a->m_mbr->isContain(b->m_mbr));
#ifdef INDEX_QUERY
        EXPECT_EQ(b->m_info, nullptr);
#endif
    }
    expectSummaryRead(back, 0.5f, 2.5f, 6.25f);
    delete leaf;
}

TEST_P(PageTest, IndexBytesAndStubs) {
    // Level 1 has leaves as children and level 2 has index nodes. The children built here are
    // leaves in both rounds, which does no harm because a page records only their identifiers and
    // boxes.
    for (long level : {1L, 2L}) {
        CIndexNode node(level, tree);
        for (int k = 0; k < 3; ++k) {
            CLeafNode* child = leafWith(tree, 10 * k + 1, k + 1, float(k));
            // The child's identifier is the page number that the parent writes, so the three
            // entries must name pages 2, 3 and 4.
            child->m_id = 2 + k;
            append(&node, child);
        }
#ifndef INDEX_QUERY
        for (int d = 0; d < DIM; ++d) node.m_exp[d] = 1.5f + d;
        node.m_expDist = 3.5f;
        node.m_expSqDist = 12.25f;
#endif
        std::string want;
        putInt32(want, int(level));
        putInt32(want, 3);
        // Total of the instances below the node: the children hold 1, 2 and 3.
        putInt32(want, 6);
        putFloat(want, node.m_p);
        if (summaryBlock()) {
            for (int d = 0; d < DIM; ++d) putFloat(want, 1.5f + d);
            putFloat(want, 3.5f);
            putFloat(want, 12.25f);
        }
        for (long k = 0; k < 3; ++k) {
            putInt32(want, int(2 + k));
            putBox(want, node.getEntry(k)->m_mbr);
        }
        long header = summaryBlock() ? 16 + 4 * (DIM + 2) : 16;
        // With DIM 3 this is 36 + 3 * 28 = 120 bytes with the summary and 100 without.
        ASSERT_EQ(want.size(), size_t(header + 3 * (4 + 8 * DIM)));
        EXPECT_EQ(image(&node), want);

        CIndexNode back(level, tree);
        std::string bytes = want;
        back.fromBytes(&bytes[0]);
        EXPECT_EQ(back.m_level, level);
        EXPECT_EQ(back.m_numEntries, 3);
        EXPECT_EQ(back.m_num, 6);
        EXPECT_EQ(back.m_p, node.m_p);
        expectSummaryRead(back, 1.5f, 3.5f, 12.25f);
        for (long k = 0; k < 3; ++k) {
            CNode* stub = static_cast<CNode*>(back.getEntry(k));
            // The page does not say what kind its children are; the reader derives it from the
            // level of the parent.
            if (level == 1)
                EXPECT_NE(dynamic_cast<CLeafNode*>(stub), nullptr);
            else
                EXPECT_NE(dynamic_cast<CIndexNode*>(stub), nullptr);
            EXPECT_EQ(stub->m_id, 2 + k);
            // A stub knows only its page number and box. Level and entry count stay at -1, and
            // count and weight at 0, because the parent's page does not hold them.
            EXPECT_EQ(stub->m_level, -1);
            EXPECT_EQ(stub->m_numEntries, -1);
            EXPECT_EQ(stub->m_num, 0);
            EXPECT_EQ(stub->m_p, 0.0f);
            EXPECT_EQ(stub->m_rtree, tree);
            // False even for a stub of class CLeafNode, so isLeaf cannot be used to tell the kind
            // of a child that has not been read.
            EXPECT_FALSE(stub->isLeaf());
            CRectangle* want_box = node.getEntry(k)->m_mbr;
            EXPECT_TRUE(stub->m_mbr->isContain(want_box) && want_box->isContain(stub->m_mbr));
        }
    }
}

// Builds write finite floats only: a page with an infinite or NaN bound,
// weight or summary value is refused, at every such float of both kinds
// of page.
TEST_P(PageTest, NonFiniteFloatsAreCorrupt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CLeafNode* leaf = leafWith(tree, 3, 2, 1.0f);
    CIndexNode node(1, tree);
    CLeafNode* child = leafWith(tree, 1, 2, 0.0f);
    child->m_id = 2;
    append(&node, child);
    const long summary = summaryBlock() ? 4 * (DIM + 2) : 0;
    struct Page {
        CNode* node;
        // Places of the weight, the first entry and the box in an entry. Leaf entries carry an
        // identifier and a weight before the box, index entries only an identifier, hence 8
        // against 4.
        long weight, entries, entrySize, box;  // box: offset in an entry
    } pages[] = {
        {leaf, 8, 12 + summary, 8 + 8 * DIM, 8},
        {&node, 12, 16 + summary, 4 + 8 * DIM, 4},
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float bad[] = {inf, -inf, std::numeric_limits<float>::quiet_NaN()};
    for (const Page& page : pages) {
        const std::string good = image(page.node);
        std::vector<long> at = {page.weight};
        // The summary floats follow the weight directly, in steps of four bytes.
        for (long i = 0; i < summary / 4; ++i) at.push_back(page.weight + 4 + 4 * i);
        if (page.node->isLeaf()) at.push_back(page.entries + 4);  // an instance's weight
        for (long i = 0; i < 2 * DIM; ++i) at.push_back(page.entries + page.box + 4 * i);
        // Adds the first bound of the last entry, so a reader that checked only the first entry
        // would be caught in the leaf, which has two.
        at.push_back(page.entries + page.entrySize * (page.node->m_numEntries - 1) + page.box);
        for (size_t k = 0; k < at.size(); ++k) {
            std::string word;
            // Infinity, minus infinity and NaN take turns along the offsets, so each place is
            // tried with one of them.
            putFloat(word, bad[k % 3]);
            std::string bytes = good;
            bytes.replace(size_t(at[k]), 4, word);
            // Reading happens in the child process, since a refusal ends the program; the parent
            // goes on to the next offset.
            EXPECT_EXIT(
                {
                    if (page.node->isLeaf()) {
                        CLeafNode back(tree);
                        back.fromBytes(&bytes[0]);
                    } else {
                        CIndexNode back(1, tree);
                        back.fromBytes(&bytes[0]);
                    }
                },
                ::testing::ExitedWithCode(CHECK_EXIT_STATUS), "corrupt page")
                << (page.node->isLeaf() ? "leaf" : "index") << " page, byte " << at[k];
        }
    }
    delete leaf;
}

// Type 0 is the form with the summary block and type 1 the compact one.
INSTANTIATE_TEST_SUITE_P(Types, PageTest, ::testing::Values(0L, 1L));

TEST(PageSizes, HeaderAndEntryLengths) {
    long h, e;
    // The variant ending in 2 gives the compact lengths and the other includes the summary. With
    // DIM 3 the leaf header grows from 12 to 32 bytes and the index header from 16 to 36.
    CLeafNode::getBytesLength2(h, e);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(e, 8 + 8 * DIM);
    CLeafNode::getBytesLength(h, e);
    EXPECT_EQ(h, 12 + 4 * (DIM + 2));
    CIndexNode::getBytesLength2(h, e);
    EXPECT_EQ(h, 16);
    EXPECT_EQ(e, 4 + 8 * DIM);
    CIndexNode::getBytesLength(h, e);
    EXPECT_EQ(h, 16 + 4 * (DIM + 2));
}

TEST(NodeDump, AbsoluteIdLevelAndBox) {
    TempDir dir;
    CRTree* tree = makeTree(dir.file("t"), 0);
    CLeafNode leaf(tree);
    // A negative identifier shows that the dump drops the sign: -7 is written as 7, followed by
    // level 0.
    leaf.m_id = -7;
    std::ostringstream os, box;
    leaf.dump(os);
    // The box text is taken from the rectangle's own dump, so only the order and spacing around it
    // are fixed here.
    leaf.m_mbr->dump(box);
    EXPECT_EQ(os.str(), "7 0 " + box.str() + "\n");
    EXPECT_TRUE(leaf.isLeaf());
    delete tree;
}
