// The query program's uncertain object (CGroup): the instance tree of one
// object of the index directory, loaded on demand, with its per-dimension
// cumulative distributions, the probability-mass queries on it and the
// exact dominance test between two objects. The builder's CGroup, the
// object writer, is another class (builder/group.h).
//
// A dominates B when F_B(p) - F_A(p) <= 1e-7 at every point p, F_X(p) being
// the probability of X's instances lying at or below p (1e-7 per coordinate
// of slack). Smaller coordinates are better.
#ifndef QUERY_GROUP_H
#define QUERY_GROUP_H

#include <list>

#include "entry.h"
#include "ginfo.h"
#include "rectangle.h"
#include "rtree.h"

// Probability mass of one object at or below one corner of a region.
struct statistics {
    double prob = 0;
    int num = 0;
    bool known = false;
};
typedef statistics st;

// One work region of the dominance test of A against B. A new region owns
// an empty box and four fresh statistics records; freeRInfoMemory frees it.
struct rinfo {
    CRectangle* rec;
    int splitDim;  // -1 once the region is dropped without a split
    statistics* ALow;
    statistics* BLow;
    statistics* AHigh;
    statistics* BHigh;

    rinfo()
        : rec(new CRectangle()), splitDim(0), ALow(new statistics()),
          BLow(new statistics()), AHigh(new statistics()),
          BHigh(new statistics()) {}
    rinfo(const rinfo&) = delete;
    rinfo& operator=(const rinfo&) = delete;
};
typedef rinfo RInfo;

// One weighted value of the median selection.
struct tuple {
    double value;   // centre of an entry in the split dimension, minus low
    double weight;  // instances below the entry
};

// One instance of either object in the sweeps of the reference tests.
struct inst {
    CRectangle* rect = nullptr;  // owned copy of the instance's box
    double prob = 0;
    int owner = 0;  // 0: this object (A), 1: the other (B)
};

// Entries of an instance tree, borrowed; an index entry stands for its
// whole subtree with the weight of its m_num.
typedef std::list<CEntry*> EntryList;
typedef std::list<tuple*> TupleList;
typedef std::list<inst*> InstList;

// Sort axis of sortOnDimension.
extern int GLOBAL_DIMENSION;
// a goes before b in dimension GLOBAL_DIMENSION: ascending coordinate, A's
// records before B's at equal coordinates.
bool sortOnDimension(inst* a, inst* b);

class CGroup {
public:
    long m_id;           // object number; names the instance tree file
    CRectangle* m_mbr;   // owned copy of the object's box
    GINFO* m_info;       // not owned: belongs to the global tree's entry
    int m_nIns;          // instances loaded
    CRTree* m_rtree;     // owned while loaded
    // Where the engine has put the object.
    enum Status {
        IN_SKYLINE = 0,  // accepted by the search
        ACTIVE = 1,      // its box survived the pre-pass; not accepted (yet)
        NEW = 2,         // as made; after the pre-pass: its box was dominated
        // Accepted, then dominated by an object accepted later: out of the
        // skyline, but its entry stays in the result tree, where it still
        // prunes what it dominates.
        DEMOTED = 3,
    };
    Status m_status;
    long m_count;        // instances, once the tree's root was read; else -1
    long m_countBound;   // countBound() once worked out; else -1
    double m_total;      // the instances' summed weight, once loaded
    float* m_cdf[DIM];   // per dimension m_nIns (coordinate, sum) pairs;
                         // with m_unitMass shares of m_total
    CEntry** m_ins;      // m_nIns instances in lexicographic order

    static char m_path[128];  // the index directory
    static int m_dim;         // sort axis of compDim
    // Whether reading an object's root refuses a total probability other
    // than 1, as the engine's search needs; the mass queries alone do not.
    // The dominance tests then compare shares of each object's total: a
    // total that the check accepts counts as 1.
    static bool m_unitMass;

    CGroup(long id, GINFO* info, CRectangle* mbr);
    ~CGroup();
    CGroup(const CGroup&) = delete;
    CGroup& operator=(const CGroup&) = delete;

