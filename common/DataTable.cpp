/*
 * Keeps a table as a list of columns that each hold their own cells and states, while the table
 * itself holds the row count and the names of the key columns. Adding or removing rows is passed
 * to every column and then applied to the row count, and the two must stay equal. Calls by name go
 * through FindColumnIndex and quietly do nothing or return an empty result for an unknown name;
 * calls by position throw instead. Key columns are told to keep removed values, which
 * GetDeletedKeys later hands out.
 */
#include "DataTable.h"

#include "StringEx.h"

#include <algorithm>
#include <stdexcept>

namespace
{
// The first row the search finds, or -1; the search gets (out list, max 1) and, when a subset is
// given, the subset first.
template <class Search, class SearchIn>
int64_t FirstRow(const CDataColumn* column, const CTableRowArray* subset, Search search, SearchIn searchIn)
{
    if (!column) return -1;
    CTableRowArray found;
    // Only a null subset searches the whole column. An empty one is still a subset, with no
    // candidates to match.
    if (subset)
        searchIn(*column, *subset, found);
    else
        search(*column, found);
    return found.IsEmpty() ? -1 : static_cast<int64_t>(found[0]);
}
} // namespace

CDataTable::CDataTable(int growthHint) : m_growthHint(growthHint)
{
    // Naming the same key column again must not add a second entry, because keys are also
    // addressed by index.
    m_keys.SetAllowDuplicates(false);
}

CDataTable::CDataTable(const CDataTable& other) : CDataTable(other.m_growthHint)
{
    Copy(other);
}

// Self-assignment needs no test here because Copy makes it.
CDataTable& CDataTable::operator=(const CDataTable& other)
{
    Copy(other);
    return *this;
}

CDataTable::~CDataTable() = default;

// The columns go first, so ClearKeyColumns is left with just the names to drop. The row count must
// return to 0, as AddColumn fills a new column up to it. The change count, last insert id and
// growth hint are kept.
void CDataTable::Clear()
{
    m_columns.clear();
    ClearKeyColumns();
    m_rowCount = 0;
}

// Copying onto itself has to stop before Clear, which would destroy the source.
void CDataTable::Copy(const CDataTable& source)
{
    if (&source == this) return;
    Clear();
    m_rowCount = source.m_rowCount;
    m_keys = source.m_keys;
    m_changeCount = source.m_changeCount;
    m_growthHint = source.m_growthHint;
    m_lastInsertRowId = source.m_lastInsertRowId;
    for (const auto& column : source.m_columns)
    {
        // Created with the source's own type because Assign ignores a column of another kind.
        auto copy = CDataColumn::Create(column->GetType());
        copy->Assign(*column);
        m_columns.push_back(std::move(copy));
    }
}

// The destination loses its contents and gets the column names, types, defaults and keys, but no
// rows. Its own growth hint is used for the new columns.
void CDataTable::CopyStructureTo(CDataTable& destination) const
{
    if (&destination == this) return;
    destination.Clear();
    destination.m_keys = m_keys;
    for (const auto& column : m_columns)
    {
        int64_t at = destination.AddColumn(column->GetName(), column->GetType());
        destination.GetColumnAt(at).CopyDefault(*column);
    }
    // The key names alone do not make a column keep removed values. That is a setting of each
    // column, so it can be made only once the columns exist.
    for (const std::string& key : m_keys)
        if (CDataColumn* column = destination.FindColumn(key)) column->SetKeepRemoved(true);
}

// Returns the new column's position, or -1 if no column can be created for the type. A name
// already in use is accepted, but lookups by name then go on finding the earlier column.
int64_t CDataTable::AddColumn(std::string_view name, int type)
{
    auto column = CDataColumn::Create(type, std::string(name), std::max(m_growthHint, 0));
    if (!column) return -1;
    // Brings the column up to the table's row count. These cells are marked added, which also
    // shows in the state of the existing rows.
    column->AddRows(m_rowCount);
    m_columns.push_back(std::move(column));
    return GetColumnCount() - 1;
}

