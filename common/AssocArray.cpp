#include "AssocArray.h"

#include "StringEx.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <strings.h>
#include <utility>

AssocArray::AssocArray(const std::vector<std::string>& names, const std::vector<std::string>& cells)
    : m_names(names), m_cells(cells)
{
}

void AssocArray::Append(const std::vector<std::string>& names, const std::vector<std::string>& cells)
{
    m_names.insert(m_names.end(), names.begin(), names.end());
    m_cells.insert(m_cells.end(), cells.begin(), cells.end());
}

void AssocArray::RemoveAll()
{
    m_names.clear();
    m_cells.clear();
}

const std::string& AssocArray::GetColumnNameAt(int column) const
{
    if (column < 0 || column >= GetColumnCount()) throw std::invalid_argument("column index out of range");
    return m_names[static_cast<size_t>(column)];
}

int AssocArray::GetRowCount() const
{
    return m_names.empty() ? 0 : static_cast<int>(m_cells.size() / m_names.size());
}

void AssocArray::AddRows(const std::vector<std::string>& cells)
{
    if (m_names.empty() || cells.size() % m_names.size() != 0) return;
    m_cells.insert(m_cells.end(), cells.begin(), cells.end());
}

void AssocArray::AddRows(const AssocArray& other)
{
    if (other.GetColumnCount() == GetColumnCount()) AddRows(std::vector<std::string>(other.m_cells));
}

size_t AssocArray::CellIndex(int column, int row) const
{
    if (column < 0 || column >= GetColumnCount() || row < 0 || row >= GetRowCount())
        throw std::invalid_argument("cell position out of range");
    return static_cast<size_t>(column) + static_cast<size_t>(row) * m_names.size();
}

const std::string& AssocArray::GetCell(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_cells.size()) throw std::invalid_argument("cell index out of range");
    return m_cells[static_cast<size_t>(index)];
}

const std::string& AssocArray::GetAt(int column, int row) const
{
    return m_cells[CellIndex(column, row)];
}

std::string AssocArray::SetAt(int column, int row, const std::string& text)
{
    if (column < 0 || column >= GetColumnCount() || row < 0 || row >= GetRowCount()) return {};
    return std::exchange(m_cells[CellIndex(column, row)], text);
}

int AssocArray::FindColumn(const std::string& name) const
{
    for (size_t i = 0; i < m_names.size(); ++i)
        if (EqualNoCase(m_names[i], name)) return static_cast<int>(i);
    return -1;
}

std::string AssocArray::GetValue(const std::string& column, int row) const
{
    const int index = FindColumn(column);
    return index < 0 ? std::string() : GetAt(index, row);
}

std::string AssocArray::SetValue(const std::string& column, int row, const std::string& text)
{
    const int index = FindColumn(column);
    return index < 0 ? std::string() : SetAt(index, row, text);
}

int AssocArray::SetFirstRowValue(const std::string& column, const std::string& text)
{
    const int index = FindColumn(column);
    if (index < 0 || GetRowCount() == 0) return -1;
    SetAt(index, 0, text);
    return index;
}

int AssocArray::FindRow(const std::string& column, const std::string& value) const
{
    const int index = FindColumn(column);
    if (index < 0) return -1;
    for (int row = 0; row < GetRowCount(); ++row)
        if (EqualNoCase(GetAt(index, row), value)) return row;
    return -1;
}

std::string AssocArray::Lookup(const std::string& keyColumn, const std::string& keyValue,
                               const std::string& resultColumn) const
{
    const int row = FindRow(keyColumn, keyValue);
    return row < 0 ? std::string() : GetValue(resultColumn, row);
}

void AssocArray::FindAll(const std::string& keyColumn, const std::string& keyValue, const std::string& resultColumn,
                         std::vector<std::string>& results) const
{
    results.clear();
    const int key = FindColumn(keyColumn);
    const int result = FindColumn(resultColumn);
    if (key < 0 || result < 0) return;
    for (int row = 0; row < GetRowCount(); ++row)
        if (EqualNoCase(GetAt(key, row), keyValue)) results.push_back(GetAt(result, row));
}

void AssocArray::Select(const std::string& keyColumn, const std::string& keyValue, AssocArray& result) const
{
    result.m_names = m_names;
    result.m_cells.clear();
    const int key = FindColumn(keyColumn);
    if (key < 0) return;
    for (int row = 0; row < GetRowCount(); ++row)
    {
        if (!EqualNoCase(GetAt(key, row), keyValue)) continue;
        const auto first = m_cells.begin() + static_cast<std::ptrdiff_t>(CellIndex(0, row));
        result.m_cells.insert(result.m_cells.end(), first, first + static_cast<std::ptrdiff_t>(m_names.size()));
    }
}

int AssocArray::SetValueWhere(const std::string& keyColumn, const std::string& keyValue, const std::string& column,
                              const std::string& text)
{
    const int row = FindRow(keyColumn, keyValue);
    const int index = FindColumn(column);
    if (row < 0 || index < 0) return -1;
    SetAt(index, row, text);
    return row;
}

void AssocArray::Sort(RowCompare compare)
{
    const int rows = GetRowCount();
    if (rows < 2) return;
    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return (compare ? compare(*this, a, b) : strcasecmp(GetAt(0, a).c_str(), GetAt(0, b).c_str())) < 0;
    });
    std::vector<std::string> sorted;
    sorted.reserve(m_cells.size());
    for (const int row : order)
    {
        const auto first = m_cells.begin() + static_cast<std::ptrdiff_t>(CellIndex(0, row));
        sorted.insert(sorted.end(), std::make_move_iterator(first),
                      std::make_move_iterator(first + static_cast<std::ptrdiff_t>(m_names.size())));
    }
    // Cells short of a whole row stay at the end.
    sorted.insert(sorted.end(), std::make_move_iterator(m_cells.begin() + static_cast<std::ptrdiff_t>(sorted.size())),
                  std::make_move_iterator(m_cells.end()));
    m_cells = std::move(sorted);
}
