#pragma once
// The value of an effective-attribute table (columns Attribute and GroupValue); "" without the row.
#include "DataTable.h"

#include <string>

inline std::string GroupValue(const CDataTable& properties, const char* attribute)
{
    const int64_t row = properties.FindRowString("Attribute", attribute);
    return row >= 0 ? properties.GetString(row, "GroupValue") : std::string();
}
