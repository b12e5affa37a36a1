/*
 * Keeps four plain edges without clamping or ordering them, so Width and Height are negative when
 * the edges are swapped.
 */
#pragma once
// A rectangle in fractions (0 to 1) of a target area.
class CFRect
{
public:
    CFRect() = default;
    CFRect(double left, double top, double right, double bottom) : left(left), top(top), right(right), bottom(bottom) {}
    virtual ~CFRect() = default;
    CFRect(const CFRect&) = default;
    CFRect& operator=(const CFRect&) = default;

    double Width() const { return right - left; }
    double Height() const { return bottom - top; }

    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};
