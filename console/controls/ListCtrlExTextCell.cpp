/*
 * Paints a text cell in layers, first the fill, then the image and last the text, which starts at
 * the x that DrawImage returns.
 */
#include "ListCtrlExTextCell.h"

#include "ListCtrlEx.h"
#include "QtColors.h"

#include <QPainter>

void CListCtrlExTextCell::Draw(const CDrawItemRecord& record)
{
    if (!record.painter) return;
    QPainter& painter = *record.painter;
    COLORREF text = 0;
    COLORREF background = 0;
    COLORREF fill = 0;
    GetColors(record.item, text, background, fill);
    painter.fillRect(record.rect, ToQColor(fill));
    QRect imageRect;
    if (m_list) {
        m_list->GetCellRect(record.item, column, LVIR_ICON, imageRect);
        if (record.printing) {
            // The screen's image place within its cell, moved to the printed cell.
            QRect bounds;
            m_list->GetCellRect(record.item, column, LVIR_BOUNDS, bounds);
            // A screen cell at x 100 with its icon at 104, printed at 250, moves the icon by 150
            // to 254.
            imageRect.translate(record.rect.topLeft() - bounds.topLeft());
        }
    }
    const int x = DrawImage(painter, text, background, imageRect);
    QRect textRect = record.rect;
    textRect.setLeft(x);
    // Only the text's right edge may pass the cell's own; the fill above stays within record.rect.
    textRect.setRight(record.TextRight());
    DrawText(record.item, painter, text, background, textRect);
}

void CListCtrlExTextCell::DrawText(int item, QPainter& painter, COLORREF text, COLORREF background, const QRect& rect)
{
    if (!m_list) return;
    DrawCellText(painter, rect, m_list->GetItemText(item, column), GetFormat(), m_list->GetColumnFormat(column), bold == 1,
                 text, background);
}
