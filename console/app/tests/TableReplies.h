#pragma once
// Scripted answers of SqlQuery: a table of rows, and the "PRAGMA table_info" of a table.
#include "DataTable.h"
#include "TransportCall.h"

#include <string>
#include <tuple>
#include <vector>

inline std::string RowsReply(const CDataTable& table)
{
    std::string bytes;
    table.ToBuffer(bytes);
    return "0 retcode=0 results=" + QuoteText(bytes);
}

// (name, type, pk) per column.
inline std::string SchemaReply(const std::vector<std::tuple<std::string, std::string, int>>& columns)
{
    CDataTable info;
    for (const char* column : {"name", "type", "dflt_value"}) info.AddColumn(column, 1);
    info.AddColumn("pk", 3);
    for (const auto& [name, type, pk] : columns) {
        const int64_t row = info.AddRows(1);
        info.SetString(row, "name", name);
        info.SetString(row, "type", type);
        info.SetInt64(row, "pk", pk);
    }
    return RowsReply(info);
}
