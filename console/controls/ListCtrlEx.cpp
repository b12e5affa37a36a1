/*
 * Gives each inserted item a row object whose cells hold their own colours, image, format and bold
 * flag, and paints the item from them. The base list keeps the texts; its item data carries the
 * row's address, while m_rows owns the row. Column changes go to the base first and then to every
 * row, so that cell and column indexes stay equal. On screen DrawCell paints one cell at a time,
 * whereas DrawItem paints a whole row and also serves printing. Both ask RunOnColumn whether a
 * text spills over the blank cells after it and leave those cells to DrawRunOnCell.
 */
#include "ListCtrlEx.h"
#include "QtColors.h"

#include <QPaintDevice>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cctype>
#include <vector>

CListCtrlEx::CListCtrlEx(QWidget* parent) : CListCtrl(parent), m_colors(SystemColorSet()) {}

// Cells copy the colour set when they are reset, so existing cells keep their old background here.
// The palette's Base colours the part of the viewport that no cell paints.
void CListCtrlEx::SetBkColor(COLORREF color)
{
    SetSetColors(m_colors, CLR_WINDOW, color);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, ToQColor(color));
    setPalette(colors);
    viewport()->update();
}

// A virtual call in a destructor runs this class's own version, so the rows go while m_rows and
// the base list still exist.
CListCtrlEx::~CListCtrlEx() { DeleteAllItems(); }

int CListCtrlEx::InsertColumn(int column, const std::string& heading, int format, int width)
{
    const int inserted = CListCtrl::InsertColumn(column, heading, format, width);
    if (inserted < 0) return inserted;
    // Uses the index the base returned, not the one asked for, so each row gets its new cell where
    // the column really is.
    for (int item = 0; item < GetItemCount(); ++item)
        if (CListCtrlExRow* row = GetRow(item)) row->InsertCell(inserted);
    return inserted;
}

bool CListCtrlEx::DeleteColumn(int column)
{
    const bool deleted = CListCtrl::DeleteColumn(column);
    if (deleted)
        for (int item = 0; item < GetItemCount(); ++item)
            if (CListCtrlExRow* row = GetRow(item)) row->RemoveCell(column);
    return deleted;
}

int CListCtrlEx::InsertItem(int index, const std::string& text)
{
    const int item = CListCtrl::InsertItem(LVIF_TEXT, index, text, -1, 0);
    if (item < 0) return -1;
    auto row = std::make_unique<CListCtrlExRow>(this);
    for (int column = 0; column < GetColumnCount(); ++column) {
        row->InsertCell(column);
        CListCtrl::SetItemText(item, column, "");
    }
    SetItemData(item, reinterpret_cast<intptr_t>(row.get()));
    // The key is the row's own address. std::move is only a cast here, so row.get() is valid
    // whichever argument is evaluated first.
    m_rows.emplace(row.get(), std::move(row));
    return item;
}

bool CListCtrlEx::SetItem(int item, int subItem, unsigned mask, const std::string& text, int image, unsigned state,
                          unsigned stateMask)
{
    if (CListCtrlExCell* cell = GetCell(item, subItem)) cell->image = image;
    if (item < 0 || item >= GetItemCount()) return false;
    bool done = true;
    // The call stands before "&& done", so a failed text does not stop the image from being set,
    // yet one failure makes the result false.
    if (mask & LVIF_TEXT) done = CListCtrl::SetItemText(item, subItem, text) && done;
    if (mask & LVIF_IMAGE) done = CListCtrl::SetItemImage(item, subItem, image) && done;
    // The selection changes only if the mask has LVIF_STATE and stateMask has LVIS_SELECTED; state
    // then says whether to select or deselect.
    if ((mask & LVIF_STATE) && (stateMask & LVIS_SELECTED)) SetItemSelected(item, state & LVIS_SELECTED);
    viewport()->update();
    return done;
}

bool CListCtrlEx::DeleteItem(int item)
{
    CListCtrlExRow* row = GetRow(item);
    if (item < 0 || item >= GetItemCount()) return false;
    // The data is cleared before the row is freed, so the item never holds the address of a
    // destroyed row. Erasing a null row removes nothing.
    SetItemData(item, 0);
    m_rows.erase(row);
    return CListCtrl::DeleteItem(item);
}

