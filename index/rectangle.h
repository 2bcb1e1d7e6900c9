// An axis-parallel box of DIM dimensions (a point when both corners are
// equal), with the dominance tests on points and boxes. Smaller coordinates
// are better.
#ifndef INDEX_RECTANGLE_H
#define INDEX_RECTANGLE_H

#include <cfloat>
#include <ostream>

#ifndef DIM
#error "DIM must be defined (2 to 5)"
#endif
#if DIM < 2 || DIM > 5
#error "DIM must lie in 2 to 5"
#endif

// Unrolls a loop over the DIM dimensions; GCC at -O2 leaves such short loops
// rolled, and the geometry of insertion runs them millions of times.
#if defined(__GNUC__) && !defined(__clang__)
#define FOR_EACH_DIM(i) _Pragma("GCC unroll 5") for (int i = 0; i < DIM; ++i)
#else
#define FOR_EACH_DIM(i) for (int i = 0; i < DIM; ++i)
#endif

class CRectangle {
public:
    float m_low[DIM];
    float m_high[DIM];

    static float m_minCoord[DIM];  // every element -FLT_MAX
    static float m_maxCoord[DIM];  // every element +FLT_MAX
    static void initMinMaxCoord();

    CRectangle();  // the empty box
    explicit CRectangle(const float* p);
    CRectangle(const float* low, const float* high);
    explicit CRectangle(const CRectangle* r);
    virtual ~CRectangle() {}

    void setEmpty() {
        FOR_EACH_DIM(i) {
            m_low[i] = FLT_MAX;
            m_high[i] = -FLT_MAX;
        }
    }
    void clone(const CRectangle* r) { clone(r->m_low, r->m_high); }
    void clone(const float* low, const float* high) {
        FOR_EACH_DIM(i) {
            m_low[i] = low[i];
            m_high[i] = high[i];
        }
    }

    float* getLow() { return m_low; }
    float* getHigh() { return m_high; }
    float getLow(long i) const { return m_low[i]; }
    float getHigh(long i) const { return m_high[i]; }

    // The geometry of insertion and split, inline for their inner loops.
    // Written as selections (the same choice as "if smaller, take it") so
    // that they compile to min/max instructions without branches.
    void combine(const CRectangle* r) {
        FOR_EACH_DIM(i) {
            m_low[i] = r->m_low[i] < m_low[i] ? r->m_low[i] : m_low[i];
            m_high[i] = r->m_high[i] > m_high[i] ? r->m_high[i] : m_high[i];
        }
    }
    void combine(const CRectangle* a, const CRectangle* b) {
        FOR_EACH_DIM(i) {
            float lo = a->m_low[i] < b->m_low[i] ? a->m_low[i] : b->m_low[i];
            float hi = a->m_high[i] > b->m_high[i] ? a->m_high[i] : b->m_high[i];
            m_low[i] = lo;
            m_high[i] = hi;
        }
    }
    double getArea() const {
        double area = 1.0;
        FOR_EACH_DIM(i) area *= double(m_high[i]) - double(m_low[i]);
        return area;
    }
    double getIntersectArea(const CRectangle* r) const {
        return intersectArea(m_low, m_high, r->m_low, r->m_high);
    }
    // getIntersectArea on bare corners.
    static double intersectArea(const float* aLow, const float* aHigh,
                                const float* bLow, const float* bHigh) {
        FOR_EACH_DIM(i)
            if (aLow[i] >= bHigh[i] || bLow[i] >= aHigh[i]) return 0;
        double area = 1.0;
        FOR_EACH_DIM(i) {
            float lo = aLow[i] > bLow[i] ? aLow[i] : bLow[i];
            float hi = aHigh[i] < bHigh[i] ? aHigh[i] : bHigh[i];
            area *= double(hi) - double(lo);
        }
        return area;
    }
    bool isContain(const CRectangle* r) const;
    bool isTouch(const CRectangle* r) const;
    void getCenter(CRectangle* out) const {
        FOR_EACH_DIM(i) out->m_low[i] = float((double(m_low[i]) + double(m_high[i])) * 0.5);
    }
    double getPerimeter() const {
        double sum = 0;
        FOR_EACH_DIM(i) sum += double(m_high[i]) - double(m_low[i]);
        return double(1 << (DIM - 1)) * sum;
    }
    float getDist(const CRectangle* r) const {
        float sum = 0;
        FOR_EACH_DIM(i) {
            double d = double(m_low[i]) - double(r->m_low[i]);
            sum = float(sum + d * d);
        }
        return sum;
    }
    double getLXY() const;
    double getXY() const;
    double getHXY() const;
    double getL2XY() const;

    // 1: p at or below q in every dimension; 3: q at or below p and more
    // than FLT_EPSILON below it somewhere; 2: incomparable.
    static int relativePos(const float* p, const float* q);
    // Box against point, codes 1 to 6 (see rectangle.cpp).
    static int relativePos(const CRectangle* r, const float* p);
    // a at or below b in every dimension, no tolerance.
    static bool w_dominate(const float* a, const float* b);

    void print() const;
    void dump(std::ostream& os) const;
};

#endif
