#include "sky.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>

#include "check.h"
#include "filestream.h"
#include "heap.h"
#include "options.h"
#include "search_bounds.h"
#include "summary_bounds.h"
#include "utility.h"

using summary_bounds::floatAbove;

namespace {

// Bytes of one summary record of global_STAT: expected position, variance.
const long kStatRecordBytes = 2 * DIM * sizeof(float);

// The result trees live in memory only and are never saved.
CRTree* newResultTree() {
    char name[128] = {0};
    std::strcpy(name, "tmp.txt");
    CRTree* tree = new CRTree(name, 0, 0, 0.5f, 32.0f, 0.4f, 0.3f);
    tree->initRoot();
    return tree;
}

// Nodes read as children of an index page start as stubs.
void ensureLoaded(CNode* node) {
    if (node->m_numEntries < 0) node->load();
}

// An all-zero record is what an object without instances would carry.
bool isZeroRecord(const GINFO* info) {
    for (int d = 0; d < DIM; d++)
        if (info->expLow[d] != 0 || info->var[d] != 0) return false;
    return true;
}

float sumOfExpected(const GINFO* info) {
    double sum = 0;
    for (int d = 0; d < DIM; d++) sum += info->expLow[d];
    return static_cast<float>(sum);
}

float heapKey(CEntry* e) {
    return zorv_options::kBoxKeys ? static_cast<float>(e->m_mbr->getLXY())
                                  : sumOfExpected(e->m_info);
}

// The exact test's thresholds as the bounds of the search read them.
const search_bounds::TestThresholds kThresholds = {
    zorv_options::kProbTolerance, zorv_options::kProbTolerance,
    std::max(zorv_options::kSplitWidth, zorv_options::kPointWidth)};

double boxMagnitude(const CGroup* g, int d) {
    return summary_bounds::magnitude(g->m_mbr->m_low, g->m_mbr->m_high, d);
}

// What the two boxes tell of whether g dominates e: every instance of g
// lies at or below every point of e's box; or g's box reaches below or
// above e's, so that g cannot dominate e; or the boxes leave it open.
enum class BoxVerdict { dominates, cannot, open };
BoxVerdict boxVerdict(const CRectangle* g, const CRectangle* e) {
    if (CRectangle::w_dominate(g->m_high, e->m_low)) return BoxVerdict::dominates;
    if (!CRectangle::w_dominate(g->m_low, e->m_low) ||
        !CRectangle::w_dominate(g->m_high, e->m_high))
        return BoxVerdict::cannot;
    return BoxVerdict::open;
}

// The weight of g's instances at or below p in every coordinate, g loaded.
double massAtOrBelow(const CGroup* g, const float* p) {
    double mass = 0;
    for (int k = 0; k < g->m_nIns; k++)
        if (CRectangle::w_dominate(g->m_ins[k]->m_mbr->m_low, p)) mass += g->m_ins[k]->m_p;
    return mass;
}

}  // namespace

CZorv::CZorv()
    : m_groups(nullptr), m_numGroups(0), m_numSkyline(0), m_progressCount(0),
      m_progressStep(1), m_globalTree(nullptr), m_resultTree(nullptr),
      m_cpuCost(0), m_prunedByStat(0), m_validatedByStat(0),
      m_pairwiseCount(0), m_globalIO(0), m_objectIO(0), m_totalTime(0),
      m_verifyCpu(0), m_verifyTime(0), m_filterTime(0) {
    m_dataPath[0] = '\0';
    for (int d = 0; d < DIM; d++) m_reachOfAccepted[d] = m_magnitudeOfAccepted[d] = 0;
    // Above every finite coordinate, so that every skyline object is found.
    for (int d = 0; d < DIM; d++) m_farPoint[d] = FLT_MAX;
}

CZorv::~CZorv() {
    if (m_groups != nullptr) {
        for (long i = 0; i < m_numGroups; i++) delete m_groups[i];
        delete[] m_groups;
    }
    delete m_globalTree;
    delete m_resultTree;
}

CGroup* CZorv::getGroupByE(CEntry* e) {
    CHECK(e->m_id < 0);
    return m_groups[~e->m_id];
}

