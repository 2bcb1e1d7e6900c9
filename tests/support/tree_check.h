// The one checker of an R-tree's structure, for every test that builds or
// opens a tree. Header-only: include it in a test built against one
// rtree-<flavour>-d<DIM> library.
//
//   std::string fault = checkTree(tree);   // "" when sound
//   std::vector<CEntry*> entries = collectEntries(tree->getRoot());
//   loadWholeTree(tree);                   // an opened tree, before checking
//
// checkTree walks only what is in memory and loads nothing: an unloaded
// node is a fault. For a tree opened from a file call loadWholeTree first.
// It checks, node by node: at most M entries (the tree's m_nodeCapacity),
// none missing below the root; a leaf at level 0 holding data entries
// (m_id < 0, m_num 1, not nodes); an index node's entries are nodes one
// level lower; every node's box is exactly the union of its entries' boxes,
// its m_num the sum of theirs and its m_p their float sum in entry order.
// A fault names the node by its path from the root (entry positions), its
// m_id and level, and the entry concerned.
#ifndef TESTS_TREE_CHECK_H
#define TESTS_TREE_CHECK_H

#include <sstream>
#include <string>
#include <vector>

#include "rtree.h"

namespace tree_check_detail {

inline std::string boxText(const CRectangle* r) {
    std::ostringstream os;
    r->dump(os);
    return os.str();
}

inline bool sameBox(const CRectangle* a, const CRectangle* b) {
    for (int i = 0; i < DIM; ++i)
        if (!(a->m_low[i] == b->m_low[i] && a->m_high[i] == b->m_high[i])) return false;
    return true;
}

struct Pending {
    CNode* node;
    std::string path;  // "root", "root/2", "root/2/0", ...
};

inline std::string where(const Pending& at) {
    std::ostringstream os;
    os << "node " << at.path << " (m_id " << at.node->m_id << ", level "
       << at.node->m_level << ")";
    return os.str();
}

}  // namespace tree_check_detail

// "" when the subtree under root is sound, else the first fault found.
// capacity is the most entries a node may hold; root may be empty.
inline std::string checkSubtree(CNode* root, long capacity) {
    using namespace tree_check_detail;
    if (root == NULL) return "no root";
    std::vector<Pending> pending;
    pending.push_back(Pending{root, "root"});
    while (!pending.empty()) {
        Pending at = pending.back();
        pending.pop_back();
        CNode* n = at.node;
        std::ostringstream fault;
        if (n->m_numEntries < 0 || n->m_level < 0) {
            fault << where(at) << ": not loaded";
            return fault.str();
        }
        if (n->m_numEntries > capacity) {
            fault << where(at) << ": " << n->m_numEntries << " entries, more than M = "
                  << capacity;
            return fault.str();
        }
        if (n->m_numEntries == 0 && n != root) {
            fault << where(at) << ": no entries below the root";
            return fault.str();
        }
        if (n->m_mbr == NULL) {
            fault << where(at) << ": no box";
            return fault.str();
        }
        CRectangle box;
        long num = 0;
        float p = 0;
        for (long i = 0; i < n->m_numEntries; ++i) {
            CEntry* e = n->getEntry(i);
            if (e == NULL || e->m_mbr == NULL) {
                fault << where(at) << ", entry " << i << ": missing entry or box";
                return fault.str();
            }
            CNode* child = dynamic_cast<CNode*>(e);
            if (n->m_level == 0) {
                if (child != NULL || e->m_id >= 0 || e->m_num != 1) {
                    fault << where(at) << ", entry " << i << " (m_id " << e->m_id
                          << ", m_num " << e->m_num << "): not a data entry";
                    return fault.str();
                }
            } else {
                if (child == NULL) {
                    fault << where(at) << ", entry " << i << " (m_id " << e->m_id
                          << "): a data entry in an index node";
                    return fault.str();
                }
                if (child->m_level >= 0 && child->m_level != n->m_level - 1) {
                    fault << where(at) << ", entry " << i << ": child at level "
                          << child->m_level << ", expected " << n->m_level - 1;
                    return fault.str();
                }
                std::ostringstream path;
                path << at.path << "/" << i;
                pending.push_back(Pending{child, path.str()});
            }
            box.combine(e->m_mbr);
            num += e->m_num;
            p += e->m_p;
        }
        if (!sameBox(&box, n->m_mbr)) {
            fault << where(at) << ": box " << boxText(n->m_mbr)
                  << " is not the union of its entries " << boxText(&box);
            return fault.str();
        }
        if (num != n->m_num) {
            fault << where(at) << ": m_num " << n->m_num << ", entries sum to " << num;
            return fault.str();
        }
        if (!(p == n->m_p)) {
            fault.precision(9);
            fault << where(at) << ": m_p " << n->m_p << ", entries sum to " << p;
            return fault.str();
        }
    }
    return "";
}

// "" when the whole tree in memory is sound, else the first fault.
inline std::string checkTree(CRTree* tree) {
    return checkSubtree(tree->getRoot(), tree->m_nodeCapacity);
}

// Every data entry below node, leaves in depth-first order (first child
// first), each leaf's entries in stored order. Loads nothing.
inline void collectEntries(CNode* node, std::vector<CEntry*>& out) {
    if (node->m_numEntries <= 0) return;
    if (node->m_level == 0) {
        for (long i = 0; i < node->m_numEntries; ++i) out.push_back(node->getEntry(i));
        return;
    }
    for (long i = 0; i < node->m_numEntries; ++i)
        if (CNode* child = dynamic_cast<CNode*>(node->getEntry(i)))
            collectEntries(child, out);
}

inline std::vector<CEntry*> collectEntries(CNode* node) {
    std::vector<CEntry*> out;
    collectEntries(node, out);
    return out;
}

// Reads every node of a tree opened from a file into memory and closes its
// file again.
inline void loadWholeTree(CRTree* tree) {
    CNode* root = tree->getRoot();
    std::vector<CEntry*> entries(size_t(root->m_num > 0 ? root->m_num : 1));
    tree->m_file->open(false);
    tree->loadChildren(root, entries.data());
    tree->m_file->close();
}

#endif
