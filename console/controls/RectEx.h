#pragma once
// A rectangle of edges (right and bottom lie outside it) with the tests the overlay layouts use.
class CRectEx
{
public:
    CRectEx() = default;
    CRectEx(int left, int top, int right, int bottom) : left(left), top(top), right(right), bottom(bottom) {}
    virtual ~CRectEx() = default;
    CRectEx(const CRectEx&) = default;
    CRectEx& operator=(const CRectEx&) = default;
    bool operator==(const CRectEx& other) const
    {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }

    void Normalize();
    // Normalises this rectangle; true when the union with the other one is this rectangle.
    bool Contains(const CRectEx& other);
    // Normalises both; when they lie one on the other or side by side along a shared edge, this
    // rectangle becomes the outer edges of both and the result is true; else it stays unchanged.
    bool JoinAdjacent(CRectEx& first, CRectEx& second);
    // JoinAdjacent, true only when the result is exactly the union of the two.
    bool JoinIfRectangle(CRectEx& first, CRectEx& second);

    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The smallest rectangle holding both (normalised copies).
CRectEx UnionOf(CRectEx a, CRectEx b);
