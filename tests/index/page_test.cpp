#include <gtest/gtest.h>

#include <sstream>
#include <typeinfo>

#include "process.h"
#include "tree_fixture.h"

namespace {

void putBox(std::string& b, const CRectangle* r) {
    for (int d = 0; d < DIM; ++d) putFloat(b, r->m_low[d]);
    for (int d = 0; d < DIM; ++d) putFloat(b, r->m_high[d]);
}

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
    void TearDown() override { delete tree; }
    bool summaryBlock() const {
#ifdef INDEX_QUERY
        return false;  // the query program's codec is always compact
#else
        return GetParam() == 0;
#endif
    }
    TempDir dir;
    CRTree* tree = nullptr;
};

}  // namespace

TEST_P(PageTest, LeafBytesAndBack) {
    CLeafNode* leaf = leafWith(tree, 3, 2, 1.0f);
#ifndef INDEX_QUERY
    for (int d = 0; d < DIM; ++d) leaf->m_exp[d] = 0.5f + d;
    leaf->m_expDist = 2.5f;
    leaf->m_expSqDist = 6.25f;
#endif
    std::string want;
    putInt32(want, 0);
    putInt32(want, 2);
    putFloat(want, 0.25f);
    if (summaryBlock()) {
        for (int d = 0; d < DIM; ++d) putFloat(want, 0.5f + d);
        putFloat(want, 2.5f);
        putFloat(want, 6.25f);
    }
    for (long k = 0; k < 2; ++k) {
        putInt32(want, -(3 + int(k)));
        putFloat(want, 0.125f);
        putBox(want, leaf->getEntry(k)->m_mbr);
    }
    long header = summaryBlock() ? 12 + 4 * (DIM + 2) : 12;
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
        EXPECT_TRUE(b->m_mbr->isContain(a->m_mbr) && a->m_mbr->isContain(b->m_mbr));
#ifdef INDEX_QUERY
        EXPECT_EQ(b->m_info, nullptr);
#endif
    }
#ifndef INDEX_QUERY
    if (summaryBlock()) {
        EXPECT_EQ(back.m_exp[DIM - 1], 0.5f + (DIM - 1));
        EXPECT_EQ(back.m_expSqDist, 6.25f);
    }
#endif
    delete leaf;
}

TEST_P(PageTest, IndexBytesAndStubs) {
    for (long level : {1L, 2L}) {
        CIndexNode node(level, tree);
        for (int k = 0; k < 3; ++k) {
            CLeafNode* child = leafWith(tree, 10 * k + 1, k + 1, float(k));
            child->m_id = 2 + k;
            append(&node, child);
        }
        std::string want;
        putInt32(want, int(level));
        putInt32(want, 3);
        putInt32(want, 6);
        putFloat(want, node.m_p);
        if (summaryBlock())
            for (int i = 0; i < DIM + 2; ++i) putFloat(want, 0.0f);
        for (long k = 0; k < 3; ++k) {
            putInt32(want, int(2 + k));
            putBox(want, node.getEntry(k)->m_mbr);
        }
        long header = summaryBlock() ? 16 + 4 * (DIM + 2) : 16;
        ASSERT_EQ(want.size(), size_t(header + 3 * (4 + 8 * DIM)));
        EXPECT_EQ(image(&node), want);

        CIndexNode back(level, tree);
        std::string bytes = want;
        back.fromBytes(&bytes[0]);
        EXPECT_EQ(back.m_level, level);
        EXPECT_EQ(back.m_numEntries, 3);
        EXPECT_EQ(back.m_num, 6);
        EXPECT_EQ(back.m_p, node.m_p);
        for (long k = 0; k < 3; ++k) {
            CNode* stub = static_cast<CNode*>(back.getEntry(k));
            if (level == 1)
                EXPECT_NE(dynamic_cast<CLeafNode*>(stub), nullptr);
            else
                EXPECT_NE(dynamic_cast<CIndexNode*>(stub), nullptr);
            EXPECT_EQ(stub->m_id, 2 + k);
            EXPECT_EQ(stub->m_level, -1);
            EXPECT_EQ(stub->m_numEntries, -1);
            EXPECT_EQ(stub->m_num, 0);
            EXPECT_EQ(stub->m_p, 0.0f);
            EXPECT_EQ(stub->m_rtree, tree);
            EXPECT_FALSE(stub->isLeaf());
            CRectangle* want_box = node.getEntry(k)->m_mbr;
            EXPECT_TRUE(stub->m_mbr->isContain(want_box) && want_box->isContain(stub->m_mbr));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, PageTest, ::testing::Values(0L, 1L));

TEST(PageSizes, HeaderAndEntryLengths) {
    long h, e;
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
    leaf.m_id = -7;
    std::ostringstream os, box;
    leaf.dump(os);
    leaf.m_mbr->dump(box);
    EXPECT_EQ(os.str(), "7 0 " + box.str() + "\n");
    EXPECT_TRUE(leaf.isLeaf());
    delete tree;
}