// Words are compared without regard to case, and an unknown one gives a text column. Note the
// widths: "INT" makes a 64-bit column, while "int32" makes an unsigned 32-bit one.
int64_t CDataTable::AddColumnOfType(std::string_view name, std::string_view typeWord)
{
    auto is = [&](std::string_view word) { return EqualNoCase(typeWord, word); };
    int type = CDataColumn::TypeString;
    if (is("string") || is("text"))
        type = CDataColumn::TypeString;
    else if (is("integer") || is("int") || is("int64"))
        type = CDataColumn::TypeInt64;
    else if (is("real") || is("numeric"))
        type = CDataColumn::TypeDouble;
    else if (is("blob"))
        type = CDataColumn::TypeBlob;
    else if (is("int32"))
        type = CDataColumn::TypeUInt;
    return AddColumn(name, type);
}

void CDataTable::RemoveColumn(std::string_view name)
{
    int64_t position = FindColumnIndex(name);
    if (position >= 0) RemoveColumnAt(position);
}

void CDataTable::RemoveColumnAt(int64_t position)
{
    // Called only for its range check, which throws before erase could be given a bad position.
    GetColumnAt(position);
    // The key list is not touched, so a key name can outlast its column; lookups by that name then
    // find nothing.
    m_columns.erase(m_columns.begin() + position);
}

// The table owns the column. The pointer survives adding other columns, since the list holds
// pointers, but not the removal of this column or a Clear.
CDataColumn* CDataTable::FindColumn(std::string_view name)
{
    int64_t position = FindColumnIndex(name);
    return position < 0 ? nullptr : m_columns[position].get();
}

const CDataColumn* CDataTable::FindColumn(std::string_view name) const
{
    int64_t position = FindColumnIndex(name);
    return position < 0 ? nullptr : m_columns[position].get();
}

// A linear search in which the first match wins. Code that visits many rows does better to look up
// the position once and use the calls that take one.
int64_t CDataTable::FindColumnIndex(std::string_view name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (EqualNoCase(m_columns[i]->GetName(), name)) return static_cast<int64_t>(i);
    return -1;
}

// Throws for a bad position, so callers that use the result need no test of their own.
CDataColumn& CDataTable::GetColumnAt(int64_t position)
{
    if (position < 0 || position >= GetColumnCount()) throw std::invalid_argument("column position out of range");
    return *m_columns[position];
}

const CDataColumn& CDataTable::GetColumnAt(int64_t position) const
{
    if (position < 0 || position >= GetColumnCount()) throw std::invalid_argument("column position out of range");
    return *m_columns[position];
}

void CDataTable::SetColumnNameAt(int64_t position, std::string_view name)
{
    GetColumnAt(position).SetName(std::string(name));
}

// An unknown name is ignored. The new name is not compared with those of other columns, and the
// key list keeps the old one.
void CDataTable::SetColumnName(std::string_view name, std::string_view newName)
{
    if (CDataColumn* column = FindColumn(name)) column->SetName(std::string(newName));
}

int CDataTable::GetColumnType(std::string_view name) const
{
    const CDataColumn* column = FindColumn(name);
    return column ? column->GetType() : -1;
}

bool CDataTable::IsStringColumn(std::string_view name) const
{
    const CDataColumn* column = FindColumn(name);
    return column && column->IsString();
}

// A bad position throws, but a column of another type is left alone without an error. The other
// default setters by position work the same way.
void CDataTable::SetColumnDefaultStringAt(int64_t position, std::string_view value)
{
    CDataColumn& column = GetColumnAt(position);
    if (column.GetType() == CDataColumn::TypeString) column.SetDefaultString(value);
}

void CDataTable::SetColumnDefaultString(std::string_view name, std::string_view value)
{
    CDataColumn* column = FindColumn(name);
    if (column && column->GetType() == CDataColumn::TypeString) column->SetDefaultString(value);
}

// Both integer kinds accept the value here, each converting it to its own type.
void CDataTable::SetColumnDefaultIntAt(int64_t position, int value)
{
    CDataColumn& column = GetColumnAt(position);
    if (column.GetType() == CDataColumn::TypeUInt || column.GetType() == CDataColumn::TypeInt64)
        column.SetDefaultInt(value);
}