bool CZorv::compareKey(CGroup* a, CGroup* b) {
    return a->m_info->md > b->m_info->md;
}

void CZorv::sortCandidates(std::vector<CGroup*>& candidates) {
    std::vector<CGroup*>::iterator numbered = std::partition(
        candidates.begin(), candidates.end(),
        [](CGroup* c) { return !std::isnan(c->m_info->md); });
    std::sort(candidates.begin(), numbered, compareKey);
}

void CZorv::createResultTree() {
    delete m_resultTree;
    m_resultTree = newResultTree();
}

void CZorv::preload() {
    char name[128];
    int length = std::snprintf(name, sizeof(name), "%s%s", m_dataPath, "/global");
    CHECK(length < static_cast<int>(sizeof(name)));
    m_globalTree = new CRTree(name);
    m_globalTree->m_file->open(false);

    CNode* root = m_globalTree->getRoot();
    m_numGroups = root->m_num;
    // The count sizes the arrays below: a corrupt root must not.
    CHECK(m_numGroups >= 0 &&
          m_numGroups <= m_globalTree->m_file->blockCount() * m_globalTree->m_nodeCapacity &&
          "corrupt page");

    CEntry** entries = new CEntry*[m_numGroups];
    m_globalTree->loadChildren(root, entries);
    std::cerr << m_numGroups << " # number of objects " << std::endl;

    m_groups = new CGroup*[m_numGroups]();
    GINFO** infos = new GINFO*[m_numGroups];

    length = std::snprintf(name, sizeof(name), "%s/global_STAT", m_dataPath);
    CHECK(length < static_cast<int>(sizeof(name)));
    CFileStream ofile;  // refuses a FIFO or a device without waiting
    ofile.open(name, std::ios::in | std::ios::binary);
    CHECK_OPEN(ofile, name);
    // A short file would leave zeros, a file of another DIM misplaced
    // values: both give wrong statistics and so wrong pruning.
    ofile.seekg(0, std::ios::end);
    long long statBytes = static_cast<long long>(ofile.tellg());
    ofile.seekg(0, std::ios::beg);
    CHECK(statBytes == m_numGroups * kStatRecordBytes &&
          "global_STAT must hold one summary record per object");

    for (long i = 0; i < m_numGroups; i++) {
        GINFO* info = new GINFO();
        for (int d = 0; d < DIM; d++)
            ofile.read(reinterpret_cast<char*>(&info->expLow[d]), sizeof(float));
        for (int d = 0; d < DIM; d++) info->expHigh[d] = info->expLow[d];
        for (int d = 0; d < DIM; d++)
            ofile.read(reinterpret_cast<char*>(&info->var[d]), sizeof(float));
        infos[i] = info;
    }
    ofile.close();

    for (long i = 0; i < m_numGroups; i++) {
        CEntry* e = entries[i];
        long g = -e->m_id - 1;
        // Every object must own exactly one entry: ids 1 to n, each once.
        CHECK(g >= 0 && g < m_numGroups && m_groups[g] == nullptr &&
              "corrupt index: global must hold the object ids 1 to n once each");
        m_groups[g] = new CGroup(g, infos[g], e->m_mbr);
        e->m_info = infos[g];
    }
    delete[] entries;
    delete[] infos;
    for (long i = 0; i < m_numGroups; i++) checkSummary(m_groups[i]);

    computeStat(root);

    std::cerr << "Compute the non-redundant objects " << std::endl;
    computeRedundant();

    std::cerr << "Loading ........ " << std::endl;
    for (long i = 0; i < m_numGroups && i <= PRELOAD_LIMIT; i++)
        if (m_groups[i]->m_status != CGroup::NEW) m_groups[i]->load();

    createResultTree();
}

void CZorv::checkSummary(CGroup* g) {
    const GINFO* info = g->m_info;
    bool valid = summary_bounds::summaryIsValid(info->expLow, info->var);
    if (!valid) checkNote("object %ld: its summary record holds a value that is not finite "
                          "or a negative variance", g->m_id);
    CHECK(valid && "corrupt index: global_STAT holds a value that is not finite");
    // Such a record is cheap to tell apart: its object's tree is read now,
    // in every option set. Every other record is checked against its
    // object's instance count when the root is read.
    if (isZeroRecord(info)) g->readRoot();
}

