// Reordering all rows of a CDataTable.
#include "DataTable.h"
#include "QuickSortRows.h"

namespace {

CTableRowArray AllRows(int64_t count)
{
    CTableRowArray rows;
    rows.SetSize(count);
    for (int64_t row = 0; row < count; ++row) rows[row] = static_cast<uint64_t>(row);
    return rows;
}

}  // namespace

// Moves every cell twice through a scratch table, column by column, so that each cell whose value
// differs from the one held at its position before is marked modified and no other is.
void CDataTable::ApplyRowOrder(const CTableRowArray& order)
{
    CDataTable scratch(0);
    CopyStructureTo(scratch);
    scratch.AddRows(m_rowCount);
    for (int64_t n = 0; n < m_rowCount; ++n) scratch.CopyRows(*this, static_cast<int64_t>(order[n]), n, 1);
    CopyRows(scratch, 0, 0, m_rowCount);
}

void CDataTable::Sort(TableComparator compare)
{
    CTableRowArray rows = AllRows(m_rowCount);
    QuickSortRows(*this, rows, 0, m_rowCount - 1, compare);
    ApplyRowOrder(rows);
}

void CDataTable::SortByColumn(std::string_view name, CDataColumn::Comparator compare)
{
    const CDataColumn* column = FindColumn(name);
    if (!column) return;
    CTableRowArray rows = AllRows(m_rowCount);
    column->SortRowsBy(rows, compare);
    ApplyRowOrder(rows);
}

void CDataTable::SortByColumn(std::string_view name, int ascending)
{
    const CDataColumn* column = FindColumn(name);
    if (!column) return;
    CTableRowArray rows = AllRows(m_rowCount);
    column->SortRows(rows, ascending);
    ApplyRowOrder(rows);
}