void CDataTable::SetColumnDefaultInt64At(int64_t position, int64_t value)
{
    CDataColumn& column = GetColumnAt(position);
    if (column.GetType() == CDataColumn::TypeUInt || column.GetType() == CDataColumn::TypeInt64)
        column.SetDefaultInt64(value);
}

void CDataTable::SetColumnDefaultDoubleAt(int64_t position, double value)
{
    CDataColumn& column = GetColumnAt(position);
    if (column.GetType() == CDataColumn::TypeDouble) column.SetDefaultDouble(value);
}

// By name, an int default is taken only by an unsigned column and an int64 default only by a
// 64-bit one, which is narrower than the calls by position.
void CDataTable::SetColumnDefaultInt(std::string_view name, int value)
{
    CDataColumn* column = FindColumn(name);
    if (column && column->GetType() == CDataColumn::TypeUInt) column->SetDefaultInt(value);
}

void CDataTable::SetColumnDefaultInt64(std::string_view name, int64_t value)
{
    CDataColumn* column = FindColumn(name);
    if (column && column->GetType() == CDataColumn::TypeInt64) column->SetDefaultInt64(value);
}

void CDataTable::SetColumnDefaultDouble(std::string_view name, double value)
{
    CDataColumn* column = FindColumn(name);
    if (column && column->GetType() == CDataColumn::TypeDouble) column->SetDefaultDouble(value);
}

// Indexes the values present now; after that the column keeps the index up to date itself. Calling
// it again for a text column builds the index anew.
void CDataTable::CreateIndex(std::string_view name)
{
    if (CDataColumn* column = FindColumn(name)) column->CreateIndex();
}

std::string CDataTable::JoinColumn(std::string_view name, char separator) const
{
    const CDataColumn* column = FindColumn(name);
    return column ? column->Join(separator) : std::string();
}

// Keeping starts with this call, so rows removed or cells changed earlier are not recorded. The
// column should exist already: for an unknown name just the name is stored, and a column added
// later is not set to keep anything.
void CDataTable::AddKeyColumn(std::string_view name)
{
    m_keys.Add(name);
    if (CDataColumn* column = FindColumn(name)) column->SetKeepRemoved(true);
}

// Turns keeping off in every column, not only in those named as keys.
void CDataTable::ClearKeyColumns()
{
    m_keys.clear();
    for (auto& column : m_columns) column->SetKeepRemoved(false);
}

std::string CDataTable::GetKeyColumnName(int64_t index) const
{
    if (index < 0 || index >= GetKeyColumnCount()) throw std::invalid_argument("key column index out of range");
    return m_keys[static_cast<size_t>(index)];
}

// A table without keys gives null whatever the index; otherwise an index out of range throws.
CRemovedValues CDataTable::GetDeletedKeysAt(int64_t index) const
{
    if (m_keys.empty()) return nullptr;
    return GetDeletedKeys(GetKeyColumnName(index));
}

// The name is looked up among all columns, and one that is not a key is accepted. A null result
// can mean no keys, no such column or nothing recorded.
CRemovedValues CDataTable::GetDeletedKeys(std::string_view name) const
{
    if (m_keys.empty()) return nullptr;
    const CDataColumn* column = FindColumn(name);
    return column ? column->GetRemovedValues() : nullptr;
}

// Returns the first new row, unlike the column call of the same name, which returns the new count.
// With 5 rows, adding 3 returns 5 and the new rows are 5 to 7. A count of zero or less adds
// nothing and returns the current row count.
int64_t CDataTable::AddRows(int64_t n)
{
    int64_t first = m_rowCount;
    if (n <= 0) return first;
    for (auto& column : m_columns) column->AddRows(n);
    m_rowCount += n;
    return first;
}

