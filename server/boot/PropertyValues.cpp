/*
 * Reads attributes from a property table by scanning its rows, with the other functions building
 * on FindPropertyRow.
 */
#include "PropertyValues.h"

#include "Atoi.h"
#include "DataTable.h"

int64_t FindPropertyRow(const CDataTable& properties, const std::string& attribute)
{
    // With duplicate attributes the first row wins.
    for (int64_t row = 0; row < properties.GetRowCount(); ++row)
        if (properties.GetString(row, "Attribute") == attribute) return row;
    return -1;
}

std::string PropertyValue(const CDataTable& properties, const std::string& attribute)
{
    const int64_t row = FindPropertyRow(properties, attribute);
    return row < 0 ? std::string() : properties.GetString(row, "GroupValue");
}

bool PropertyIsYes(const CDataTable& properties, const std::string& attribute)
{
    return PropertyValue(properties, attribute) == "YES";
}

int64_t PropertyInt(const CDataTable& properties, const std::string& attribute)
{
    return Atoi64(PropertyValue(properties, attribute));
}

int64_t PropertyOwner(const CDataTable& properties, const std::string& attribute, int64_t ownId)
{
    const int64_t row = FindPropertyRow(properties, attribute);
    // A ValueFromGroup of 0 means that no group supplied the value. With ownId 5, a row holding 12
    // gives 12, while a row holding 0 gives 5.
    const int64_t group = row < 0 ? 0 : properties.GetInt64(row, "ValueFromGroup");
    return group != 0 ? group : ownId;
}
