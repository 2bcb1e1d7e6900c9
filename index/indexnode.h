/*
 * Inner R-tree nodes, whose entries are child nodes. fromBytes creates children as stubs with a
 * box and block number, and load reads a stub's page once. Insertion descends through
 * chooseSubtree, using findLeastOverlap at level 1 and findLeastEnlargement above.
 */
#ifndef INDEX_INDEXNODE_H
#define INDEX_INDEXNODE_H

#include "node.h"

class CIndexNode : public CNode {
public:
    explicit CIndexNode(long id);
    CIndexNode(long level, CRTree* tree);
    ~CIndexNode() override;

    CEntry* getEntry(long i) override { return m_entries[i]; }
    // Type-0 page (with the node summary block) and type-1 page sizes.
    static void getBytesLength(long& header, long& entry);
    static void getBytesLength2(long& header, long& entry);
    long getBytesLength() override;
    void toBytes(long& len, char** image) override;
    void fromBytes(char* image) override;
    void load() override;
    CNode* chooseSubtree(CRectangle* box, long level,
                         CStack<CNode*>& path) override;

    CNode* findLeastEnlargement(CRectangle* box);
    CNode* findLeastOverlap(CRectangle* box);

    class COverlapEntry {
    public:
        long m_pos;
        float m_enlargement;
        CRectangle* m_mbr;  // the child's box, not owned
        CRectangle m_enlarged;
        float m_area;
        float m_enlargedArea;
        // Takes pointers to record pointers, as qsort passes for an array of pointers.
        static int compare(const void* a, const void* b);
    };
};

#endif
