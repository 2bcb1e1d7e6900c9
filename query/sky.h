// The skyline engine: loads an index directory, builds the per-node
// summaries, marks the objects that survive a box-only pass, and computes
// the skyline with a best-first search over the global tree.
#ifndef QUERY_SKY_H
#define QUERY_SKY_H

#include <unordered_map>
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
    // An object of the skyline and the heap key it was reached with.
    struct Accepted {
        CGroup* group;
        float key;
    };
    std::vector<Accepted> m_accepted;  // in the order of acceptance
    // Over the accepted objects: the largest own part of the reach (below)
    // and the largest magnitude, per dimension.
    double m_reachOfAccepted[DIM];
    double m_magnitudeOfAccepted[DIM];
    // Bound on the largest instance count below a node, once worked out.
    std::unordered_map<CEntry*, long> m_countBelow;

    void createResultTree();
    // How far above B's stored expected position, in dimension d, the
    // stored one of an object A that dominates B by this set's test can lie
    // (search_bounds::reach).
    double reach(CGroup* a, CGroup* b, int d) const;
    // The part of the reach that one object brings, and the bound from B
    // to any accepted object.
    static double ownReach(CGroup* g, int d);
    double reachToAccepted(CGroup* b, int d) const;
    // The reach from an A of that own part and magnitude.
    static double reachFrom(double ownA, double magnitudeA, CGroup* b, int d);
    // Accepted objects that can dominate G although their stored points lie
    // above G's (the rounding of the sums, the tolerance of the test):
    // true when one of them dominates G's box outright, else they join the
    // candidates.
    bool addHiddenCandidates(CEntry* e, CGroup* G, std::vector<CGroup*>& candidates);
    // Whether A dominates the accepted object B by this set's test.
    bool dominatesAccepted(CGroup* a, CGroup* b);
    // The exact tests of G against its candidates, in this set's order.
    bool testCandidates(CGroup* G, std::vector<CGroup*>& candidates);
    // Takes out of the skyline the accepted objects that the newly accepted
    // a dominates: the heap order can reach a dominated object first.
    void acceptObject(CEntry* e, CGroup* a);
    // Whether the statistics bound still prunes e once the rounding of the
    // summaries it read is allowed for (search_bounds::cantelliUpper).
    bool statisticsPruneHolds(CEntry* e, CGroup* g, float cdf);
    // Bound on the instance count of every object below e.
    long largestCountBelow(CEntry* e);
    // Ends the run unless object g's summary record is one the builder
    // writes for g's box.
    void checkSummary(CGroup* g);
};

#endif
