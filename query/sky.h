// The skyline engine: loads an index directory, builds the per-node
// summaries, marks the objects that survive a box-only pass, and computes
// the skyline with a best-first search over the global tree.
#ifndef QUERY_SKY_H
#define QUERY_SKY_H

#include <vector>

#include "ginfo.h"
#include "group.h"
#include "rtree.h"

class CZorv {
public:
    CGroup** m_groups;  // owned, with every CGroup; indexed by object number
    long m_numGroups;
    char m_dataPath[256];
    int m_numSkyline;
    int m_progressCount;
    int m_progressStep;
    CRTree* m_globalTree;  // owned
    CRTree* m_resultTree;  // owned; null while no pass holds one
    double m_cpuCost;
    int m_prunedByStat;
    int m_validatedByStat;
    int m_pairwiseCount;
    int m_globalIO;
    int m_objectIO;
    double m_totalTime;
    double m_verifyCpu;  // milliseconds during the search, then seconds
    double m_verifyTime;
    double m_filterTime;
    float m_farPoint[DIM];

    // Longest index directory path: room for "/global_STAT" and the
    // terminator in a 128-character buffer.
    static const long MAX_PATH_LENGTH = 115;
    // Active objects up to this number are loaded ahead of the search.
    static const long PRELOAD_LIMIT = 59999;

    CZorv();
    ~CZorv();
    CZorv(const CZorv&) = delete;
    CZorv& operator=(const CZorv&) = delete;

    void computeZorv(char* path);
    void preload();
    void computeStat(CNode* node);
    void computeRedundant();
    bool dominance_check(CEntry* e);
    bool dominance_check_NOS(CEntry* e);
    void computeExpSkyline();
    CGroup* getGroupByE(CEntry* e);
    static bool compareKey(CGroup* a, CGroup* b);

    // Candidates in compareKey order; candidates whose key is not a number
    // go last, so the sort sees a strict weak order.
    static void sortCandidates(std::vector<CGroup*>& candidates);

private:
    void createResultTree();
    // Number of instances that object g's instance tree holds, read from
    // its root without loading the object.
    long countInstances(CGroup* g);
    // Ends the run unless object g's summary record is one the builder
    // writes for g's box.
    void checkSummary(CGroup* g);
};

#endif
