#pragma once
// The console's owner-drawn report list: every item holds a row object with one cell per column,
// each with its own colours, image, format and bold flag. The cells draw themselves on screen
// and on a page, where the columns are scaled to the page's width.
#include "ListCtrl.h"
#include "ListCtrlExRow.h"

#include <map>
#include <memory>

class CListCtrlEx : public CListCtrl
{
    Q_OBJECT
public:
    explicit CListCtrlEx(QWidget* parent = nullptr);
    ~CListCtrlEx() override;

    int InsertColumn(int column, const std::string& heading, int format = LVCFMT_LEFT, int width = 0) override;
    bool DeleteColumn(int column) override;
    // A new item with a row whose cells all start empty; -1 when refused.
    int InsertItem(int index, const std::string& text);
    // The image goes to the cell whatever the mask; the mask says what the item takes.
    bool SetItem(int item, int subItem, unsigned mask, const std::string& text, int image, unsigned state = 0,
                 unsigned stateMask = 0);
    bool DeleteItem(int item) override;
    void DeleteAllItems() override;
    CListCtrlExRow* GetRow(int item) const;
    CListCtrlExCell* GetCell(int item, int column) const;
    void SetCellColors(int item, int column, unsigned mask, COLORREF color);
    void SetRowColors(int item, unsigned mask, COLORREF color) { SetCellColors(item, -1, mask, color); }
    unsigned SetCellFormat(int item, int column, unsigned value, unsigned mask);
    unsigned SetRowFormat(int item, unsigned value, unsigned mask);
    void SetCellBold(int item, int column, bool bold);
    void ResetCells(int item, int column);
    bool GetCellRect(int item, int column, int code, QRect& rect) const;
    // Every column of the item: on screen in the viewport, or on the painter's page (printing).
    void DrawItem(const CDrawItemRecord& record);
    bool DrawCell(QPainter& painter, const QStyleOptionViewItem& option, int item, int column) override;
    // The column whose text runs on across the row: the last cell with text, left-aligned, when
    // every cell after it is blank (empty or whitespace), such as a heading's caption in the first
    // cell or a status after its caption; -1 for none.
    int RunOnColumn(int item) const;
    bool IsHeadingRow(int item) const { return RunOnColumn(item) == 0; }

    const CColorSet& GetColorSet() const { return m_colors; }
    // The background of the control and of every cell reset from now on.
    void SetBkColor(COLORREF color);
    COLORREF GetBkColor() const { return GetSetColor(m_colors, CLR_WINDOW); }
    int GetTextMargin() const { return m_textMargin; }
    // The state the cells' colour choice reads.
    CSelectionLook Look(int item, int column) const;

private:
    // Each cell of one (column >= 0) or every cell of the row; nothing for other negative columns.
    template <typename Action> void ForCells(int item, int column, Action action);
    // A cell from the run-on column on within its own rectangle, with the part of the run-on text
    // that falls there: the text laid out from its cell's rectangle to the row's right edge.
    void DrawRunOnCell(const CDrawItemRecord& record, int column, int runOn, const QRect& textRect, int rowRight);

    CColorSet m_colors;
    int m_textMargin = 2;
    std::map<const CListCtrlExRow*, std::unique_ptr<CListCtrlExRow>> m_rows;
};