void CZorv::computeStat(CNode* node) {
    if (!node->isLeaf())
        for (long i = 0; i < node->m_numEntries; i++)
            computeStat(static_cast<CNode*>(node->getEntry(i)));

    GINFO* info = new GINFO();
    CRectangle box;
    for (long i = 0; i < node->m_numEntries; i++) {
        GINFO* child_info = node->getEntry(i)->m_info;
        CHECK(child_info != NULL);
        CRectangle childBox(child_info->expLow, child_info->expHigh);
        box.combine(&childBox);
        for (int d = 0; d < DIM; d++)
            if (child_info->var[d] > info->var[d])
                info->var[d] = child_info->var[d];
    }
    for (int d = 0; d < DIM; d++) {
        info->expLow[d] = box.m_low[d];
        info->expHigh[d] = box.m_high[d];
    }
    node->m_info = info;
}

void CZorv::computeRedundant() {
    m_numSkyline = 0;
    createResultTree();

    CHeap heap;
    heap.insertNode(0, m_globalTree->getRoot());
    while (heap.getHeapSize() != 0) {
        CEntry* e = static_cast<CEntry*>(heap.top()->getData());
        heap.pop();
        if (m_resultTree->isDominate(e->m_mbr->getLow())) continue;

        if (e->m_id < 0) {
            m_resultTree->insertData(-e->m_id, new CRectangle(e->m_mbr), 0);
            long gid = -e->m_id - 1;
            CHECK(gid >=0);
            CHECK(gid < m_numGroups);
            m_groups[gid]->m_status = CGroup::ACTIVE;
            m_numSkyline++;
            continue;
        }

        CNode* node = static_cast<CNode*>(e);
        ensureLoaded(node);
        for (long i = 0; i < node->m_numEntries; i++) {
            CEntry* c = node->getEntry(i);
            if (!m_resultTree->isDominate(c->m_mbr->getLow()))
                heap.insertNode(static_cast<float>(c->m_mbr->getLXY()), c);
        }
    }
    std::cout << m_numSkyline << " # active groups " << std::endl;

    delete m_resultTree;
    m_resultTree = nullptr;
}

void CZorv::computeZorv(char* path) {
    m_totalTime = 0.0;
    m_verifyCpu = 0.0;
    m_validatedByStat = 0;
    m_prunedByStat = 0;
    m_pairwiseCount = 0;
    m_globalIO = 0;
    m_objectIO = 0;

    // The file names are built in 128-character buffers.
    CHECK(std::strlen(path) <= MAX_PATH_LENGTH);
    std::strcpy(m_dataPath, path);
    std::strcpy(CGroup::m_path, path);
    CGroup::m_unitMass = true;

    preload();

    if (zorv_options::kSeededRandom)
        std::srand(static_cast<unsigned>(std::time(nullptr)));

    CUtility stopwatch;
    stopwatch.startCT();

    m_progressCount = 0;
    m_progressStep = m_numSkyline / 100;
    if (m_progressStep == 0) m_progressStep = 1;
    std::cerr << m_progressStep << " # step " << std::endl;

    m_numSkyline = 0;
    m_accepted.clear();

    CHeap heap;
    heap.insertNode(0, m_globalTree->getRoot());
    while (heap.getHeapSize() != 0) {
        CEntry* e = static_cast<CEntry*>(heap.top()->getData());
        heap.pop();
        if (dominance_check(e)) continue;

        if (e->m_id < 0) {
            long gid = -e->m_id - 1;
            CHECK(gid >=0);
            CHECK(gid < m_numGroups);
            acceptObject(e, m_groups[gid]);
            continue;
        }

        m_globalIO++;
        CNode* node = static_cast<CNode*>(e);
        for (long i = 0; i < node->m_numEntries; i++) {
            CEntry* c = node->getEntry(i);
            GINFO* info = c->m_info;
            CHECK(info != NULL);
            heap.insertNode(heapKey(c), c);
        }
    }

    std::cerr << std::endl;
    checkMidLine(false);
    std::cout << m_numSkyline << " # ZORV SIZE " << std::endl;

    m_cpuCost = stopwatch.endCT(false) / 1000;
    m_verifyCpu /= 1000;
    double charge = 0.001 * (m_pairwiseCount + m_globalIO);
    m_totalTime = m_cpuCost + charge;
    m_verifyTime = m_verifyCpu + charge;
    m_filterTime = m_totalTime - m_verifyTime;
}

