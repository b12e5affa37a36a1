/*
 * Maps values to pixels along one axis of a plot and draws its ticks and labels. The scale is a
 * number of pixels for a number of units, and the origin is the value that falls on the plot's
 * left or bottom edge. The setters return true only when something changed, so a caller can tell
 * whether to redraw. Draw walks the steps in view and passes each value on to be placed and
 * labelled.
 */
#include "Axis.h"

#include "ListDrawing.h"
#include "QtColors.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>
#include <cstdio>

CAxis::CAxis()
    : m_tickColour(ToColorRef(GetSysColor(COLOR_GRAYTEXT))), m_labelColour(ToColorRef(GetSysColor(COLOR_MENUTEXT)))
{
}

CAxis::CAxis(bool vertical, double direction) : CAxis()
{
    m_vertical = vertical;
    m_direction = direction;
}

double CAxis::ValueToPixel(double value, int base, int) const
{
    // With origin 10, 50 pixels for 2 units, direction 1 and base 100, the value 14 lands on 4 *
    // 50 / 2 + 100 = 200; direction -1 puts it at 0.
    return (value - m_origin) * m_direction * m_pixels / m_units + base;
}

void CAxis::GetScrollInfo(SCROLLINFO& info, int page) const
{
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    const double maximum = ToPixels(m_maximum) - ToPixels(m_minimum);
    // A range too long for an int, or not finite, is capped at INT_MAX before rounding, since
    // converting such a double to int is undefined.
    info.nMax = maximum >= double(INT_MAX) || !std::isfinite(maximum) ? INT_MAX : RoundPixel(std::max(0.0, maximum));
    info.nPage = unsigned(std::max(0, page));
    // A vertical bar counts from the top, where the highest values are. For a range of 0 to 100 at
    // one pixel per unit, page 40 and origin 0, the position is 60, the bottom end.
    const double position = m_vertical ? ToPixels(m_maximum) - page - ToPixels(m_origin) - ToPixels(m_minimum)
                                       : ToPixels(m_origin) - ToPixels(m_minimum);
    info.nPos = IsDrawablePixel(position) ? RoundPixel(position) : 0;
}

bool CAxis::SetRange(double minimum, double maximum)
{
    if (minimum == m_minimum && maximum == m_maximum) return false;
    m_minimum = minimum;
    m_maximum = maximum;
    // A new range pulls the origin inside it: 80 becomes 60 when the range shrinks to 20 to 60.
    // SetOrigin does no such clamping.
    if (m_origin < m_minimum) m_origin = m_minimum;
    if (m_origin > m_maximum) m_origin = m_maximum;
    return true;
}

bool CAxis::SetScale(double pixels, double units)
{
    if (pixels == m_pixels && units == m_units) return false;
    m_pixels = pixels;
    m_units = units;
    return true;
}

bool CAxis::SetOrigin(double value)
{
    if (value == m_origin) return false;
    m_origin = value;
    return true;
}

bool CAxis::ScrollTo(int position)
{
    // Vertical positions count down from the top of the range, so a larger position gives a
    // smaller origin.
    return SetOrigin(m_vertical ? (m_maximum - m_minimum) - ToValue(position) : ToValue(position) + m_minimum);
}

bool CAxis::SetTickColour(COLORREF colour)
{
    if (colour == m_tickColour) return false;
    m_tickColour = colour;
    return true;
}

bool CAxis::SetLabelColour(COLORREF colour)
{
    if (colour == m_labelColour) return false;
    m_labelColour = colour;
    return true;
}

bool CAxis::SetStep(double step)
{
    if (step == m_step) return false;
    m_step = step;
    return true;
}

std::string CAxis::FormatLabel(double value) const
{
    char text[64];
    // The format must take exactly one double, and a label longer than 63 characters is cut.
    std::snprintf(text, sizeof text, m_labelFormat.c_str(), value);
    return text;
}

