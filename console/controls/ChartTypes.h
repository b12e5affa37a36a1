#pragma once
// What the charts share with the window system's forms: scroll information, pen styles and the
// check that a computed pixel can be drawn.
#include <QPen>
#include <QRect>

#include <cmath>
#include <climits>

constexpr unsigned SIF_RANGE = 0x1;
constexpr unsigned SIF_PAGE = 0x2;
constexpr unsigned SIF_POS = 0x4;

struct SCROLLINFO
{
    unsigned fMask = 0;
    int nMin = 0;
    int nMax = 0;
    unsigned nPage = 0;
    int nPos = 0;
};

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;

inline Qt::PenStyle ToQtPenStyle(int style)
{
    switch (style) {
    case PS_DASH: return Qt::DashLine;
    case PS_DOT: return Qt::DotLine;
    case PS_DASHDOT: return Qt::DashDotLine;
    case PS_DASHDOTDOT: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
    }
}

// A pixel computed from outside values: only a finite value inside the int range is drawn.
inline bool IsDrawablePixel(double pixel) { return std::isfinite(pixel) && pixel > INT_MIN && pixel < INT_MAX; }

// A rectangle's right and bottom edges as the window system counts them (one past the last pixel).
inline int RectRight(const QRect& rect) { return rect.x() + rect.width(); }
inline int RectBottom(const QRect& rect) { return rect.y() + rect.height(); }

// A position rounded as the scroll information is: add 0.5 and truncate.
inline int RoundPixel(double pixel) { return int(pixel + 0.5); }

// Scroll codes of a scroll bar's action.
constexpr int SB_LINELEFT = 0;
constexpr int SB_LINERIGHT = 1;
constexpr int SB_PAGELEFT = 2;
constexpr int SB_PAGERIGHT = 3;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_LEFT = 6;
constexpr int SB_RIGHT = 7;
constexpr int SB_ENDSCROLL = 8;