bool CZorv::dominance_check(CEntry* e) {
    bool isObject = e->m_id < 0;
    if (isObject) {
        int r = m_progressCount % m_progressStep;
        m_progressCount++;
        if (r == 0) {
            std::cerr << "*";
            checkMidLine(true);
        }
    }

    float* query =
        zorv_options::kAllCandidates ? m_farPoint : e->m_info->expLow;
    std::vector<CEntry*> found;
    m_resultTree->getParent(query, found);
    if (found.empty()) {
        if (!isObject) return false;
        CGroup* G = getGroupByE(e);
        G->load();
        if (zorv_options::kAllCandidates) return false;
        std::vector<CGroup*> hidden;
        if (addHiddenCandidates(e, G, hidden)) return true;
        return !hidden.empty() && testCandidates(G, hidden);
    }

    float* low = e->m_mbr->getLow();
    std::vector<CGroup*> candidates;
    for (CEntry* p : found) {
        CGroup* g = getGroupByE(p);
        BoxVerdict boxes = boxVerdict(g->m_mbr, e->m_mbr);
        if (boxes == BoxVerdict::dominates) return true;
        if (boxes == BoxVerdict::cannot) continue;
        if (!zorv_options::kStatistics) {
            candidates.push_back(g);
            continue;
        }

        bool beyondExpected = false;
        for (int d = 0; d < DIM; d++)
            if (g->m_mbr->getHigh(d) > e->m_info->expLow[d]) beyondExpected = true;
        if (beyondExpected) {
            candidates.push_back(g);
            continue;
        }

        // Cantelli: the mass of e below g's high corner in dimension d is at
        // most 1 / (t^2 / var + 1); if g holds more below e's low corner
        // in every such dimension, g dominates e.
        float cdf = g->getCDF(low);
        bool candidate = false;
        for (int d = 0; d < DIM && !candidate; d++) {
            if (!(g->m_mbr->getHigh(d) > low[d])) continue;
            double t = static_cast<double>(e->m_info->expLow[d]) -
                       static_cast<double>(g->m_mbr->getHigh(d));
            double bound =
                1.0 / (t * t / static_cast<double>(e->m_info->var[d]) + 1);
            if (bound > cdf) candidate = true;
        }
        if (candidate || !statisticsPruneHolds(e, g, cdf)) {
            candidates.push_back(g);
            continue;
        }
        m_validatedByStat += e->m_num;
        return true;
    }
    if (!isObject) return false;

    CGroup* G = getGroupByE(e);
    if (!zorv_options::kAllCandidates) {
        // The tested object's instance count bounds the rounding of its
        // summary: read it with the tree that the tests load anyway.
        if (!candidates.empty()) G->load();
        if (addHiddenCandidates(e, G, candidates)) return true;
    }
    return testCandidates(G, candidates);
}

bool CZorv::testCandidates(CGroup* G, std::vector<CGroup*>& candidates) {
    for (CGroup* c : candidates) {
        if (zorv_options::kMdOrder)
            c->setMD(G);
        else
            c->m_info->md = static_cast<float>(std::rand());
    }
    sortCandidates(candidates);

    CUtility stopwatch;
    stopwatch.startCT();
    bool first = true;
    for (CGroup* c : candidates) {
        m_pairwiseCount++;
        G->load();
        c->load();
        if (first) {
            m_objectIO++;
            first = false;
        }
        if (c->pruneByDim(G) && c->dominate(G)) {
            if (zorv_options::kReverseTest) G->dominate(c);
            G->unload();
            m_verifyCpu += stopwatch.endCT(false);
            return true;
        }
    }
    m_verifyCpu += stopwatch.endCT(false);
    return false;
}

double CZorv::ownReach(CGroup* g, int d) {
    return search_bounds::ownReach(g->m_count, g->m_mbr->m_low[d], g->m_mbr->m_high[d],
                                   kThresholds);
}

