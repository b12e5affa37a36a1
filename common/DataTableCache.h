#pragma once
// A table that mirrors a database table in memory and is brought up to date row by row from
// change notifications: load it whole once, then remove deleted ids and merge changed rows.
#include "DataTable.h"
#include "TableRowArray.h"

#include <cstdint>
#include <string>
#include <string_view>

class CDataTableCache : public CDataTable
{
public:
    CDataTableCache() : CDataTable(0) {}

    // Copies the table, accepts its changes and takes its first key column as the cache's key.
    void Load(const CDataTable& table);
    void SetKeyColumn(std::string_view name) { m_keyColumn = name; }
    const std::string& GetKeyColumn() const { return m_keyColumn; }

    // Removes the first row whose 64-bit key (the first key column) holds the id; a key column
    // of another type removes nothing. A cache without key columns raises std::invalid_argument.
    void RemoveKey(int64_t id);
    // Copies each source row into the cache row with the same key, adding a row when none has
    // it; the position of every row merged into is appended to touched (once per source row).
    // Changed cells are marked modified, so the caller sees which values changed.
    void Merge(const CDataTable& source, CTableRowArray* touched = nullptr);

private:
    std::string m_keyColumn;
};
