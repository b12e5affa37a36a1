#pragma once
// A table as lines for comparisons: the column names, then each row, cells joined by "|".
#include "DataTable.h"

#include <string>
#include <vector>

using Lines = std::vector<std::string>;

inline Lines Dump(const CDataTable& table)
{
    Lines lines;
    std::string names;
    for (int64_t c = 0; c < table.GetColumnCount(); ++c) names += (c ? "|" : "") + table.GetColumnName(c);
    lines.push_back(names);
    for (int64_t r = 0; r < table.GetRowCount(); ++r)
    {
        std::string row;
        for (int64_t c = 0; c < table.GetColumnCount(); ++c) row += (c ? "|" : "") + table.GetStringAt(r, c);
        lines.push_back(row);
    }
    return lines;
}
