#include "EventLogListCtrlEx.h"

CEventLogListCtrlEx::CEventLogListCtrlEx(QWidget* parent) : CVirtualListCtrlEx(parent)
{
    SetGetItemCallback([](CVirtualListCtrlEx& list, LVITEM& item) {
        if (item.mask & LVIF_TEXT) item.text = static_cast<CEventLogListCtrlEx&>(list).GetRowText(item.iItem, item.iSubItem);
        if (item.mask & LVIF_IMAGE) item.iImage = -1;
        return int(item.mask);
    });
}

std::string CEventLogListCtrlEx::GetRowText(int item, int column) const
{
    const int64_t row = GetCacheRow(item);
    if (row < 0 || row >= m_rows.GetRowCount() || column < 0 || column >= m_rows.GetColumnCount()) return {};
    return m_rows.GetStringAt(row, column);
}

void CEventLogListCtrlEx::OnCacheHint(int first, int last)
{
    // A message box of a failed load runs events, whose paints hint again.
    if (m_loading) return;
    if (!m_reload && first >= m_cacheStart && last <= m_cacheEnd && m_cacheEnd != 0) return;
    int count = 0;
    ComputeCacheWindow(first, last, count);
    if (first >= m_cacheStart && last <= m_cacheEnd && !m_reload) return;
    if (!m_server) return;
    m_exactRange = false;
    m_query.SetLimit(count, first);
    m_cacheStart = first;
    m_cacheEnd = last;
    m_loading = true;
    bool rejected = false;
    const bool loaded = m_server->QueryHistory(m_query, m_rows, rejected);
    m_loading = false;
    // A load the call never delivered is tried again at the next hint, a refused call already
    // before the next item; an answer of the server's own (an error, a refused right) would only
    // come again.
    const bool undelivered = !loaded && FAILED(HRESULT(m_query.LastResult));
    // The rows of an earlier window would stand under the wrong items.
    if (!loaded) m_rows.RemoveAllRows();
    m_reload = undelivered;
    m_loadPending = rejected;
}
