/*
 * Draws a scaled-down screen with its overlays. Init measures the control and must run first,
 * since SetTargetSize fits the target into the area it found and DrawItem paints nothing before
 * it. SetTargetSize yields the scales, origin and frame; rectangles are kept in target units and
 * scaled at each paint, so the target may change without adding them again. The selection is an
 * index in the order of the AddRect calls.
 */
#include "OverlayBitmap.h"

#include "OverlayNumbers.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// Far beyond any control, so that moving it by the origin cannot overflow.
int OnScreen(int value) { return std::clamp(value, -(1 << 20), 1 << 20); }

// Left, top, right and bottom, the right and bottom exclusive.
QRect FromEdges(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }

} // namespace

COverlayBitmap::COverlayBitmap(QWidget* parent) : QAbstractButton(parent) {}

int COverlayBitmap::Init(int margin, bool vertical, bool horizontal)
{
    const QRect client = rect();
    m_margin = margin;
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    int right = client.x() + client.width();
    int bottom = client.y() + client.height();
    if (vertical) {
        auto* bar = new QScrollBar(Qt::Vertical, this);
        bar->setObjectName("1");
        bar->setGeometry(right - extent, client.y(), extent, client.height());
        bar->show();
        // Each bar takes its strip off the drawing area, so the frame and the scales leave room
        // for it.
        right -= extent;
    }
    if (horizontal) {
        auto* bar = new QScrollBar(Qt::Horizontal, this);
        bar->setObjectName("2");
        bar->setGeometry(client.x(), bottom - extent, client.width(), extent);
        bar->show();
        bottom -= extent;
    }
    m_area = FromEdges(client.x(), client.y(), right, bottom);
    m_frame = m_area;
    m_origin = QPoint(m_area.left() + margin, m_area.top() + margin);
    m_edge = QPoint(right - margin, bottom - margin);
    m_initialised = true;
    return margin;
}

void COverlayBitmap::SetTargetSize(double width, double height, bool keepProportions)
{
    // An unusable target keeps the old scales and frame; the flag alone hides the rectangles.
    m_hasTarget = std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
    if (!m_hasTarget) return;
    const int aw = m_area.width() - 2 * m_margin;
    const int ah = m_area.height() - 2 * m_margin;
    if (!keepProportions) {
        m_xScale = aw / width;
        m_yScale = ah / height;
        // A stretched target fills the area inside the margins; origin and frame stay as they were
        // last set.
        return;
    }
    // The smaller ratio lets both sides fit. In a 140 by 54 area with margin 2, a 1920 by 1080
    // target gets min(136/1920, 50/1080), about 0.0463, and so measures about 89 by 50. It is
    // centred across at x 26 and starts at the margin, y 2.
    double scale = aw / width;
    if (ah / height < scale) scale = ah / height;
    m_xScale = m_yScale = scale;
    const double w = width * scale;
    const double h = height * scale;
    const int x = CutToInt(m_area.left() + (aw > w ? (m_area.width() - w) / 2 : m_margin) + 0.5);
    const int y = CutToInt(m_area.top() + (ah > h ? (m_area.height() - h) / 2 : m_margin) + 0.5);
    m_origin = QPoint(x, y);
    m_edge = QPoint(CutToInt(x + w + 0.5), CutToInt(y + h + 0.5));
    m_frame = FromEdges(std::max(0, x - m_margin), y - m_margin, m_edge.x() + m_margin, m_edge.y() + m_margin);
}

int64_t COverlayBitmap::AddRect(const CFRect& rect)
{
    m_rects.push_back(rect);
    return static_cast<int64_t>(m_rects.size()) - 1;
}

void COverlayBitmap::DrawItem(QPainter& painter) const
{
    if (!m_initialised) return;
    const QColor white(255, 255, 255);
    const QColor grey(139, 139, 139);
    const QColor blue(58, 110, 165);
    painter.save();
    painter.setBrush(blue);
    painter.setPen(QPen(Qt::black, 0));
    // The outline's corners, as wide and high as the margin.
    painter.drawRoundedRect(QRectF(m_frame).adjusted(0, 0, -1, -1), m_margin / 2.0, m_margin / 2.0);
    if (m_hasTarget) {
        for (size_t index = 0; index < m_rects.size(); ++index) {
            const CFRect& r = m_rects[index];
            const int left = OnScreen(CutToInt(m_xScale * r.left));
            const int top = OnScreen(CutToInt(m_yScale * r.top));
            // Adding 0.5 only to right and bottom makes neighbours overlap rather than leave a
            // gap: an edge at 44.6 ends one rectangle at 45, exclusive, and starts the next at 44.
            const int right = OnScreen(CutToInt(m_xScale * r.right + 0.5));
            const int bottom = OnScreen(CutToInt(m_yScale * r.bottom + 0.5));
            QRect outline = FromEdges(left, top, right, bottom).translated(m_origin);
            // Empty or inverted rectangles are skipped but still use up their index, so the
            // selection stays on the right overlay.
            if (outline.width() <= 0 || outline.height() <= 0) continue;
            painter.setPen(QPen(white, 0));
            painter.setBrush(Qt::NoBrush);
            // Qt's drawRect with a pen reaches one pixel past the given width and height, hence
            // the shrinking by one.
            painter.drawRect(outline.adjusted(0, 0, -1, -1));
            if (static_cast<int64_t>(index) == m_selected) painter.fillRect(outline.adjusted(1, 1, -1, -1), grey);
        }
    }
    painter.restore();
}

void COverlayBitmap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawItem(painter);
    for (auto* bar : findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly)) bar->update();
}