void CListCtrlEx::DeleteAllItems()
{
    for (int item = 0; item < GetItemCount(); ++item) SetItemData(item, 0);
    m_rows.clear();
    CListCtrl::DeleteAllItems();
}

// The item data serves only as a search key and is not dereferenced, so zero or a value that is no
// row of this list gives null. The pointer returned stays owned by m_rows and dies with the item.
CListCtrlExRow* CListCtrlEx::GetRow(int item) const
{
    const auto* row = reinterpret_cast<const CListCtrlExRow*>(GetItemData(item));
    const auto it = m_rows.find(row);
    return it == m_rows.end() ? nullptr : it->second.get();
}

CListCtrlExCell* CListCtrlEx::GetCell(int item, int column) const
{
    const CListCtrlExRow* row = GetRow(item);
    return row ? row->GetCell(column) : nullptr;
}

// Column -1 means the whole row. A column past the last cell, or an item without a row, runs no
// action.
template <typename Action> void CListCtrlEx::ForCells(int item, int column, Action action)
{
    CListCtrlExRow* row = GetRow(item);
    if (!row || column < -1) return;
    if (column >= 0) {
        if (CListCtrlExCell* cell = row->GetCell(column)) action(*cell);
        return;
    }
    for (int each = 0; each < row->GetCellCount(); ++each) action(*row->GetCell(each));
}

void CListCtrlEx::SetCellColors(int item, int column, unsigned mask, COLORREF color)
{
    ForCells(item, column, [&](CListCtrlExCell& cell) { SetSetColors(cell.colors, mask, color); });
    viewport()->update();
}

// Returns the old format of a single cell; for a whole row (column -1) there is no single old
// value, so the result is 0.
unsigned CListCtrlEx::SetCellFormat(int item, int column, unsigned value, unsigned mask)
{
    unsigned previous = 0;
    ForCells(item, column, [&](CListCtrlExCell& cell) {
        const unsigned old = cell.SetFormat(value, mask);
        if (column >= 0) previous = old;
    });
    viewport()->update();
    return previous;
}

unsigned CListCtrlEx::SetRowFormat(int item, unsigned value, unsigned mask)
{
    SetCellFormat(item, -1, value, mask);
    return 0;
}

void CListCtrlEx::SetCellBold(int item, int column, bool bold)
{
    ForCells(item, column, [&](CListCtrlExCell& cell) { cell.bold = bold ? 1 : 0; });
    viewport()->update();
}

void CListCtrlEx::ResetCells(int item, int column)
{
    ForCells(item, column, [&](CListCtrlExCell& cell) {
        CListCtrl::SetItemText(item, cell.column, "");
        cell.Reset();
    });
    viewport()->update();
}

bool CListCtrlEx::GetCellRect(int item, int column, int code, QRect& rect) const
{
    if (item < 0 || item >= GetItemCount() || column < 0 || column >= GetColumnCount()) return false;
    rect = GetSubItemRect(item, column, code);
    // Column 0's bounds cover the whole row, so they are cut just before column 1. QRect's right
    // edge is inclusive: with column 1 starting at 80, column 0 ends at 79.
    if (column == 0 && code == LVIR_BOUNDS && GetColumnCount() > 1)
        rect.setRight(GetSubItemRect(item, 1, LVIR_BOUNDS).left() - 1);
    return true;
}

