/*
 * Rows take their colours from the system when they are built and share one painting routine for
 * fill and caption. A control row adds a widget that starts hidden: Adopt stores it, Measure makes
 * room for it, and Draw puts it in place and shows it.
 */
#include "ListBoxExItem.h"

#include "ListDrawing.h"
#include "QtColors.h"

#include <QPainter>

namespace {
COLORREF System(int index) { return ToColorRef(GetSysColor(index)); }
}  // namespace

CListBoxExItem::CListBoxExItem(std::string text)
    : caption(std::move(text)),
      background(System(COLOR_WINDOW)),
      selectedBackground(System(COLOR_WINDOW)),
      textColor(System(COLOR_WINDOWTEXT)),
      disabledTextColor(System(COLOR_GRAYTEXT)),
      selectedTextColor(System(COLOR_WINDOWTEXT))
{
}

QSize CListBoxExItem::GetCaptionExtent(const QFontMetrics& metrics) const
{
    return QSize(metrics.horizontalAdvance(ToQ(caption)), metrics.height() + 4);
}

void CListBoxExItem::Paint(const CListBoxExDraw& record, COLORREF fill, COLORREF text, bool inset) const
{
    QPainter& painter = *record.painter;
    painter.fillRect(inset ? record.rect.adjusted(1, 1, -1, -1) : record.rect, ToQColor(fill));
    const QRect captionRect(QPoint(record.rect.left() + kCaptionLeft, record.rect.top() + 4), record.rect.bottomRight());
    painter.setPen(ToQColor(text));
    painter.drawText(captionRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, ToQ(caption));
}

void CListBoxExControlItem::Adopt(std::unique_ptr<QWidget> control, const QRect& rect)
{
    // Left and top stay the caller's offsets from the control column and the row's top, while the
    // size is the control's own, so the control must have its geometry before it is adopted.
    m_controlRect = QRect(rect.topLeft(), control->size());
    control->hide();
    m_control = std::move(control);
}

QSize CListBoxExControlItem::Measure(const QFontMetrics& metrics) const
{
    const QSize extent = GetCaptionExtent(metrics);
    // The 4 pixels leave 2 above and 2 below the control: a caption extent of 20 and a control of
    // 24 give a row of 28.
    const int height = std::max(extent.height(), (m_control ? m_control->height() : 0) + 4);
    return QSize(extent.width() + (m_control ? m_control->width() : 0), height);
}

QPoint CListBoxExControlItem::ControlPosition(const QRect& row, const QFontMetrics& metrics) const
{
    // With a caption width of 100, an offset of (5, 0) and a row top of 40 the control goes to
    // (105, 42). A width below 1 means no common column, and the control follows its own caption's
    // text.
    const int column = m_captionWidth >= 1 ? m_captionWidth : kCaptionLeft + metrics.horizontalAdvance(ToQ(caption));
    return QPoint(column + m_controlRect.left(), row.top() + m_controlRect.top() + 2);
}

void CListBoxExControlItem::Draw(const CListBoxExDraw& record, const QFontMetrics& metrics)
{
    if (!m_control) return;
    m_control->setEnabled(!record.disabled);
    // The plain fill comes first even for a selected row, because an inset selection leaves a
    // one-pixel border of it.
    Paint(record, background, record.disabled ? disabledTextColor : textColor, false);
    if (record.selected) Paint(record, selectedBackground, selectedTextColor, m_insetSelection);
    const QPoint at = ControlPosition(record.rect, metrics);
    // Moved before it is shown, so that it does not appear at its former place.
    if (m_control->pos() != at) m_control->move(at);
    m_control->show();
}
