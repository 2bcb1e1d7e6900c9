#include "group.h"

#include <cmath>
#include <cstdio>

#include "bytes.h"
#include "check.h"
#include "rtree.h"
#include "summary.h"

char CGroup::m_path[128];

CGroup::CGroup(long n) : m_nIns(n), m_ins(new float[n * (DIM + 1)]) {}

CGroup::~CGroup() { delete[] m_ins; }

void CGroup::createObj(float* centre, long i, std::ofstream& stat) {
    char name[128];
    int len = std::snprintf(name, sizeof(name), "%s/%ld", m_path, i);
    CHECK(len > 0 && size_t(len) < sizeof(name));
    CRTree tree(name, 0, 1, 0.5f, 32.0f, 0.4f, 0.3f);
    tree.initRoot();

    float pos[DIM];
    for (int d = 0; d < DIM; ++d) m_mean[d] = 0;
    for (long k = 0; k < m_nIns; ++k) {
        const float* ins = m_ins + k * (DIM + 1);
        float p = ins[DIM];
        for (int d = 0; d < DIM; ++d) {
            pos[d] = centre[d] + ins[d];
            // A huge centre and offset can sum to infinity, which the
            // tree's split choices cannot order.
            CHECK(std::isfinite(pos[d]) && "instance position is not finite");
        }
        tree.insertData(k + 1, pos, p);
        for (int d = 0; d < DIM; ++d) m_mean[d] += p * pos[d];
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

    writeSummary(stat, m_mean, m_var);
    tree.saveTree();
}
