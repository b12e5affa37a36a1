#pragma once
// An owner-data report list: it holds only the item count and asks its get-item callback for each
// shown item's text and image. It keeps a window (the cache) of loaded items, computes a window
// of at least 1000 items around the rows the view is about to paint, and draws its items with
// the extended list's colour rules.
#include "ListCtrl.h"
#include "ListDrawing.h"

#include <functional>

// The display information asked for one item and column.
struct LVITEM
{
    unsigned mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    std::string text;
    int cchTextMax = 260;
    int iImage = -1;
    int iIndent = 0;
    intptr_t lParam = 0;
    unsigned state = 0;
};

class CVirtualListCtrlEx : public CListCtrl
{
    Q_OBJECT
public:
    using GetItemCallback = std::function<int(CVirtualListCtrlEx& list, LVITEM& item)>;

    explicit CVirtualListCtrlEx(QWidget* parent = nullptr);

    void SetGetItemCallback(GetItemCallback callback) { m_getItem = std::move(callback); }
    void InvalidateCache();
    int GetCacheRow(int item) const { return item - m_cacheStart; }
    // Keeps the cache in step, then adds one item to the count.
    int InsertItem(int index, const std::string& text);
    // The next load covers exactly the rows the view paints next.
    void RedrawVisibleItems();
    void ComputeCacheWindow(int& first, int& last, int& count) const;
    // LVN_ODCACHEHINT: the rows the view is about to paint.
    virtual void OnCacheHint(int first, int last);
    // LVN_GETDISPINFO: a pending load first, then the callback.
    LVITEM GetDispInfo(int item, int subItem, unsigned mask);

    bool DrawCell(QPainter& painter, const QStyleOptionViewItem& option, int item, int column) override;
    void keyboardSearch(const QString&) override {}

    int GetCacheStart() const { return m_cacheStart; }
    int GetCacheEnd() const { return m_cacheEnd; }
    bool IsLoadPending() const { return m_loadPending; }

protected:
    std::string GetDisplayText(int item, int subItem) const override;
    int GetDisplayImage(int item, int subItem) const override;
    void paintEvent(QPaintEvent* event) override;

    int m_cacheSize = 1000;
    bool m_exactRange = false;
    int m_cacheStart = 0;
    int m_cacheEnd = 0;
    bool m_reload = true;
    bool m_loadPending = false;

private:
    CColorSet m_colors;
    int m_textMargin = 2;
    unsigned m_textFormat = kCellFormat;
    GetItemCallback m_getItem;
};
