#pragma once
// The row object of one extended-list item: one cell per column, in column order, owned.
#include "ListCtrlExCell.h"

#include <memory>
#include <vector>

class CListCtrlExRow
{
public:
    explicit CListCtrlExRow(CListCtrlEx* list) : m_list(list) {}
    virtual ~CListCtrlExRow() = default;
    CListCtrlExRow(const CListCtrlExRow&) = delete;
    CListCtrlExRow& operator=(const CListCtrlExRow&) = delete;

    // None outside the columns.
    virtual CListCtrlExCell* GetCell(int column) const;
    // Replaces the cell there; a column out of range changes nothing.
    virtual void SetCell(int column, std::unique_ptr<CListCtrlExCell> cell);
    // A new empty text cell at the column; the later cells renumbered.
    void InsertCell(int column);
    void RemoveCell(int column);
    int GetCellCount() const { return int(m_cells.size()); }
    // The item whose data is this row; -1 when none.
    int GetItemIndex() const;

private:
    void Renumber(int from);
    CListCtrlEx* m_list;
    std::vector<std::unique_ptr<CListCtrlExCell>> m_cells;
};