// As AddRows, but the cells do not get the column defaults and are marked unchanged, so the rows
// do not appear as new.
int64_t CDataTable::AddEmptyRows(int64_t n)
{
    int64_t first = m_rowCount;
    if (n <= 0) return first;
    for (auto& column : m_columns) column->AddEmptyRows(n);
    m_rowCount += n;
    return first;
}

void CDataTable::RemoveRows(int64_t start, int64_t count)
{
    // The count is known not to be negative when it is subtracted, and the subtraction avoids the
    // overflow that adding it to start could cause. With 5 rows and a count of 2, the last valid
    // start is 3.
    if (start < 0 || count < 0 || start > m_rowCount - count) throw std::invalid_argument("rows out of range");
    if (count == 0) return;
    for (auto& column : m_columns) column->RemoveRows(start, count);
    m_rowCount -= count;
}

// The caller's list comes back reordered. Each row may be listed only once, since a repeated
// number would remove the row that moved into its place.
void CDataTable::RemoveRowList(CTableRowArray& rows)
{
    // Rows must go from the highest down so that the numbers still to come stay valid. With rows 2
    // and 5, removing 2 first would turn row 5 into row 4.
    rows.Sort(false);
    for (uint64_t row : rows) RemoveRows(static_cast<int64_t>(row), 1);
}

// The columns, their defaults and the keys stay. Unlike RemoveRows, this records no deleted keys.
void CDataTable::RemoveAllRows()
{
    for (auto& column : m_columns) column->RemoveAll();
    m_rowCount = 0;
}

void CDataTable::AcceptChanges()
{
    for (auto& column : m_columns) column->AcceptChanges();
}

uint8_t CDataTable::GetCellStateByName(int64_t row, std::string_view name) const
{
    const CDataColumn* column = FindColumn(name);
    return column ? column->GetCellState(row) : 0;
}

// The highest cell state stands for the row, so one changed cell is enough to mark it. Without
// columns there is no state, and the result is -1.
int CDataTable::GetRowState(int64_t row) const
{
    if (m_columns.empty()) return -1;
    int state = 0;
    for (const auto& column : m_columns) state = std::max<int>(state, column->GetCellState(row));
    return state;
}

void CDataTable::SetRowState(int64_t row, uint8_t state)
{
    for (auto& column : m_columns) column->RaiseCellState(row, state);
}

void CDataTable::ClearRowState(int64_t row)
{
    for (auto& column : m_columns) column->ClearCellState(row);
}

// An unknown column reads as empty text, which cannot be told from an empty cell; the numeric
// getters likewise return 0. Use FindColumnIndex where the difference matters.
std::string CDataTable::GetString(int64_t row, std::string_view name) const
{
    const CDataColumn* column = FindColumn(name);
    return column ? column->GetString(row) : std::string();
}

int CDataTable::GetInt(int64_t row, std::string_view name) const
{
    const CDataColumn* column = FindColumn(name);
    return column ? column->GetInt(row) : 0;
}

int64_t CDataTable::GetInt64(int64_t row, std::string_view name) const
{
    const CDataColumn* column = FindColumn(name);
    return column ? column->GetInt64(row) : 0;
}

double CDataTable::GetDouble(int64_t row, std::string_view name) const
{
    const CDataColumn* column = FindColumn(name);
    return column ? column->GetDouble(row) : 0.0;
}

CBlob CDataTable::GetBlob(int64_t row, std::string_view name) const
{
    const CDataColumn* column = FindColumn(name);
    return column ? column->GetBlob(row) : CBlob();
}

// An unknown column is ignored. In a known one, writing the value the cell already has does not
// mark it as modified.
void CDataTable::SetString(int64_t row, std::string_view name, std::string_view value)
{
    if (CDataColumn* column = FindColumn(name)) column->SetString(value, row);
}

void CDataTable::SetInt(int64_t row, std::string_view name, int value)
{
    if (CDataColumn* column = FindColumn(name)) column->SetInt(value, row);
}

void CDataTable::SetInt64(int64_t row, std::string_view name, int64_t value)
{
    if (CDataColumn* column = FindColumn(name)) column->SetInt64(value, row);
}

