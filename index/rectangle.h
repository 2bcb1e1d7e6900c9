// An axis-parallel box of DIM dimensions (a point when both corners are
// equal), with the dominance tests on points and boxes. Smaller coordinates
// are better.
#ifndef INDEX_RECTANGLE_H
#define INDEX_RECTANGLE_H

#include <ostream>

#ifndef DIM
#error "DIM must be defined (2 to 5)"
#endif
#if DIM < 2 || DIM > 5
#error "DIM must lie in 2 to 5"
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

    void setEmpty();
    void clone(const CRectangle* r);
    void clone(const float* low, const float* high);

    float* getLow() { return m_low; }
    float* getHigh() { return m_high; }
    float getLow(long i) const { return m_low[i]; }
    float getHigh(long i) const { return m_high[i]; }

    void combine(const CRectangle* r);
    void combine(const CRectangle* a, const CRectangle* b);
    double getArea() const;
    double getIntersectArea(const CRectangle* r) const;
    bool isContain(const CRectangle* r) const;
    bool isTouch(const CRectangle* r) const;
    void getCenter(CRectangle* out) const;
    double getPerimeter() const;
    float getDist(const CRectangle* r) const;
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
