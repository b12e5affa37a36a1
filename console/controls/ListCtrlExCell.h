#pragma once
// One cell of an extended list's row: its colours, image, text format and bold flag, and its own
// drawing on screen and on a page.
#include "ListDrawing.h"

#include <QRect>

#include <optional>

class CListCtrlEx;
class CListCtrlExRow;
class QPainter;

// What a cell draws: the painter (a page's when printing), the item and the cell's rectangle.
struct CDrawItemRecord
{
    CDrawItemRecord(QPainter* painter, int item, const QRect& rect, bool printing, std::optional<int> textRight = {})
        : painter(painter), item(item), rect(rect), printing(printing), textRight(textRight)
    {
    }
    QPainter* painter;
    int item;
    QRect rect;
    bool printing;
    // The right edge the text may use: a heading's caption runs on to the row's.
    std::optional<int> textRight;
    int TextRight() const { return textRight.value_or(rect.right()); }
};

class CListCtrlExCell
{
public:
    // The list's colours, or the system's without a list.
    CListCtrlExCell(CListCtrlEx* list, CListCtrlExRow* row);
    virtual ~CListCtrlExCell() = default;
    CListCtrlExCell(const CListCtrlExCell&) = delete;
    CListCtrlExCell& operator=(const CListCtrlExCell&) = delete;

    virtual void Draw(const CDrawItemRecord& record);
    // The x where the text begins.
    virtual int DrawImage(QPainter& painter, COLORREF text, COLORREF background, const QRect& imageRect);
    virtual COLORREF GetTextColor(int item) const;
    virtual COLORREF GetBkColor(int item) const;
    virtual void GetColors(int item, COLORREF& text, COLORREF& background, COLORREF& fill) const;
    // The format becomes (value AND mask) OR (old AND NOT mask); the old one is returned.
    virtual unsigned SetFormat(unsigned value, unsigned mask);
    virtual unsigned GetFormat() const { return m_format; }

    // Image -1, the standard format, not bold, the list's colours.
    void Reset();
    CColorSet colors{};
    int bold = 0;
    int column = -1;
    int image = -1;

protected:
    CColorChoice Choice(int item) const;
    CListCtrlEx* m_list;
    CListCtrlExRow* m_row;
    unsigned m_format = kCellFormat;
};
