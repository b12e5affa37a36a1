// Copying single cells with conversion, and pivoting name/value rows into columns.
#include "DataTable.h"

#include <algorithm>

// The destination column's type, not the source's, chooses the getter and setter pair; a type
// without its own case travels as text.
void CDataTable::CopyCellAt(const CDataTable& source, int64_t sourceRow, int64_t sourcePosition, int64_t destRow,
                            int64_t destPosition)
{
    switch (GetColumnTypeAt(destPosition))
    {
    case CDataColumn::TypeUInt:
        SetIntAt(destRow, destPosition, source.GetIntAt(sourceRow, sourcePosition));
        break;
    case CDataColumn::TypeInt64:
        SetInt64At(destRow, destPosition, source.GetInt64At(sourceRow, sourcePosition));
        break;
    case CDataColumn::TypeDouble:
        SetDoubleAt(destRow, destPosition, source.GetDoubleAt(sourceRow, sourcePosition));
        break;
    case CDataColumn::TypeBlob:
        SetBlobAt(destRow, destPosition, source.GetBlobAt(sourceRow, sourcePosition));
        break;
    default:
        SetStringAt(destRow, destPosition, source.GetStringAt(sourceRow, sourcePosition));
        break;
    }
}

void CDataTable::CopyCell(const CDataTable& source, int64_t sourceRow, std::string_view sourceName, int64_t destRow,
                          std::string_view destName)
{
    int64_t from = source.FindColumnIndex(sourceName);
    int64_t to = FindColumnIndex(destName);
    // A column missing on either side leaves the destination cell as it was.
    if (from < 0 || to < 0) return;
    CopyCellAt(source, sourceRow, from, destRow, to);
}

// Gives each distinct key one destination row and spreads that key's source rows over columns.
// With columns id, name and value, the rows (1, color, red) and (1, size, L) become one row with
// color = red and size = L; without plainNames the columns are color.value and size.value. The
// destination is cleared before the source rows are read, so it must be another table.
void CDataTable::Pivot(CDataTable& destination, std::string_view keyColumn, std::string_view nameColumn, bool plainNames,
                       const std::vector<std::string>* filter) const
{
    int keyType = GetColumnType(keyColumn);
    // A negative type means the key column was not found; the key is then handled as text.
    if (keyType < 0) keyType = CDataColumn::TypeString;
    destination.Clear();
    destination.AddColumn(keyColumn, keyType);

    for (int64_t row = 0; row < m_rowCount; ++row)
    {
        int64_t target = -1;
        switch (keyType)
        {
        case CDataColumn::TypeUInt:
            target = destination.FindRowInt(keyColumn, GetInt(row, keyColumn));
            break;
        case CDataColumn::TypeInt64:
            target = destination.FindRowInt64(keyColumn, GetInt64(row, keyColumn));
            break;
        case CDataColumn::TypeDouble:
            target = destination.FindRowDouble(keyColumn, GetDouble(row, keyColumn));
            break;
        default:
            target = destination.FindRowString(keyColumn, GetString(row, keyColumn));
            break;
        }
        if (target < 0)
        {
            target = destination.AddRows(1);
            // The key is stored at once, so later source rows with the same key find this row
            // instead of adding another.
            destination.CopyCell(*this, row, keyColumn, target, keyColumn);
        }

        const std::string name = GetString(row, nameColumn);
        for (int64_t position = 0; position < GetColumnCount(); ++position)
        {
            const std::string& columnName = GetColumnAt(position).GetName();
            // The filter holds source column names, not the names built for the destination; a
            // null filter admits every column.
            if (filter && std::find(filter->begin(), filter->end(), columnName) == filter->end()) continue;
            if (columnName == keyColumn || columnName == nameColumn) continue;
            // With plain names, all value columns of a source row share one destination column, so
            // the last one copied wins.
            const std::string destName = plainNames ? name : name + "." + columnName;
            int64_t destPosition = destination.FindColumnIndex(destName);
            // The source column that first needs a destination column fixes its type; later values
            // are converted to it by CopyCellAt.
            if (destPosition < 0) destPosition = destination.AddColumn(destName, GetColumnTypeAt(position));
            destination.CopyCellAt(*this, row, position, target, destPosition);
        }
    }
}

void CDataTable::PivotQualified(CDataTable& destination, std::string_view keyColumn, std::string_view nameColumn,
                                const std::vector<std::string>* filter) const
{
    Pivot(destination, keyColumn, nameColumn, false, filter);
}
