/*
 * Keeps a keyed copy of a table current: a load sets the unmodified baseline and the key, after
 * which merges find rows by that key and overwrite or append them.
 */
#include "DataTableCache.h"

void CDataTableCache::Load(const CDataTable& table)
{
    Copy(table);
    AcceptChanges();
    // Without key columns the key name set earlier stays in force.
    if (GetKeyColumnCount() > 0) SetKeyColumn(GetKeyColumnName(0));
}

void CDataTableCache::RemoveKey(int64_t id)
{
    const std::string key = GetKeyColumnName(0);
    if (GetColumnType(key) != CDataColumn::TypeInt64) return;
    int64_t row = FindRowInt64(key, id);
    if (row >= 0) RemoveRows(row, 1);
}

void CDataTableCache::Merge(const CDataTable& source, CTableRowArray* touched)
{
    const int keyType = GetColumnType(m_keyColumn);
    for (int64_t sourceRow = 0; sourceRow < source.GetRowCount(); ++sourceRow)
    {
        int64_t row = -1;
        switch (keyType)
        {
        case CDataColumn::TypeUInt:
            row = FindRowInt(m_keyColumn, source.GetInt(sourceRow, m_keyColumn));
            break;
        case CDataColumn::TypeInt64:
            row = FindRowInt64(m_keyColumn, source.GetInt64(sourceRow, m_keyColumn));
            break;
        case CDataColumn::TypeDouble:
            row = FindRowDouble(m_keyColumn, source.GetDouble(sourceRow, m_keyColumn));
            break;
        default:
            row = FindRowString(m_keyColumn, source.GetString(sourceRow, m_keyColumn));
            break;
        }
        // The new row gets its key from the copy below, so a later source row with the same key
        // can find it.
        if (row < 0) row = AddRows(1);
        CopyRows(source, sourceRow, row, 1);
        if (touched) touched->Add(static_cast<uint64_t>(row));
    }
}
