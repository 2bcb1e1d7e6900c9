// Dominance searches on a tree (smaller coordinates are better), the
// counting and listing walks, and the debug drawing and box checks. The
// walks go depth first: a node's entries are pushed in entry order and so
// taken off last first.

#include <iostream>
#include <utility>

#include "rtree.h"

namespace {

// Box code of a node against p (1 to 6, see rectangle.cpp).
int boxCode(CEntry* e, const float* p) {
    return CRectangle::relativePos(e->m_mbr, p);
}

// Loads and pushes the children of an index node.
void pushChildren(CNode* n, CStack<CNode*>& stack) {
    // Each child is loaded before its box has been tested, so one that the walk then skips has had
    // its load call too. The cast is unchecked: n must not be a leaf, whose entries are data.
    for (long i = 0; i < n->m_numEntries; ++i) {
        CNode* child = static_cast<CNode*>(n->getEntry(i));
        child->load();
        stack.push(child);
    }
}

}  // namespace

// Returns at the first hit. For a stored entry, equality with p is no hit: in two dimensions with
// p (5,5), an upper corner (5,4) gives code 3 and ends the search, while (5,5) gives code 1 and
// does not.
bool CRTree::isDominate(float* p) {
    CStack<CEntry*> stack;
    stack.push(m_root);
    while (!stack.isEmpty()) {
        CEntry* e = stack.pop();
        // Nodes and data entries share this stack, and the sign of the id tells them apart: data
        // ids above 0 are stored negated, node ids count up from 1. The cast below relies on it.
        if (e->m_id >= 0) {
            // A node counts when its whole box lies at or below p, ties
            // within the tolerance included. Nothing is loaded here.
            CNode* n = static_cast<CNode*>(e);
            int code = boxCode(n, p);
            if (code == 1) return true;
            if (code == 2 || code == 3)
                for (long i = 0; i < n->m_numEntries; ++i) stack.push(n->getEntry(i));
        } else if (CRectangle::relativePos(p, e->m_mbr->m_high) == 3) {
            // A stored box only when its upper corner lies strictly below.
            return true;
        }
    }
    return false;
}

// Appends to out without clearing it, unlike getChildren. An entry qualifies when its low corner
// is at or below p in every dimension, so one equal to p is listed. The pointers are to the tree's
// own entries, not copies.
void CRTree::getParent(const float* p, std::vector<CEntry*>& out) {
    CStack<CNode*> stack;
    stack.push(m_root);
    while (!stack.isEmpty()) {
        CNode* n = stack.pop();
        int code = boxCode(n, p);
        if (code > 3) continue;
        if (n->isLeaf()) {
            for (long i = 0; i < n->m_numEntries; ++i) {
                CEntry* e = n->getEntry(i);
                if (CRectangle::relativePos(e->m_mbr->m_low, p) == 1) out.push_back(e);
            }
        } else {
            pushChildren(n, stack);
        }
    }
}

// A result below limit is exact; one at or above it only says that limit was reached. The walk
// does not stop there: with limit 3 and count at 2, a node of code 1 holding 8 entries makes it
// 10.
long CRTree::getParentCnt(const float* p, long limit) {
    long count = 0;
    CStack<CNode*> stack;
    stack.push(m_root);
    while (!stack.isEmpty()) {
        CNode* n = stack.pop();
        int code = boxCode(n, p);
        // The whole subtree qualifies, so m_num, the number of data entries below the node, is
        // added without visiting its children.
        if (code == 1) {
            count += n->m_num;
        } else if (code == 2 || code == 3) {
            if (n->isLeaf()) {
                // Enough found: the rest of this leaf is skipped.
                for (long i = 0; i < n->m_numEntries && count < limit; ++i)
                    if (CRectangle::relativePos(n->getEntry(i)->m_mbr->m_low, p) == 1)
                        ++count;
            } else {
                pushChildren(n, stack);
            }
        }
    }
    return count;
}

// Counts entries whose low corner p dominates, equality excluded. In two dimensions with p (2,2),
// the corner (2,3) gives code 3 and counts; (2,2) gives 1 and (1,3) gives 2, so neither does.
long CRTree::getChildrenCnt(const float* p) {
    long count = 0;
    CStack<CNode*> stack;
    stack.push(m_root);
    while (!stack.isEmpty()) {
        CNode* n = stack.pop();
        int code = boxCode(n, p);
        if (code == 6) {
            count += n->m_num;
        } else if (code == 3 || code == 5) {
            if (n->isLeaf()) {
                for (long i = 0; i < n->m_numEntries; ++i)
                    if (CRectangle::relativePos(n->getEntry(i)->m_mbr->m_low, p) == 3)
                        ++count;
            } else {
                pushChildren(n, stack);
            }
        }
    }
    return count;
}

