// R-tree nodes. A node is an entry (its parent's view of it) that holds an
// array of entries: children for an index node, data entries for a leaf.
// A node read as the child of an index page starts as an unloaded stub
// (m_level and m_numEntries -1) that knows its block number and box, and
// reads its page on the first load().
#ifndef INDEX_NODE_H
#define INDEX_NODE_H

#include <ostream>
#include <vector>

#include "entry.h"
#include "stack.h"

class CRTree;

class CNode : public CEntry {
public:
    long m_level;
    CRTree* m_rtree;  // not owned
    long m_numEntries;
    CEntry** m_entries;  // owned, with the entries it points to
    // Level a page read into this stub must have (its parent's minus one);
    // -1 when any level will do (a root, a node built in memory).
    long m_expectedLevel;

    explicit CNode(long id);
    CNode(long level, CRTree* tree);
    ~CNode() override;

    virtual CEntry* getEntry(long i) = 0;
    virtual long getBytesLength() = 0;
    virtual void toBytes(long& len, char** image) = 0;
    virtual void fromBytes(char* image) = 0;
    virtual void load() = 0;
    virtual CNode* chooseSubtree(CRectangle* box, long level,
                                 CStack<CNode*>& path) = 0;

    bool isLeaf() const { return m_level == 0; }
    std::ostream& dump(std::ostream& os);

    // Box, m_num and m_p computed afresh from the entries.
    void recompute();
    // Of an index node whose children are all loaded: each child's entries
    // lie in the box this node gives the child, and this node's count and
    // weight are the sums of the children's.
    void checkChildren() const;

    // Split and reinsertion choice.
    class CSplitEntry {
    public:
        long m_pos;
        CRectangle* m_mbr;  // not owned
        static int m_sortDim;
        static int compareLow(const void* a, const void* b);
        static int compareHigh(const void* a, const void* b);
    };
    class CReinsertEntry {
    public:
        long m_pos;
        float m_dist;
        static int compare(const void* a, const void* b);
    };
    void chooseReinsertNode(CRectangle* newBox, std::vector<long>& reinsert,
                            std::vector<long>& keep);
    CNode* split(CEntry* newEntry);

    // Insertion.
    void insertData(CEntry* entry, CStack<CNode*>& path, bool* overflow);
    void adjustTree(CNode* node, CNode* sibling, CStack<CNode*>& path,
                    bool* overflow);
    void adjustTree(CNode* node, CRectangle* box, CStack<CNode*>& path,
                    CEntry* entry, bool recount);
    void insertEntry(CEntry* entry);

    // The block of a node read from its file; the root is read into a node
    // made without its block number, 1.
    long pageNumber() const { return m_id > 0 ? m_id : 1; }

protected:
    // Checks a decoded page header against the block and this node.
    void checkPage(long level, long count, long header, long entrySize);
    // Names this node's file and page on standard error when ok is false:
    // the failure that follows names only the condition.
    void notePage(bool ok) const;
    // Whether weight can be the float sum, in any order, of terms in [0, 1]
    // whose sum in double is sum.
    static bool isWeightSum(float weight, double sum, long terms);
    // Frees the entries and the slot array of a node.
    void freeEntries();
    // Whether this node's pages carry the summary block (type 0, builder).
    bool hasSummaryBlock() const;
    // The summary block at `at` when the pages carry one; bytes written/read.
    long putSummaryBlock(char* at) const;
    long getSummaryBlock(const char* at);
    // A box as its two corners, lower first.
    static void putBox(char* at, const CRectangle* box);
    CRectangle* getBox(const char* at) const;
    // Reads and decodes this stub's page (block m_id).
    void readPage();
};

// A check of what this node's page holds, inside its members: the line
// before a failure names the file and the page.
#define CHECK_PAGE(e) (notePage(static_cast<bool>(e)), CHECK(e))

#endif
