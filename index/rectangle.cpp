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

void CRectangle::setEmpty() {
    for (int i = 0; i < DIM; ++i) {
        m_low[i] = FLT_MAX;
        m_high[i] = -FLT_MAX;
    }
}

void CRectangle::clone(const CRectangle* r) { clone(r->m_low, r->m_high); }

void CRectangle::clone(const float* low, const float* high) {
    for (int i = 0; i < DIM; ++i) {
        m_low[i] = low[i];
        m_high[i] = high[i];
    }
}

void CRectangle::combine(const CRectangle* r) {
    for (int i = 0; i < DIM; ++i) {
        if (r->m_low[i] < m_low[i]) m_low[i] = r->m_low[i];
        if (r->m_high[i] > m_high[i]) m_high[i] = r->m_high[i];
    }
}

void CRectangle::combine(const CRectangle* a, const CRectangle* b) {
    for (int i = 0; i < DIM; ++i) {
        float lo = a->m_low[i] < b->m_low[i] ? a->m_low[i] : b->m_low[i];
        float hi = a->m_high[i] > b->m_high[i] ? a->m_high[i] : b->m_high[i];
        m_low[i] = lo;
        m_high[i] = hi;
    }
}

double CRectangle::getArea() const {
    double area = 1.0;
    for (int i = 0; i < DIM; ++i) area *= double(m_high[i]) - double(m_low[i]);
    return area;
}

double CRectangle::getIntersectArea(const CRectangle* r) const {
    for (int i = 0; i < DIM; ++i)
        if (m_low[i] >= r->m_high[i] || r->m_low[i] >= m_high[i]) return 0;
    double area = 1.0;
    for (int i = 0; i < DIM; ++i) {
        float lo = m_low[i] > r->m_low[i] ? m_low[i] : r->m_low[i];
        float hi = m_high[i] < r->m_high[i] ? m_high[i] : r->m_high[i];
        area *= double(hi) - double(lo);
    }
    return area;
}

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

void CRectangle::getCenter(CRectangle* out) const {
    for (int i = 0; i < DIM; ++i)
        out->m_low[i] = float((double(m_low[i]) + double(m_high[i])) * 0.5);
}

double CRectangle::getPerimeter() const {
    double sum = 0;
    for (int i = 0; i < DIM; ++i) sum += double(m_high[i]) - double(m_low[i]);
    return double(1 << (DIM - 1)) * sum;
}

float CRectangle::getDist(const CRectangle* r) const {
    float sum = 0;
    for (int i = 0; i < DIM; ++i) {
        double d = double(m_low[i]) - double(r->m_low[i]);
        sum = float(sum + d * d);
    }
    return sum;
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