long CRTree::getChildrenCnt(const float*, long) { return 0; }

// Same test as getChildrenCnt, but the entries are listed. The return value is 0 whatever is
// found; the number of hits is out.size().
int CRTree::getChildren(const float* p, std::vector<CEntry*>& out) {
    out.clear();
    CStack<CNode*> stack;
    stack.push(m_root);
    while (!stack.isEmpty()) {
        CNode* n = stack.pop();
        int code = boxCode(n, p);
        // Code 6 is walked down here rather than settled by m_num, because the entries themselves
        // are wanted.
        if (code != 3 && code != 5 && code != 6) continue;
        if (n->isLeaf()) {
            for (long i = 0; i < n->m_numEntries; ++i) {
                CEntry* e = n->getEntry(i);
                if (CRectangle::relativePos(e->m_mbr->m_low, p) == 3) out.push_back(e);
            }
        } else {
            pushChildren(n, stack);
        }
    }
    return 0;
}

void CRTree::dump(std::ostream& os, CNode* node) {
    CStack<std::pair<CNode*, long> > stack;
    stack.push(std::make_pair(node, 0L));
    while (!stack.isEmpty()) {
        std::pair<CNode*, long> top = stack.pop();
        CNode* n = top.first;
        long depth = top.second;
        n->load();
        // Starts at 1 because the "|== " mark fills the last indent step: depth 2 prints four
        // spaces, then the mark.
        for (long i = 1; i < depth; ++i) os << "    ";
        if (depth > 0) os << "|== ";
        // Negation gives data entries back their positive ids, so node ids, which are not negated
        // in memory, print as negative numbers.
        os << -n->m_id << " " << n->m_level << " ";
        n->m_mbr->dump(os);
        os << " " << n->m_num << " " << double(n->m_p) << std::endl;
        if (n->isLeaf()) {
            for (long i = 0; i < n->m_numEntries; ++i) {
                CEntry* e = n->getEntry(i);
                for (long k = 0; k < depth; ++k) os << "    ";
                os << "|-- " << -e->m_id << " ";
                e->m_mbr->dump(os);
                os << " " << e->m_num << " " << double(e->m_p) << std::endl;
            }
        } else {
            for (long i = 0; i < n->m_numEntries; ++i)
                stack.push(std::make_pair(static_cast<CNode*>(n->getEntry(i)), depth + 1));
        }
    }
}

// Compares exactly, with no tolerance; equal bounds pass. Only the first failing bound is
// reported, the inner value before the outer.
bool checkMBR(CRectangle* inner, CRectangle* outer) {
    for (int i = 0; i < DIM; ++i) {
        if (outer->m_low[i] > inner->m_low[i]) {
            std::cerr << "LOW : " << double(inner->m_low[i]) << " : "
                      << double(outer->m_low[i]) << std::endl;
            return false;
        }
        if (inner->m_high[i] > outer->m_high[i]) {
            std::cerr << "HIGH : " << double(inner->m_high[i]) << " : "
                      << double(outer->m_high[i]) << std::endl;
            return false;
        }
    }
    return true;
}

// Checks containment only, so a box larger than its entries need passes. The first failure ends
// the whole recursion, leaving one bound line and one error line on std::cerr.
bool Verify(CNode* node) {
    if (node->isLeaf()) {
        for (long i = 0; i < node->m_numEntries; ++i) {
            if (!checkMBR(node->getEntry(i)->m_mbr, node->m_mbr)) {
                std::cerr << "Error MBR (Leaf )" << std::endl;
                return false;
            }
        }
        return true;
    }
    for (long i = 0; i < node->m_numEntries; ++i) {
        CNode* child = static_cast<CNode*>(node->getEntry(i));
        if (!child->isLeaf()) child->load();
        if (!checkMBR(child->m_mbr, node->m_mbr)) {
            std::cerr << "Error MBR (Index)" << std::endl;
            return false;
        }
        if (!Verify(child)) return false;
    }
    return true;
}

bool CRTree::verifyMBR() { return Verify(m_root); }