double CZorv::reach(CGroup* a, CGroup* b, int d) const {
    return reachFrom(ownReach(a, d), boxMagnitude(a, d), b, d);
}

double CZorv::reachToAccepted(CGroup* b, int d) const {
    return reachFrom(m_reachOfAccepted[d], m_magnitudeOfAccepted[d], b, d);
}

double CZorv::reachFrom(double ownA, double magnitudeA, CGroup* b, int d) {
    return search_bounds::reach(ownA, ownReach(b, d), std::fmax(magnitudeA, boxMagnitude(b, d)),
                                kThresholds);
}

bool CZorv::addHiddenCandidates(CEntry* e, CGroup* G, std::vector<CGroup*>& candidates) {
    if (m_accepted.empty()) return false;
    G->readRoot();
    const float* expected = e->m_info->expLow;
    float query[DIM];
    for (int d = 0; d < DIM; d++) query[d] = floatAbove(expected[d] + reachToAccepted(G, d));
    std::vector<CEntry*> found;
    m_resultTree->getParent(query, found);
    for (CEntry* p : found) {
        // Those at or below the expected position went through the cascade.
        if (CRectangle::relativePos(p->m_mbr->m_low, expected) == 1) continue;
        CGroup* g = getGroupByE(p);
        BoxVerdict boxes = boxVerdict(g->m_mbr, e->m_mbr);
        if (boxes == BoxVerdict::dominates) return true;
        if (boxes == BoxVerdict::cannot) continue;
        bool within = true;
        for (int d = 0; d < DIM && within; d++)
            within = double(g->m_info->expLow[d]) <= double(expected[d]) + reach(g, G, d);
        if (within) candidates.push_back(g);
    }
    return false;
}

bool CZorv::dominatesAccepted(CGroup* a, CGroup* b) {
    BoxVerdict boxes = boxVerdict(a->m_mbr, b->m_mbr);
    if (boxes != BoxVerdict::open) return boxes == BoxVerdict::dominates;
    for (int d = 0; d < DIM; d++)
        if (!(double(a->m_info->expLow[d]) <= double(b->m_info->expLow[d]) + reach(a, b, d)))
            return false;
    m_pairwiseCount++;
    return a->pruneByDim(b) && a->dominate(b);
}

void CZorv::acceptObject(CEntry* e, CGroup* a) {
    a->readRoot();
    float* point = zorv_options::kBoxKeys ? e->m_mbr->getLow() : e->m_info->expLow;
    m_resultTree->insertData(-e->m_id, point, 0);
    a->m_status = CGroup::IN_SKYLINE;
    m_numSkyline++;

    // a can dominate an accepted b only if a's key is at most b's plus the
    // reach summed over the dimensions (box keys: a's box low corner is at
    // or below b's, so a's key is at most b's). Keys come off the heap in
    // order but for the heap's tolerance along a path, and each key is one
    // float rounding of its sum.
    float key = heapKey(e);
    double margin = search_bounds::keyMargin(key);
    if (!zorv_options::kBoxKeys)
        for (int d = 0; d < DIM; d++) margin += reachToAccepted(a, d);
    for (size_t i = m_accepted.size(); i-- > 0;) {
        Accepted& b = m_accepted[i];
        if (double(b.key) < double(key) - margin) break;
        if (b.group->m_status != CGroup::IN_SKYLINE || !dominatesAccepted(a, b.group)) continue;
        // It stays in the result tree: what it dominates is out of the
        // skyline all the same.
        b.group->m_status = CGroup::DEMOTED;
        m_numSkyline--;
    }
    m_accepted.push_back(Accepted{a, key});
    for (int d = 0; d < DIM; d++) {
        m_reachOfAccepted[d] = std::fmax(m_reachOfAccepted[d], ownReach(a, d));
        m_magnitudeOfAccepted[d] = std::fmax(m_magnitudeOfAccepted[d], boxMagnitude(a, d));
    }
}

long CZorv::largestCountBelow(CEntry* e) {
    if (e->m_id < 0) return getGroupByE(e)->countBound();
    auto known = m_countBelow.find(e);
    if (known != m_countBelow.end()) return known->second;
    CNode* node = static_cast<CNode*>(e);
    long most = 0;
    for (long i = 0; i < node->m_numEntries; i++)
        most = std::max(most, largestCountBelow(node->getEntry(i)));
    m_countBelow[e] = most;
    return most;
}