    // Object model and loading.
    void load();
    void unload();
    bool isLoaded() const { return m_nIns > 0; }
    // Reads the root of the instance tree, unless it was read: sets
    // m_count and checks the count, the total probability and the summary
    // record against it.
    void readRoot();
    // At least the number of instances, without reading the tree: each
    // instance takes a leaf entry of its own in the file.
    long countBound();
    // Bound on |stored expected position - exact one| in dimension d, and
    // on how far the total probability may lie from 1; m_count must be set.
    double meanRounding(int d) const;
    double massTolerance() const;
    // Ends the run, naming the object, unless its instances are points and
    // its box is their bounding box.
    void requireExactBox() const;
    static bool compDim(CEntry* a, CEntry* b);
    float getCDF(float* p);
    bool pruneByDim(CGroup* g);
    void setMD(CGroup* g);
    bool pruneByEXP(CGroup* g);
    void dump();

    // Regions and probability-mass queries on this object's tree
    // (group_mass.cpp).
    bool isIntersected(CRectangle* a, CRectangle* b);
    bool pointDominated(float* a, float* b);
    void freeRInfoMemory(RInfo* r);
    void copyStats(statistics* A, statistics* B);
    double getProbabilityMass(float* p);
    void getDominanceInformation(float* p, statistics* st);
    void getStats(RInfo* r, CGroup* g);
    int getEntriesInRec(RInfo* r, EntryList* objList);
    int getGridQualifiedObjects(RInfo* r, EntryList* objList);
    void getTheGridPoint(EntryList* objList, CRectangle* gP);
    double getObjectsInRec(CRectangle* rect, EntryList* objList);
    double getProbMassInRec(CRectangle* rect);
    void printStats(statistics* st);
    void printRInfo(RInfo* r);

    // Divide-and-conquer dominance test: does this object dominate g?
    // (group_velko.cpp)
    bool dominate(CGroup* g);
    bool ourDominate(CGroup* g);
    CRectangle* getNotDominatedRec(CRectangle* A, CRectangle* B);
    void splitRectangle(RInfo* parent, RInfo* lowChild, RInfo* highChild,
                        double splitLoc);
    int verifyAndAdjustDimension(RInfo* r);
    double getPivot(RInfo* r, EntryList& objList, int threshold);
    double getMedianSplitLoc(RInfo* r, EntryList& objList, int threshold);
    bool simpleDominanceChecksPassed(CGroup* g);
    bool simpleDominanceChecksFailed(CGroup* g);
    int getStatus(RInfo* r);
    bool tinyRectangle(CRectangle* rec);
    bool validDimension(RInfo* r);
    int getSplitDimension(RInfo* r, EntryList& objList);
    void keepOnlyOverlappingPoints(RInfo* r, EntryList& objList);
    double getMedian(TupleList& tuples);
    void freeTupleList(TupleList& tuples);

    // Reference tests and the older split heuristic, which no program
    // calls (group_reference.cpp).
    bool TooNaiveDominate(CGroup* g);
    bool NaiveDominate2(CGroup* g);
    bool NaiveDominate(CGroup* g);
    bool sortingCheckPassed(CGroup* g);
    void getDummyPoint(CRectangle* p1, CRectangle* p2, CRectangle* out);
    CRectangle* makeShadedRec(RInfo* r);
    void createInstanceList(InstList& insts, EntryList& l1, EntryList& l2);
    int chooseSplitDimension(RInfo* r, CGroup* g);
    double getSplitLoc(RInfo* r, CGroup* g);

private:
    void checkRoot(CNode* root);
    // The summary record against the instances, once they are loaded.
    void checkSummaryAgainstInstances();
    // F_g(p) - F_this(p) exceeds the probability tolerance.
    bool violatesAt(CGroup* g, float* p);
    // What the dominance tests take for the mass at or below p: with
    // m_unitMass its share of the total, else the mass as it stands.
    double shareAt(const float* p, double mass) const;
    // The two ways of settling or splitting an open region r; false when a
    // violation is found. Children go to the back of recList.
    bool fewInstances(RInfo* r, CGroup* g, EntryList& objList,
                      std::list<RInfo*>& recList);
    void manyInstances(RInfo* r, int m, EntryList& objList,
                       std::list<RInfo*>& recList);
    void splitInto(RInfo* r, double splitLoc, std::list<RInfo*>& recList);
    // Split location clamped into r's bounds in its split dimension; the
    // midpoint when it would land on a bound once rounded to float.
    double adjustSplitLoc(RInfo* r, double splitLoc);
    // A width counts only when a float lies strictly between the bounds,
    // else a split there could not make progress.
    static bool splittable(float low, float high);
};

#endif
