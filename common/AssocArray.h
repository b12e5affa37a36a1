#pragma once
// A small two-dimensional table of texts: column names and the cells row after row (the cell of
// column c in row r is cell c + r * columns). Column names and looked-up values compare without
// regard to case. Cell positions outside the table throw std::invalid_argument.
#include <string>
#include <vector>

class AssocArray
{
public:
    // Negative, zero or positive, as row1 sorts before, with or after row2.
    using RowCompare = int (*)(const AssocArray& table, int row1, int row2);

    AssocArray() = default;
    AssocArray(const std::vector<std::string>& names, const std::vector<std::string>& cells);
    void Append(const std::vector<std::string>& names, const std::vector<std::string>& cells);
    void Copy(const AssocArray& other) { *this = other; }
    void RemoveAll();

    int GetColumnCount() const { return static_cast<int>(m_names.size()); }
    const std::string& GetColumnNameAt(int column) const;
    int GetRowCount() const;

    // Appends the cells when they make whole rows of the current columns; else nothing.
    void AddRows(const std::vector<std::string>& cells);
    // Appends every row of a table with the same number of columns; else nothing.
    void AddRows(const AssocArray& other);

    const std::string& GetCell(int index) const;
    const std::string& GetAt(int column, int row) const;
    // Returns the old text; a position outside the table changes nothing and returns "".
    std::string SetAt(int column, int row, const std::string& text);

    // "" when no column has the name.
    std::string GetValue(const std::string& column, int row) const;
    std::string GetFirstRowValue(const std::string& column) const { return GetValue(column, 0); }
    // Returns the old text; "" and no change when the row or the column does not exist.
    std::string SetValue(const std::string& column, int row, const std::string& text);
    // The column's index, or -1 (nothing set) when there is no such column or no row.
    int SetFirstRowValue(const std::string& column, const std::string& text);

    // The first row whose cell in the column equals the value, or -1.
    int FindRow(const std::string& column, const std::string& value) const;
    std::string Lookup(const std::string& keyColumn, const std::string& keyValue, const std::string& resultColumn) const;
    // Replaces results by the result column's cell of every matching row, in row order.
    void FindAll(const std::string& keyColumn, const std::string& keyValue, const std::string& resultColumn,
                 std::vector<std::string>& results) const;
    // Replaces result by this table's columns and every matching row.
    void Select(const std::string& keyColumn, const std::string& keyValue, AssocArray& result) const;
    // Sets the column's cell in the first matching row; returns that row or -1.
    int SetValueWhere(const std::string& keyColumn, const std::string& keyValue, const std::string& column,
                      const std::string& text);

    // Stable sort of whole rows; without a compare function by column 0, ignoring case.
    void Sort(RowCompare compare = nullptr);

private:
    int FindColumn(const std::string& name) const;
    size_t CellIndex(int column, int row) const;

    std::vector<std::string> m_names;
    std::vector<std::string> m_cells;
};
