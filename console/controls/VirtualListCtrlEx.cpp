/*
 * Draws a list from data it asks for cell by cell instead of storing it. Before painting it passes
 * the visible rows, if there are any, to OnCacheHint; DrawCell then gets each cell through
 * GetDispInfo, which handles a pending load before it calls the callback. The cache bounds kept
 * here are just row numbers, and a derived class can override OnCacheHint to do the loading.
 */
#include "VirtualListCtrlEx.h"
#include "QtColors.h"

#include <QPainter>
#include <QStyleOptionViewItem>

namespace {

int DefaultGetItem(CVirtualListCtrlEx&, LVITEM& item)
{
    // One place is kept for a terminator: a cchTextMax of 5 leaves 4 characters, "text".
    if (item.mask & LVIF_TEXT) item.text = std::string("text fill").substr(0, size_t(std::max(0, item.cchTextMax - 1)));
    if (item.mask & LVIF_IMAGE) item.iImage = 0;
    if (item.mask & LVIF_PARAM) item.lParam = 0;
    if (item.mask & LVIF_STATE) item.state = 0;
    item.iIndent = 0;
    return int(item.mask);
}

}  // namespace

CVirtualListCtrlEx::CVirtualListCtrlEx(QWidget* parent)
    : CListCtrl(parent), m_colors(SystemColorSet()), m_getItem(DefaultGetItem)
{
    SetItemCount(0);
}

void CVirtualListCtrlEx::InvalidateCache()
{
    m_cacheStart = m_cacheEnd = 0;
    m_reload = true;
}

int CVirtualListCtrlEx::InsertItem(int index, const std::string& text)
{
    // With a window of 100 to 200, an insert at 50 moves it to 101 to 201, one at 150 drops it and
    // one at 201 leaves it alone.
    if (index < m_cacheStart) {
        ++m_cacheStart;
        ++m_cacheEnd;
    } else if (index <= m_cacheEnd) {
        InvalidateCache();
    }
    return CListCtrl::InsertItem(LVIF_TEXT, index, text, -1, 0);
}

void CVirtualListCtrlEx::RedrawVisibleItems()
{
    m_exactRange = true;
    viewport()->update();
}

void CVirtualListCtrlEx::ComputeCacheWindow(int& first, int& last, int& count) const
{
    if (m_cacheSize > 256 && !m_exactRange) {
        // Rounding to blocks of 256 lets small scrolls give the same window. Rows 3000 to 3040
        // become 2816 to 3072; with a cache size of 1000 that is centred on 2944 and ends as 2444
        // to 3443.
        first = first / 256 * 256;
        last = (last + 255) / 256 * 256;
    }
    count = last - first + 1;
    // Centring an even count would start one row early and miss the last row asked for.
    if (m_exactRange) return;
    if (count < m_cacheSize) count = m_cacheSize;
    const int centre = (first + last) / 2;
    first = std::max(0, centre - count / 2);
    last = first + count - 1;
}

void CVirtualListCtrlEx::OnCacheHint(int, int) { m_loadPending = true; }

LVITEM CVirtualListCtrlEx::GetDispInfo(int item, int subItem, unsigned mask)
{
    if (m_loadPending) OnCacheHint(m_cacheStart, m_cacheEnd);
    LVITEM info;
    info.mask = mask;
    info.iItem = item;
    info.iSubItem = subItem;
    m_getItem(*this, info);
    return info;
}

std::string CVirtualListCtrlEx::GetDisplayText(int item, int subItem) const
{
    return const_cast<CVirtualListCtrlEx*>(this)->GetDispInfo(item, subItem, LVIF_TEXT).text;
}

int CVirtualListCtrlEx::GetDisplayImage(int item, int subItem) const
{
    return const_cast<CVirtualListCtrlEx*>(this)->GetDispInfo(item, subItem, LVIF_IMAGE).iImage;
}

// The view tells the list which rows it is about to paint before it asks for any of them.
void CVirtualListCtrlEx::paintEvent(QPaintEvent* event)
{
    // indexAt needs the current layout, or the hint could name stale rows.
    executeDelayedItemsLayout();
    const int first = indexAt(QPoint(0, 0)).row();
    if (first >= 0) {
        int last = indexAt(QPoint(0, viewport()->height() - 1)).row();
        if (last < 0) last = GetItemCount() - 1;
        OnCacheHint(first, last);
    }
    CListCtrl::paintEvent(event);
}

bool CVirtualListCtrlEx::DrawCell(QPainter& painter, const QStyleOptionViewItem& option, int item, int column)
{
    // Text and image come from one request, so the callback runs once for each cell drawn.
    const LVITEM info = GetDispInfo(item, column, LVIF_TEXT | LVIF_IMAGE);
    const CColorChoice choice = ChooseColors(CSelectionLook{IsItemSelected(item), (GetExtendedStyle() & LVS_EX_FULLROWSELECT) != 0,
                                                            hasFocus(), (GetStyle() & LVS_SHOWSELALWAYS) != 0, column});
    painter.fillRect(option.rect, ToQColor(GetSetColor(m_colors, choice.fill)));
    const int x = DrawCellImage(painter, GetImageList(), info.iImage, GetSubItemRect(item, column, LVIR_ICON), m_textMargin);
    QRect textRect = option.rect;
    textRect.setLeft(x);
    DrawCellText(painter, textRect, info.text, m_textFormat, GetColumnFormat(column), false,
                 GetSetColor(m_colors, choice.text), GetSetColor(m_colors, choice.textBackground));
    return true;
}