bool CZorv::statisticsPruneHolds(CEntry* e, CGroup* g, float cdf) {
    long n = largestCountBelow(e);
    float* low = e->m_mbr->getLow();
    // g's mass at or below the low corner itself: the marginal pre-test
    // compares the marginals exactly, so an instance of g a little above
    // the corner (which getCDF and the exact test's mass queries count)
    // may fall behind an instance of e at the corner there.
    double mass = std::fmin(double(cdf), massAtOrBelow(g, low));
    double share = search_bounds::shareLower(mass, g->m_nIns, g->m_total);
    // The tests sum e's objects' masses in float, up to n weights: their
    // sums may lie this far above the masses that the bound bounds.
    const double objectRounding = 1 + summary_bounds::roundingGamma(n + 1.0);
    for (int d = 0; d < DIM; d++) {
        double gHigh = g->m_mbr->getHigh(d);
        if (!(gHigh > low[d])) continue;
        // A spread box whose variance is 0 is rare in valid data (only
        // weights of 0 give it) and is what a damaged record looks like:
        // an object is read, and its record checked, before it is pruned
        // on it; a node is not pruned on it.
        if (e->m_info->var[d] == 0 && e->m_mbr->m_high[d] > e->m_mbr->m_low[d]) {
            if (e->m_id >= 0) return false;
            getGroupByE(e)->load();
        }
        double bound = search_bounds::cantelliUpper(
            n, e->m_info->expLow[d], e->m_info->var[d],
            summary_bounds::magnitude(e->m_mbr->m_low, e->m_mbr->m_high, d), gHigh);
        if (!(search_bounds::outward(bound * objectRounding) <= share)) return false;
    }
    return true;
}

bool CZorv::dominance_check_NOS(CEntry* e) {
    float* low = e->m_mbr->getLow();
    std::vector<CEntry*> found;
    m_resultTree->getParent(low, found);
    for (CEntry* p : found)
        if (CRectangle::w_dominate(getGroupByE(p)->m_mbr->getHigh(), low))
            return true;
    if (e->m_id >= 0) return false;

    CGroup* G = getGroupByE(e);
    bool first = true;
    for (CEntry* p : found) {
        CGroup* g = getGroupByE(p);
        if (boxVerdict(g->m_mbr, e->m_mbr) == BoxVerdict::cannot) continue;
        m_pairwiseCount++;
        if (first) {
            m_objectIO++;
            first = false;
        }
        if (g->dominate(G)) return true;
    }
    return false;
}

void CZorv::computeExpSkyline() {
    m_numSkyline = 0;
    createResultTree();
    std::vector<long> accepted;

    CHeap heap;
    heap.insertNode(0, m_globalTree->getRoot());
    while (heap.getHeapSize() != 0) {
        CEntry* e = static_cast<CEntry*>(heap.top()->getData());
        heap.pop();
        if (m_resultTree->isDominate(e->m_info->expLow)) continue;

        if (e->m_id < 0) {
            m_resultTree->insertData(-e->m_id, e->m_info->expLow, 0);
            long gid = -e->m_id - 1;
            CHECK(gid >=0);
            CHECK(gid < m_numGroups);
            m_groups[gid]->m_status = CGroup::ACTIVE;
            accepted.push_back(gid);
            m_numSkyline++;
            continue;
        }

        CNode* node = static_cast<CNode*>(e);
        ensureLoaded(node);
        for (long i = 0; i < node->m_numEntries; i++) {
            CEntry* c = node->getEntry(i);
            if (!m_resultTree->isDominate(c->m_info->expLow))
                heap.insertNode(static_cast<float>(c->m_mbr->getLXY()), c);
        }
    }
    std::cout << m_numSkyline << " # aggregate skylines " << std::endl;
    delete m_resultTree;
    m_resultTree = nullptr;

    std::sort(accepted.begin(), accepted.end());
    for (long gid : accepted) std::cout << gid + 1 << std::endl;
    std::cout << std::endl;
}
