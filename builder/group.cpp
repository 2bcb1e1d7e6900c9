#include "group.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bytes.h"
#include "check.h"
#include "rtree.h"
#include "summary.h"

char CGroup::m_path[128];

namespace {

// Whether the last object's tree was saved and emptied: only then is the
// tree object taken again (a check that throws, in test builds, can leave
// it half written).
bool g_treeReusable = false;

// The empty instance tree of the named file. One tree object serves every
// object in turn, emptied after each save: making a tree builds a file
// stream, which costs more than inserting the instances. The block file
// only holds the name and the block size until it is opened.
CRTree& instanceTree(const char* name) {
    static std::unique_ptr<CRTree> tree;
    if (tree && g_treeReusable) {
        CHECK(std::strlen(name) < sizeof(tree->m_file->m_fileName));
        std::strcpy(tree->m_file->m_fileName, name);
    } else {
        tree.reset(new CRTree(const_cast<char*>(name), 0, 1, 0.5f, 32.0f, 0.4f, 0.3f));
    }
    g_treeReusable = false;
    tree->initRoot();
    return *tree;
}

}  // namespace

CGroup::CGroup(long n) : m_nIns(n), m_ins(new float[n * (DIM + 1)]) {}

CGroup::~CGroup() { delete[] m_ins; }

void CGroup::place(const float* centre, long i) {
    float pos[DIM];
    for (int d = 0; d < DIM; ++d) {
        m_mean[d] = 0;
        m_low[d] = FLT_MAX;
        m_high[d] = -FLT_MAX;
    }
    for (long k = 0; k < m_nIns; ++k) {
        const float* ins = m_ins + k * (DIM + 1);
        float p = ins[DIM];
        for (int d = 0; d < DIM; ++d) {
            pos[d] = centre[d] + ins[d];
            // A huge centre and offset can sum to infinity, which the
            // tree's split choices cannot order.
            CHECK(std::isfinite(pos[d]) && "instance position is not finite");
            if (pos[d] < m_low[d]) m_low[d] = pos[d];
            if (pos[d] > m_high[d]) m_high[d] = pos[d];
            m_mean[d] += p * pos[d];
        }
    }

    for (int d = 0; d < DIM; ++d) m_var[d] = 0;
    for (long k = 0; k < m_nIns; ++k) {
        const float* ins = m_ins + k * (DIM + 1);
        float p = ins[DIM];
        for (int d = 0; d < DIM; ++d) {
            float diff = (centre[d] + ins[d]) - m_mean[d];
            m_var[d] += p * (diff * diff);
        }
    }
    requireValidSummary(i, m_mean, m_var);
}

void CGroup::createObj(float* centre, long i, std::ostream& stat) {
    char name[128];
    int len = std::snprintf(name, sizeof(name), "%s/%ld", m_path, i);
    CHECK(len > 0 && size_t(len) < sizeof(name));
    CRTree& tree = instanceTree(name);

    place(centre, i);
    float pos[DIM];
    for (long k = 0; k < m_nIns; ++k) {
        const float* ins = m_ins + k * (DIM + 1);
        for (int d = 0; d < DIM; ++d) pos[d] = centre[d] + ins[d];
        tree.insertData(k + 1, pos, ins[DIM]);
    }

    writeSummary(stat, i, m_mean, m_var);
    tree.saveTree();
    delete tree.m_root;
    tree.m_root = NULL;
    g_treeReusable = true;
}
