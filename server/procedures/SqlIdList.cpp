/*
 * Builds SQL conditions as plain text, with the column name quoted and the ids written as
 * integers, without bound variables.
 */
#include "SqlIdList.h"

#include "ConstructSql.h"
#include "Int64Array.h"

std::string SqlIdListCondition(std::string_view column, const CInt64Array& ids)
{
    std::string condition = CConstructSql::QuoteName(column) + " IN (";
    for (int64_t i = 0; i < ids.GetCount(); ++i)
    {
        if (i > 0) condition += ',';
        condition += std::to_string(ids[i]);
    }
    return condition + ")";
}

// Both bounds are included, so 3 and 5 match 3, 4 and 5.
std::string SqlIdRangeCondition(std::string_view column, int64_t low, int64_t high)
{
    const std::string name = CConstructSql::QuoteName(column);
    return "(" + name + " >= " + std::to_string(low) + " AND " + name + " <= " + std::to_string(high) + ")";
}
