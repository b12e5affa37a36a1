#pragma once
// Tables the stream tests, the fuzz targets and their seed generator share.
#include "DataTable.h"

#include <string>

inline std::string Stream(const CDataTable& table)
{
    std::string bytes;
    table.ToBuffer(bytes);
    return bytes;
}

// Id (64-bit, key) and Name (text) with the rows (1, "ab") and (2, "").
inline CDataTable IdNameTable()
{
    CDataTable table;
    table.AddColumn("Id", CDataColumn::TypeInt64);
    table.AddColumn("Name", CDataColumn::TypeString);
    table.AddKeyColumn("Id");
    table.AddRows(2);
    table.SetInt64At(0, 0, 1);
    table.SetStringAt(0, 1, "ab");
    table.SetInt64At(1, 0, 2);
    return table;
}

// A table of every kind with a few rows.
inline CDataTable EveryKind()
{
    CDataTable table;
    for (int type : {1, 2, 3, 6, 7}) table.AddColumn("C" + std::to_string(type), type);
    table.AddKeyColumn("C1");
    table.AddRows(3);
    for (int64_t row = 0; row < 3; ++row)
        for (int64_t column = 0; column < 5; ++column) table.SetStringAt(row, column, "7" + std::to_string(row));
    return table;
}
