/*
 * Holds one cell's look and turns the list's selection state into actual colours: Choice picks
 * colour bits, and the getters look them up in the cell's own set.
 */
#include "ListCtrlExCell.h"

#include "ListCtrlEx.h"

CListCtrlExCell::CListCtrlExCell(CListCtrlEx* list, CListCtrlExRow* row) : m_list(list), m_row(row) { Reset(); }

// Leaves the column number alone, since the row assigns it.
void CListCtrlExCell::Reset()
{
    colors = m_list ? m_list->GetColorSet() : SystemColorSet();
    bold = 0;
    image = -1;
    m_format = kCellFormat;
}

void CListCtrlExCell::Draw(const CDrawItemRecord&) {}

int CListCtrlExCell::DrawImage(QPainter& painter, COLORREF, COLORREF, const QRect& imageRect)
{
    const int margin = m_list ? m_list->GetTextMargin() : 2;
    return DrawCellImage(painter, m_list ? m_list->GetImageList() : nullptr, image, imageRect, margin);
}

// The column is set again because a cell without a list starts from a default look.
CColorChoice CListCtrlExCell::Choice(int item) const
{
    CSelectionLook look = m_list ? m_list->Look(item, column) : CSelectionLook{};
    look.column = column;
    return ChooseColors(look);
}

COLORREF CListCtrlExCell::GetTextColor(int item) const { return GetSetColor(colors, Choice(item).text); }

COLORREF CListCtrlExCell::GetBkColor(int item) const { return GetSetColor(colors, Choice(item).textBackground); }

void CListCtrlExCell::GetColors(int item, COLORREF& text, COLORREF& background, COLORREF& fill) const
{
    const CColorChoice choice = Choice(item);
    text = GetSetColor(colors, choice.text);
    background = GetSetColor(colors, choice.textBackground);
    fill = GetSetColor(colors, choice.fill);
}

// Only bits in the mask change: old 5, value 2 and mask 3 give 2 | 4 = 6, and 5 is returned.
unsigned CListCtrlExCell::SetFormat(unsigned value, unsigned mask)
{
    const unsigned previous = m_format;
    m_format = (value & mask) | (m_format & ~mask);
    return previous;
}