void CDataTable::SetDouble(int64_t row, std::string_view name, double value)
{
    if (CDataColumn* column = FindColumn(name)) column->SetDouble(value, row);
}

void CDataTable::SetBlob(int64_t row, std::string_view name, const CBlob& value)
{
    if (CDataColumn* column = FindColumn(name)) column->SetBlob(value, row);
}

// The column type picks the matching setter. A blob cell is not carried over: the result stays as
// constructed, so its bytes have to be read through GetBlob.
CSqlValue CDataTable::GetValueAt(int64_t row, int64_t position) const
{
    const CDataColumn& column = GetColumnAt(position);
    CSqlValue value;
    switch (column.GetType())
    {
    case CDataColumn::TypeString: value.SetString(column.GetString(row)); break;
    case CDataColumn::TypeUInt: value.SetInt(column.GetInt(row)); break;
    case CDataColumn::TypeInt64: value.SetInt64(column.GetInt64(row)); break;
    case CDataColumn::TypeDouble: value.SetDouble(column.GetDouble(row)); break;
    default: column.GetBlob(row); break; // checks the row like the others
    }
    return value;
}

// An unknown name gives the same default-constructed value as a blob cell, without checking the
// row.
CSqlValue CDataTable::GetValue(int64_t row, std::string_view name) const
{
    int64_t position = FindColumnIndex(name);
    return position < 0 ? CSqlValue() : GetValueAt(row, position);
}

// With a subset, the result is the first match in the subset's own order, not the lowest row: if
// rows 7 and 3 are given in that order and both match, the answer is 7.
int64_t CDataTable::FindRowStringAt(int64_t position, std::string_view value, const CTableRowArray* subset) const
{
    return FirstRow(
        &GetColumnAt(position), subset, [&](auto& c, auto& out) { c.FindRowsString(value, out, 1); },
        [&](auto& c, auto& rows, auto& out) { c.FindRowsInString(value, rows, out, 1); });
}

int64_t CDataTable::FindRowInt64At(int64_t position, int64_t value, const CTableRowArray* subset) const
{
    return FirstRow(
        &GetColumnAt(position), subset, [&](auto& c, auto& out) { c.FindRowsInt64(value, out, 1); },
        [&](auto& c, auto& rows, auto& out) { c.FindRowsInInt64(value, rows, out, 1); });
}

int64_t CDataTable::FindRowIntAt(int64_t position, int value, const CTableRowArray* subset) const
{
    return FirstRow(
        &GetColumnAt(position), subset, [&](auto& c, auto& out) { c.FindRowsInt(value, out, 1); },
        [&](auto& c, auto& rows, auto& out) { c.FindRowsInInt(value, rows, out, 1); });
}

// The value is converted to the column's type before comparing, so a search in a column of another
// type depends on that conversion.
int64_t CDataTable::FindRowDoubleAt(int64_t position, double value, const CTableRowArray* subset) const
{
    return FirstRow(
        &GetColumnAt(position), subset, [&](auto& c, auto& out) { c.FindRowsDouble(value, out, 1); },
        [&](auto& c, auto& rows, auto& out) { c.FindRowsInDouble(value, rows, out, 1); });
}

// An unknown column gives -1, the same answer as a value that is not found.
int64_t CDataTable::FindRowString(std::string_view name, std::string_view value, const CTableRowArray* subset) const
{
    int64_t position = FindColumnIndex(name);
    return position < 0 ? -1 : FindRowStringAt(position, value, subset);
}

int64_t CDataTable::FindRowInt64(std::string_view name, int64_t value, const CTableRowArray* subset) const
{
    int64_t position = FindColumnIndex(name);
    return position < 0 ? -1 : FindRowInt64At(position, value, subset);
}

int64_t CDataTable::FindRowInt(std::string_view name, int value, const CTableRowArray* subset) const
{
    int64_t position = FindColumnIndex(name);
    return position < 0 ? -1 : FindRowIntAt(position, value, subset);
}

