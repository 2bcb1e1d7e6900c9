/*
 * Checks the tree file from both ends: the bytes that saveTree writes, and the tree that the
 * one-argument CRTree constructor brings back. Trees are put together in memory by twoLevelTree,
 * saved into a TempDir, then read as raw bytes or reopened. An opened tree starts with its root
 * and unloaded child stubs, which load and loadChildren fill while the file is open. Capacity,
 * unsaved trees and the empty tree have tests of their own.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "process.h"
#include "tree_check.h"
#include "tree_fixture.h"

namespace {

struct CapacityRow {
    long p1024, p2048, p4096, p2048type0;
};

// Rows are indexed by DIM - 2, so a build needs DIM 2 to 5. The type 1 columns equal (page - 16) /
// (8 + 8 * DIM) rounded down: at DIM 3 a 1024-byte page gives 1008 / 32, so 31.
const CapacityRow kCapacity[] = {
    {42, 84, 170, 84},  // DIM 2
    {31, 63, 127, 63},  // DIM 3
    {25, 50, 102, 50},  // DIM 4
    {21, 42, 85, 41},   // DIM 5
};

// Root (level 2) -> two index nodes -> two leaves each, three entries per
// leaf; ids 1..12 in leaf order.
CRTree* twoLevelTree(const std::string& path) {
    CRTree* tree = makeTree(path, 0);
    CIndexNode* root = new CIndexNode(2, tree);
    long id = 1;
    for (int i = 0; i < 2; ++i) {
        CIndexNode* mid = new CIndexNode(1, tree);
        for (int j = 0; j < 2; ++j) {
            // Built from the bottom up, because append recomputes the receiving node alone: a leaf
            // must be full before it joins mid, and mid before it joins root. The leaves start at
            // ids 1, 4, 7 and 10, which are also their coordinates; dataEntry stores the ids
            // negated.
            append(mid, leafWith(tree, id, 3, float(id)));
            id += 3;
        }
        append(root, mid);
    }
    tree->m_root = root;
    return tree;
}

std::vector<long> ids(CEntry** entries, long n) {
    std::vector<long> v;
    for (long i = 0; i < n; ++i) v.push_back(entries[i]->m_id);
    return v;
}

}  // namespace

TEST(TreeFile, CapacityRule) {
    const CapacityRow& row = kCapacity[DIM - 2];
    TempDir dir;
    struct {
        long page, type, capacity;
    } cases[] = {{1024, 1, row.p1024}, {2048, 1, row.p2048},
                 {4096, 1, row.p4096}, {2048, 0, row.p2048type0}};
    for (auto& c : cases) {
        CRTree* tree = makeTree(dir.file("t"), c.page, c.type);
        EXPECT_EQ(tree->m_nodeCapacity, c.capacity) << c.page << " type " << c.type;
        EXPECT_EQ(tree->m_pageSize, c.page);
        delete tree;
    }
    // Page size 0 fixes the capacity at 8 and derives the page from DIM, for either type. At DIM 2
    // the page is 244 bytes, where the division used for the larger pages would give 9.
    for (long type : {0L, 1L}) {
        CRTree* tree = makeTree(dir.file("t"), 0, type);
        EXPECT_EQ(tree->m_nodeCapacity, 8);
        EXPECT_EQ(tree->m_pageSize, 92 + 76 * DIM);
        delete tree;
    }
    EXPECT_FALSE(fileExists(dir.file("t")));  // nothing saved, nothing made
}

TEST(TreeFile, UnsavedTreeLeavesExistingFileAlone) {
    TempDir dir;
    writeFile(dir.file("t"), "keep me");
    CRTree* tree = makeTree(dir.file("t"), 2048);
    // Even with a root in memory, deleting the tree must not write: saveTree is the step that
    // touches the file.
    tree->initRoot();
    delete tree;
    EXPECT_EQ(readFile(dir.file("t")), "keep me");
}

TEST(TreeFile, SaveWritesHeaderAndBreadthFirstBlocks) {
    TempDir dir;
    CRTree* tree = twoLevelTree(dir.file("t"));
    // Checked before saving, so a wrong byte below points to the writing and not to the fixture.
    ASSERT_EQ(checkTree(tree), "");
    tree->saveTree();
    const long P = 92 + 76 * DIM;
    std::string file = readFile(dir.file("t"));
    // Fatal on mismatch, because the reads below rely on all eight pages; getInt32 throws past the
    // end.
    ASSERT_EQ(file.size(), size_t(8 * P));  // header + 7 nodes

    std::string header;
    putInt32(header, int(P));
    putInt32(header, 1);
    putInt32(header, 8);
    putFloat(header, 0.5f);
    putFloat(header, 32.0f);
    putFloat(header, 0.4f);
    putFloat(header, 0.3f);
    // Seven 4-byte fields make 28 bytes; zeros fill the rest of block 0, so node blocks start at
    // 1.
    header.resize(size_t(P), '\0');
    EXPECT_EQ(file.substr(0, size_t(P)), header);

    // Block numbers: root 1, its children 2 and 3, grandchildren 4..7.
    const long ie = 4 + 8 * DIM;
    EXPECT_EQ(getInt32(file, P), 2);       // root level
    EXPECT_EQ(getInt32(file, P + 8), 12);  // root m_num
    // An index page holds its first child's block number at byte 16 and the next one ie bytes
    // later. At DIM 2, P is 244 and ie is 20, so the root's two are at 260 and 280.
    EXPECT_EQ(getInt32(file, P + 16), 2);
    EXPECT_EQ(getInt32(file, P + 16 + ie), 3);
    EXPECT_EQ(getInt32(file, 2 * P + 16), 4);
    EXPECT_EQ(getInt32(file, 2 * P + 16 + ie), 5);
    EXPECT_EQ(getInt32(file, 3 * P + 16), 6);
    EXPECT_EQ(getInt32(file, 3 * P + 16 + ie), 7);
    for (long b = 4; b <= 7; ++b) {
        EXPECT_EQ(getInt32(file, b * P), 0);      // leaf level
        EXPECT_EQ(getInt32(file, b * P + 4), 3);  // entries
        // In a leaf the first entry's id is at byte 12. Block 4 starts with -1, block 5 with -4
        // and block 7 with -10.
        EXPECT_EQ(getInt32(file, b * P + 12), -int(1 + 3 * (b - 4)));
    }
    // Everything after a page's image is zero.
    long rootImage = 16 + 2 * ie;
    EXPECT_EQ(file.substr(size_t(P + rootImage), size_t(P - rootImage)),
              std::string(size_t(P - rootImage), '\0'));
    delete tree;
}

TEST(TreeFile, OpenRestoresHeaderAndRoot) {
    TempDir dir;
    CRTree* made = twoLevelTree(dir.file("t"));
    made->m_root->m_mbr->setEmpty();  // the opened root recomputes its box
    made->saveTree();
    // The union is taken from the children's boxes, since the root's own was just emptied.
    CRectangle want;
    for (long i = 0; i < made->m_root->m_numEntries; ++i)
        want.combine(made->m_root->getEntry(i)->m_mbr);
    delete made;

    Name name(dir.file("t"));
    CRTree tree(name);
    EXPECT_EQ(tree.m_pageSize, 92 + 76 * DIM);
    EXPECT_EQ(tree.m_rtype, 1);
    EXPECT_EQ(tree.m_nodeCapacity, 8);
    EXPECT_EQ(tree.m_fillFactor, 0.5f);
    EXPECT_EQ(tree.m_nearMinimumOverlapFactor, 32.0f);
    EXPECT_EQ(tree.m_splitFactor, 0.4f);
    EXPECT_EQ(tree.m_reinsertFactor, 0.3f);
    CNode* root = tree.getRoot();
    // The root's id is 0 although it lies in block 1; its children's ids are their block numbers.
    EXPECT_EQ(root->m_id, 0);
    EXPECT_EQ(root->m_level, 2);
    EXPECT_EQ(root->m_numEntries, 2);
    EXPECT_EQ(root->m_num, 12);
    EXPECT_TRUE(root->m_mbr->isContain(&want) && want.isContain(root->m_mbr));
    EXPECT_EQ(root->getEntry(0)->m_id, 2);
    EXPECT_EQ(root->getEntry(1)->m_id, 3);

    // load() reads the stub's own block only: its sibling stays a stub.
    tree.m_file->open(false);
    CNode* second = static_cast<CNode*>(root->getEntry(1));
    second->load();
    EXPECT_EQ(second->m_level, 1);
    EXPECT_EQ(second->m_numEntries, 2);
    EXPECT_EQ(second->getEntry(0)->m_id, 6);
    // A negative entry count marks a node that is not loaded; checkTree would report this one as a
    // fault until loadChildren has run.
    EXPECT_EQ(static_cast<CNode*>(root->getEntry(0))->m_numEntries, -1);

    // Depth first, last child first; each leaf in stored order.
    CEntry* out[12];
    // out needs room for root->m_num pointers, here 12. The order of leaves is the reverse of
    // collectEntries, so block 7 with -10 comes first.
    tree.loadChildren(root, out);
    std::vector<long> expected = {-10, -11, -12, -7, -8, -9, -4, -5, -6, -1, -2, -3};
    EXPECT_EQ(ids(out, 12), expected);
    EXPECT_EQ(checkTree(&tree), "");
    tree.m_file->close();
    // Everything is loaded: a second walk reads no block (the file is shut).
    CEntry* again[12];
    tree.loadChildren(root, again);
    EXPECT_EQ(ids(again, 12), expected);
    // The same pointer, not just an equal id: the second walk hands out the entries already in
    // memory.
    EXPECT_EQ(again[0], out[0]);
}

TEST(TreeFile, EmptyTreeRoundTrip) {
    TempDir dir;
    CRTree* made = makeTree(dir.file("t"), 2048);
    made->initRoot();
    made->saveTree();
    delete made;
    EXPECT_EQ(readFile(dir.file("t")).size(), size_t(2 * 2048));

    Name name(dir.file("t"));
    CRTree tree(name);
    CNode* root = tree.getRoot();
    EXPECT_EQ(root->m_numEntries, 0);
    EXPECT_EQ(root->m_num, 0);
    EXPECT_EQ(root->m_mbr->m_low[0], FLT_MAX);
    EXPECT_EQ(root->m_mbr->m_high[DIM - 1], -FLT_MAX);
    // Read once with no entries: load() must not read the header as a page.
    root->load();
    // Taken as a page, the header would show its type field, 1, where a page keeps its entry
    // count, so 0 proves that block 0 was not used.
    EXPECT_EQ(root->m_numEntries, 0);
    // Holds nothing: with m_num 0 there is no entry to store, but an array needs at least one
    // element.
    CEntry* none[1];
    tree.loadChildren(root, none);
    EXPECT_EQ(checkTree(&tree), "");
}
