#ifndef INDEX_RTREE_H
#define INDEX_RTREE_H

#include <ostream>
#include <vector>

#include "diskfile.h"
#include "indexnode.h"
#include "leafnode.h"

// An R*-tree bound to one file of blocks: block 0 the tree header, block k
// the page of the node numbered k (see rtree.cpp for the format).
class CRTree {
public:
    CNode* m_root;  // owned
    float m_fillFactor;
    float m_nearMinimumOverlapFactor;
    float m_splitFactor;
    float m_reinsertFactor;
    CDiskFile* m_file;  // owned
    long m_nodeCapacity;
    long m_pageSize;
    long m_rtype;

    // Most levels an insertion can see; the root level must stay below it.
    static const long MAX_LEVELS = 64;

    CRTree(char* fileName, long pageSize, long type, float fill,
           float nearMinimumOverlap, float split, float reinsert);
    explicit CRTree(char* fileName);
    virtual ~CRTree();
    CRTree(const CRTree&) = delete;
    CRTree& operator=(const CRTree&) = delete;

    void initRoot();
    void saveTree();
    // Loads every node below node and lists its data entries in out, which
    // must have room for node->m_num entries. The file must be open.
    void loadChildren(CNode* node, CEntry** out);

    CNode* getRoot() { return m_root; }
    long getNodeCapacity() const { return m_nodeCapacity; }
    float getFillFactor() const { return m_fillFactor; }
    float getNearMinimumOverlapFactor() const {
        return m_nearMinimumOverlapFactor;
    }
    float getSplitFactor() const { return m_splitFactor; }
    float getReinsertFactor() const { return m_reinsertFactor; }
    long getHeaderSize() const { return 28; }

    void readHeader();
    void writeHeader();
    long calNodeCapacity();
    void loadRoot();
    void allocateNodeId();

    // Insertion; id > 0 is stored negated. The tree takes the box.
    void insertData(long id, CRectangle* box, float weight);
    void insertData(long id, float* point, float weight);
    void insertData(long id, float* low, float* high, float weight);
    void insertData(CEntry* entry, long level, bool* overflow);

    // Dominance searches.
    bool isDominate(float* p);
    void getParent(const float* p, std::vector<CEntry*>& out);
    long getParentCnt(const float* p, long limit);
    long getChildrenCnt(const float* p);
    long getChildrenCnt(const float* p, long);
    int getChildren(const float* p, std::vector<CEntry*>& out);
    void dump(std::ostream& os, CNode* node);
    bool verifyMBR();

    // Marks block id as read; a block read twice or beyond the file ends the
    // program as a corrupt tree.
    void claimBlock(long id);

private:
    bool fitsThisDim();
    void noteOtherDim();  // the line before the refusal of another DIM's file
    std::vector<bool> m_claimed;
};

bool checkMBR(CRectangle* inner, CRectangle* outer);
bool Verify(CNode* node);

#endif
