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
#include "heap.h"
#include "options.h"
#include "summary_bounds.h"
#include "utility.h"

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

// The record the builder writes for an object without instances.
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

}  // namespace

CZorv::CZorv()
    : m_groups(nullptr), m_numGroups(0), m_numSkyline(0), m_progressCount(0),
      m_progressStep(1), m_globalTree(nullptr), m_resultTree(nullptr),
      m_cpuCost(0), m_prunedByStat(0), m_validatedByStat(0),
      m_pairwiseCount(0), m_globalIO(0), m_objectIO(0), m_totalTime(0),
      m_verifyCpu(0), m_verifyTime(0), m_filterTime(0) {
    m_dataPath[0] = '\0';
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

long CZorv::countInstances(CGroup* g) {
    char name[128];
    int length =
        std::snprintf(name, sizeof(name), "%s/%ld", CGroup::m_path, g->m_id);
    CHECK(length < static_cast<int>(sizeof(name)));
    CRTree tree(name);
    return tree.getRoot()->m_num;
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
    std::ifstream ofile(name, std::ios::in | std::ios::binary);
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
        if (m_groups[i]->m_status != 2) m_groups[i]->load();

    createResultTree();
}

void CZorv::checkSummary(CGroup* g) {
    const GINFO* info = g->m_info;
    CHECK(summaryIsFinite(info->expLow, info->var) &&
          "corrupt index: global_STAT holds a value that is not finite");
    // An index built before objects without instances were refused can
    // hold one: its record is all zeros, and only then is its tree read
    // here, in every option set.
    if (isZeroRecord(info)) CGroup::requireInstances(g->m_id, countInstances(g));
    // A global_STAT of another index of the right size.
    CHECK(expectedWithinBox(info->expLow, g->m_mbr->m_low, g->m_mbr->m_high) &&
          "corrupt index: an expected position in global_STAT lies outside its object's box");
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
            m_groups[gid]->m_status = 1;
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
            CGroup* g = m_groups[gid];
            if (!g->isLoaded()) CGroup::requireInstances(gid, countInstances(g));
            float* point =
                zorv_options::kBoxKeys ? e->m_mbr->getLow() : e->m_info->expLow;
            m_resultTree->insertData(-e->m_id, point, 0);
            g->m_status = 0;
            m_numSkyline++;
            continue;
        }

        m_globalIO++;
        CNode* node = static_cast<CNode*>(e);
        for (long i = 0; i < node->m_numEntries; i++) {
            CEntry* c = node->getEntry(i);
            GINFO* info = c->m_info;
            CHECK(info != NULL);
            float key = zorv_options::kBoxKeys
                            ? static_cast<float>(c->m_mbr->getLXY())
                            : sumOfExpected(info);
            heap.insertNode(key, c);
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
        if (isObject) getGroupByE(e)->load();
        return false;
    }

    float* low = e->m_mbr->getLow();
    float* high = e->m_mbr->getHigh();
    std::vector<CGroup*> candidates;
    for (CEntry* p : found) {
        CGroup* g = getGroupByE(p);
        // Every instance of g lies at or below every point of e's box.
        if (CRectangle::w_dominate(g->m_mbr->getHigh(), low)) return true;
        if (!CRectangle::w_dominate(g->m_mbr->getLow(), low) ||
            !CRectangle::w_dominate(g->m_mbr->getHigh(), high))
            continue;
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
        if (candidate) {
            candidates.push_back(g);
            continue;
        }
        m_validatedByStat += e->m_num;
        return true;
    }
    if (!isObject) return false;

    CGroup* G = getGroupByE(e);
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

bool CZorv::dominance_check_NOS(CEntry* e) {
    float* low = e->m_mbr->getLow();
    float* high = e->m_mbr->getHigh();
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
        if (!CRectangle::w_dominate(g->m_mbr->getLow(), low) ||
            !CRectangle::w_dominate(g->m_mbr->getHigh(), high))
            continue;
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
            m_groups[gid]->m_status = 1;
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
