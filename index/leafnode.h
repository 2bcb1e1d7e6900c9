/*
 * Holds the data entries of an R-tree leaf and converts them to and from one page image.
 */
#ifndef INDEX_LEAFNODE_H
#define INDEX_LEAFNODE_H

#include "node.h"

class CLeafNode : public CNode {
public:
    // Makes an unloaded stub; m_rtree must be set before load().
    explicit CLeafNode(long id);
    explicit CLeafNode(CRTree* tree);
    ~CLeafNode() override;

    CEntry* getEntry(long i) override { return m_entries[i]; }
    // Type-0 page (with the node summary block) and type-1 page sizes.
    static void getBytesLength(long& header, long& entry);
    static void getBytesLength2(long& header, long& entry);
    // Counts m_numEntries entries, so a stub, with -1, must be loaded first.
    long getBytesLength() override;
    void toBytes(long& len, char** image) override;
    void fromBytes(char* image) override;
    void load() override;
    CNode* chooseSubtree(CRectangle* box, long level,
                         CStack<CNode*>& path) override;
};

#endif