int64_t CDataTable::FindRowDouble(std::string_view name, double value, const CTableRowArray* subset) const
{
    int64_t position = FindColumnIndex(name);
    return position < 0 ? -1 : FindRowDoubleAt(position, value, subset);
}

// An unknown column leaves out as it was, whereas a search replaces its contents. A caller that
// reuses a list should empty it first, or it may take old rows for matches. A max of zero or less
// means no limit.
void CDataTable::FindRowsString(std::string_view name, std::string_view value, CTableRowArray& out, int64_t max) const
{
    if (const CDataColumn* column = FindColumn(name)) column->FindRowsString(value, out, max);
}

void CDataTable::FindRowsInt64(std::string_view name, int64_t value, CTableRowArray& out, int64_t max) const
{
    if (const CDataColumn* column = FindColumn(name)) column->FindRowsInt64(value, out, max);
}

void CDataTable::FindRowsInt(std::string_view name, int value, CTableRowArray& out, int64_t max) const
{
    if (const CDataColumn* column = FindColumn(name)) column->FindRowsInt(value, out, max);
}

void CDataTable::FindRowsDouble(std::string_view name, double value, CTableRowArray& out, int64_t max) const
{
    if (const CDataColumn* column = FindColumn(name)) column->FindRowsDouble(value, out, max);
}

// The subset and out may be the same list, because matches are gathered separately and stored at
// the end. A max of 0 is treated as 1, and a negative one means no limit. As above, an unknown
// column leaves out untouched.
void CDataTable::FindRowsInString(std::string_view name, std::string_view value, const CTableRowArray& subset,
                                  CTableRowArray& out, int64_t max) const
{
    if (const CDataColumn* column = FindColumn(name)) column->FindRowsInString(value, subset, out, max);
}

void CDataTable::FindRowsInInt64(std::string_view name, int64_t value, const CTableRowArray& subset,
                                 CTableRowArray& out, int64_t max) const
{
    if (const CDataColumn* column = FindColumn(name)) column->FindRowsInInt64(value, subset, out, max);
}

void CDataTable::FindRowsInInt(std::string_view name, int value, const CTableRowArray& subset, CTableRowArray& out,
                               int64_t max) const
{
    if (const CDataColumn* column = FindColumn(name)) column->FindRowsInInt(value, subset, out, max);
}

void CDataTable::FindRowsInDouble(std::string_view name, double value, const CTableRowArray& subset,
                                  CTableRowArray& out, int64_t max) const
{
    if (const CDataColumn* column = FindColumn(name)) column->FindRowsInDouble(value, subset, out, max);
}

// Columns are paired by name, not by position, and a source column without a partner is skipped.
// CopyValues also passes over pairs of different kinds and ranges that do not fit, so the
// destination rows must exist beforehand.
void CDataTable::CopyRows(const CDataTable& source, int64_t sourceRow, int64_t destRow, int64_t count)
{
    for (const auto& from : source.m_columns)
        if (CDataColumn* to = FindColumn(from->GetName())) to->CopyValues(*from, sourceRow, destRow, count);
}

// The count is cut to what the source has: from 10 rows, starting at 8 with a count of 5, two rows
// are copied. This is settled before any row is added, so the source may be this table itself.
void CDataTable::AppendRows(const CDataTable& source, int64_t startRow, int64_t count)
{
    if (startRow < 0 || startRow >= source.m_rowCount) return;
    count = std::min(count, source.m_rowCount - startRow);
    if (count <= 0) return;
    // The rows have to exist before the copy. Columns the source does not have keep their defaults
    // in them.
    int64_t first = AddRows(count);
    CopyRows(source, startRow, first, count);
}

void CDataTable::AppendRowList(const CDataTable& source, const CTableRowArray& rows)
{
    CTableRowArray list = rows; // rows may belong to this table's caller and change below
    // One new row is made for each entry, in list order, repeats included. An entry outside the
    // source copies nothing, and its new row stays with the defaults.
    int64_t first = AddRows(list.GetSize());
    for (int64_t i = 0; i < list.GetSize(); ++i) CopyRows(source, static_cast<int64_t>(list[i]), first + i, 1);
}
