// A tree file as the query program reads it: the header and root on opening,
// then every node with loadChildren, then the dominance searches over the
// loaded tree. Built in both library flavours.
#include <memory>
#include <vector>

#include "harness.h"
#include "rtree.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchDir dir("tree");
    DescriptorGuard descriptors;
    std::string path = dir.file("tree");
    writeBytes(path, data, size);
    refusing([&] {
        std::unique_ptr<CRTree> tree(new CRTree(&path[0]));
        tree->m_file->open(false);
        CNode* root = tree->getRoot();
        std::unique_ptr<CEntry*[]> entries(new CEntry*[root->m_num]);
        tree->loadChildren(root, entries.get());
        tree->m_file->close();
        // Corrupt boxes (NaN, reversed corners) reach the searches as they are.
        std::vector<CEntry*> found;
        for (long i = 0; i < root->m_num && i < 4; ++i) {
            float* p = entries[i]->m_mbr->m_low;
            tree->isDominate(p);
            tree->getParent(p, found);
            tree->getChildren(p, found);
            tree->getParentCnt(p, 1000);
            tree->getChildrenCnt(p);
        }
    });
    return 0;
}
