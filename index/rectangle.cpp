#include "rectangle.h"

#include <cfloat>
#include <iostream>

float CRectangle::m_minCoord[DIM];
float CRectangle::m_maxCoord[DIM];

namespace {
// Filled before main so that an empty box made before the first tree is
// already right.
struct MinMaxInit {
    MinMaxInit() { CRectangle::initMinMaxCoord(); }
} g_minMaxInit;
}  // namespace

void CRectangle::initMinMaxCoord() {
    for (int i = 0; i < DIM; ++i) {
        m_minCoord[i] = -FLT_MAX;
        m_maxCoord[i] = FLT_MAX;
    }
}

CRectangle::CRectangle() { setEmpty(); }

CRectangle::CRectangle(const float* p) { clone(p, p); }

CRectangle::CRectangle(const float* low, const float* high) { clone(low, high); }

CRectangle::CRectangle(const CRectangle* r) { clone(r); }

bool CRectangle::isContain(const CRectangle* r) const {
    for (int i = 0; i < DIM; ++i)
        if (!(m_low[i] <= r->m_low[i] && r->m_high[i] <= m_high[i])) return false;
    return true;
}

bool CRectangle::isTouch(const CRectangle* r) const {
    for (int i = 0; i < DIM; ++i)
        if (m_low[i] == r->m_low[i] || m_high[i] == r->m_high[i]) return true;
    return false;
}

double CRectangle::getLXY() const {
    double sum = 0;
    for (int i = 0; i < DIM; ++i) sum += m_low[i];
    return sum;
}

double CRectangle::getXY() const { return getLXY(); }

double CRectangle::getHXY() const {
    double sum = 0;
    for (int i = 0; i < DIM; ++i) sum += m_high[i];
    return sum;
}

double CRectangle::getL2XY() const {
    double sum = 0;
    for (int i = 0; i < DIM; ++i) sum += double(m_low[i]) * double(m_low[i]);
    return sum;
}

int CRectangle::relativePos(const float* p, const float* q) {
    const double eps = FLT_EPSILON;
    bool allBelow = true, allAbove = true;
    for (int i = 0; i < DIM; ++i) {
        double d = double(p[i]) - double(q[i]);
        if (!(d <= eps)) allBelow = false;
        if (!(d >= -eps)) allAbove = false;
        if (!allBelow && !allAbove) return 2;
    }
    if (allBelow) return 1;
    if (allAbove) return 3;
    return 2;
}

// Codes of a box r against a point p:
//   1 whole box at or below p       4 both corners incomparable with p
//   2 low below, high incomparable  5 low incomparable, high above p
//   3 p within the box              6 p dominates the whole box
int CRectangle::relativePos(const CRectangle* r, const float* p) {
    int low = relativePos(r->m_low, p);
    if (low == 1) return relativePos(r->m_high, p);
    if (low == 3) return 6;
    return relativePos(r->m_high, p) + 2;
}

bool CRectangle::w_dominate(const float* a, const float* b) {
    for (int i = 0; i < DIM; ++i)
        if (a[i] > b[i]) return false;
    return true;
}

void CRectangle::print() const {
    for (int i = 0; i < DIM; ++i) {
        if (i > 0) std::cout << " X ";
        std::cout << "[" << double(m_low[i]) << "," << double(m_high[i]) << "]";
    }
    std::cout << std::endl;
}

void CRectangle::dump(std::ostream& os) const {
    os << "[";
    for (int i = 0; i < DIM; ++i) os << (i ? ", " : "") << double(m_low[i]);
    os << "] X [";
    for (int i = 0; i < DIM; ++i) os << (i ? ", " : "") << double(m_high[i]);
    os << "]";
}
