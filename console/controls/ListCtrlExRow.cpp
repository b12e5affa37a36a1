/*
 * Keeps a row's cells in column order and renumbers them after each insertion or removal, because
 * a cell finds its text and place by its own column number.
 */
#include "ListCtrlExRow.h"

#include "ListCtrlEx.h"
#include "ListCtrlExTextCell.h"

CListCtrlExCell* CListCtrlExRow::GetCell(int column) const
{
    return column >= 0 && column < GetCellCount() ? m_cells[size_t(column)].get() : nullptr;
}

void CListCtrlExRow::SetCell(int column, std::unique_ptr<CListCtrlExCell> cell)
{
    if (column < 0 || column >= GetCellCount() || !cell) return;
    cell->column = column;
    m_cells[size_t(column)] = std::move(cell);
}

// A column equal to the cell count appends; beyond that nothing happens.
void CListCtrlExRow::InsertCell(int column)
{
    if (column < 0 || column > GetCellCount()) return;
    m_cells.insert(m_cells.begin() + column, std::make_unique<CListCtrlExTextCell>(m_list, this));
    Renumber(column);
}

void CListCtrlExRow::RemoveCell(int column)
{
    if (column < 0 || column >= GetCellCount()) return;
    m_cells.erase(m_cells.begin() + column);
    Renumber(column);
}

void CListCtrlExRow::Renumber(int from)
{
    for (int column = from; column < GetCellCount(); ++column) m_cells[size_t(column)]->column = column;
}

// Searches the items one by one, so the cost grows with the list.
int CListCtrlExRow::GetItemIndex() const
{
    if (!m_list) return -1;
    for (int item = 0; item < m_list->GetItemCount(); ++item)
        if (m_list->GetRow(item) == this) return item;
    return -1;
}