void CListCtrlEx::DrawItem(const CDrawItemRecord& record)
{
    CListCtrlExRow* row = GetRow(record.item);
    if (!row || !record.painter) return;
    QPainter& painter = *record.painter;
    painter.save();
    int sum = 0;
    for (int column = 0; column < GetColumnCount(); ++column) sum += GetColumnWidth(column);
    int rangeLeft = 0;
    int rangeRight = viewport()->width();
    if (record.printing) {
        rangeRight = painter.device()->width();
        // Columns without width have nothing to scale to the page.
        if (sum <= 0) {
            painter.restore();
            return;
        }
    }
    std::vector<QRect> cells;
    int x = record.rect.left();
    for (int column = 0; column < GetColumnCount(); ++column) {
        int width = GetColumnWidth(column);
        // Scales the column to its share of the page: widths 100 and 300 on a page 1000 wide
        // become 250 and 750. The product is taken in 64 bits so that it cannot overflow, and
        // rounding down may leave a few units free at the right.
        if (record.printing) width = int(int64_t(rangeRight) * width / sum);
        cells.emplace_back(x, record.rect.top(), width, record.rect.height());
        x += width;
    }
    const int runOn = RunOnColumn(record.item);
    for (int column = 0; column < int(cells.size()); ++column) {
        const QRect& cellRect = cells[size_t(column)];
        painter.fillRect(cellRect, painter.background());
        if (cellRect.right() < rangeLeft || cellRect.left() > rangeRight || cellRect.width() <= 0) continue;
        const CDrawItemRecord cellRecord{&painter, record.item, cellRect, record.printing};
        // After the layout loop x is one past the last cell, so x - 1 is the row's inclusive right
        // edge.
        if (runOn >= 0 && column >= runOn)
            DrawRunOnCell(cellRecord, column, runOn, cells[size_t(runOn)], x - 1);
        else if (CListCtrlExCell* cell = row->GetCell(column))
            cell->Draw(cellRecord);
    }
    painter.restore();
}

// Always returns true, even when the item has no cell there, so the standard look is never drawn
// over or instead of the cells.
bool CListCtrlEx::DrawCell(QPainter& painter, const QStyleOptionViewItem& option, int item, int column)
{
    const CDrawItemRecord record{&painter, item, option.rect, false};
    const int runOn = RunOnColumn(item);
    if (runOn < 0 || column < runOn) {
        if (CListCtrlExCell* cell = GetCell(item, column)) cell->Draw(record);
        return true;
    }
    QRect textRect;
    GetCellRect(item, runOn, LVIR_BOUNDS, textRect);
    // Column 0's bounds on screen are the whole row's.
    DrawRunOnCell(record, column, runOn, textRect, GetSubItemRect(item, 0, LVIR_BOUNDS).right());
    return true;
}

void CListCtrlEx::DrawRunOnCell(const CDrawItemRecord& record, int column, int runOn, const QRect& textRect, int rowRight)
{
    CListCtrlExCell* cell = GetCell(record.item, column);
    if (!cell) return;
    // A text whose column is hidden stays hidden.
    if (textRect.width() <= 0) {
        cell->Draw(record);
        return;
    }
    // Each cell paints only its own rectangle, so the order and extent of the view's painting do
    // not matter.
    QPainter& painter = *record.painter;
    painter.save();
    // The run-on cell is drawn again for every column it crosses, each time from its own
    // rectangle. The clip lets through only the slice inside this cell, and the slices join into
    // one text.
    painter.setClipRect(record.rect, Qt::IntersectClip);
    // The cell's own fill and image come first, since drawing them later would cover the run-on
    // text. The run-on column itself is drawn once, by the next line.
    if (column != runOn) cell->Draw(record);
    GetCell(record.item, runOn)->Draw(CDrawItemRecord{&painter, record.item, textRect, record.printing, rowRight});
    painter.restore();
}

// With four columns holding "Name", "Ready", "" and " ", the scan from the right stops at 1 and
// returns 1 if that cell is left-aligned. A wholly blank row, or text in the last column, gives
// -1. A result other than -1 also promises that the cell exists, which DrawRunOnCell relies on.
int CListCtrlEx::RunOnColumn(int item) const
{
    const auto blank = [&](int column) {
        const std::string text = GetItemText(item, column);
        // The character is taken as unsigned because std::isspace is undefined for negative
        // values, which bytes above 127 can be.
        return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    };
    int last = GetColumnCount() - 1;
    while (last >= 0 && blank(last)) --last;
    if (last < 0 || last == GetColumnCount() - 1) return -1;
    const CListCtrlExCell* cell = GetCell(item, last);
    if (!cell || !(QtTextFlags(cell->GetFormat(), GetColumnFormat(last)) & Qt::AlignLeft)) return -1;
    return last;
}

CSelectionLook CListCtrlEx::Look(int item, int column) const
{
    return CSelectionLook{IsItemSelected(item), (GetExtendedStyle() & LVS_EX_FULLROWSELECT) != 0, hasFocus(),
                          (GetStyle() & LVS_SHOWSELALWAYS) != 0, column};
}