int CAxis::GetLabelExtent(QPainter& dc) const
{
    if (!m_visible) return 0;
    const QFontMetrics current(dc.font());
    const int ticks = m_ticks ? m_tickLength : 0;
    if (!m_vertical) return current.height() + ticks;
    // The room needed is estimated from the labels at both ends: the longer one's length, measured
    // as that many digits 5.
    const size_t length = std::max(FormatLabel(m_maximum).size(), FormatLabel(m_minimum).size());
    const QFontMetrics label(PointFont(m_fontFace, m_fontSize), dc.device());
    return label.horizontalAdvance(QString(qsizetype(length), '5')) + current.averageCharWidth() / 2 + ticks;
}

void CAxis::DrawTickAndLabel(QPainter& dc, const QRect& plot, double value, const std::string& label,
                             double lineOffset) const
{
    const QFontMetrics metrics(dc.font());
    const QString text = ToQ(label);
    if (m_vertical) {
        const double pixel = ValueToPixel(value, RectBottom(plot), plot.height());
        // The check comes before the cast, because converting a double outside the int range is
        // undefined.
        if (!IsDrawablePixel(pixel)) return;
        const int y = int(pixel);
        // The bottom edge counts as inside and the top does not, so the value at the origin still
        // gets its label.
        if (y <= plot.top() || y > RectBottom(plot)) return;
        dc.setPen(QPen(ToQColor(m_tickColour), 1));
        if (m_ticks) dc.drawLine(plot.left(), y, plot.left() - m_tickLength, y);
        dc.setPen(ToQColor(m_labelColour));
        // The text is centred on the tick and then moved by lineOffset text heights. The ascent is
        // added when drawing because drawText places the baseline at the point.
        const int top = y - metrics.height() / 2 + int(lineOffset * metrics.height());
        dc.drawText(QPoint(metrics.averageCharWidth() / 2, top + metrics.ascent()), text);
        return;
    }
    const double pixel = ValueToPixel(value, plot.left(), plot.width());
    if (!IsDrawablePixel(pixel)) return;
    const int x = int(pixel);
    if (x < plot.left() || x >= RectRight(plot)) return;
    dc.setPen(QPen(ToQColor(m_tickColour), 1));
    if (m_ticks) dc.drawLine(x, RectBottom(plot), x, RectBottom(plot) + m_tickLength);
    dc.setPen(ToQColor(m_labelColour));
    const int top = RectBottom(plot) + m_tickLength + int(lineOffset * metrics.height());
    dc.drawText(QPoint(x - metrics.horizontalAdvance(text) / 2, top + metrics.ascent()), text);
}

void CAxis::ForEachVisibleStep(const QRect& plot, double from, double to, const std::function<void(double)>& draw) const
{
    // Written as a negation so that a NaN step is refused along with zero and negative ones, which
    // would never reach the end.
    if (!(m_step > 0) || !std::isfinite(from) || !std::isfinite(to)) return;
    // Values before the visible window are skipped rather than walked, so that a long range
    // with a short step costs no more than the labels shown.
    const double visibleLow = m_origin;
    const double visibleHigh = m_origin + ToValue(m_vertical ? plot.height() : plot.width());
    // Starts one step early, but never before the first: from 0 with step 10 and origin 95, k is 9
    // - 1 = 8 and the walk begins at 80. Values outside the plot are dropped when drawn.
    const double first = std::max(0.0, std::floor((visibleLow - from) / m_step) - 1);
    if (!std::isfinite(first) || !std::isfinite(visibleHigh)) return;
    for (double k = first;; ++k) {
        // Multiplying from the start each time keeps rounding errors from adding up over many
        // steps.
        const double v = from + k * m_step;
        // The end value itself gets no label, and the walk stops once it is more than a step past
        // the visible part.
        if (!(v < to) || v > visibleHigh + m_step) break;
        draw(v);
    }
}

void CAxis::Draw(QPainter& dc, const QRect& plot) const
{
    if (!m_visible) return;
    // Saved so that the font and pens set here do not leak to the caller; the hidden case returns
    // before this, keeping save and restore paired.
    dc.save();
    dc.setFont(PointFont(m_fontFace, m_fontSize));
    ForEachVisibleStep(plot, m_minimum, m_maximum,
                       [&](double v) { DrawTickAndLabel(dc, plot, v, FormatLabel(v), 0); });
    dc.restore();
}
