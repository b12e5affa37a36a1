#pragma once
// Conditions on lists of ids. An OR chain of equalities nests one level per id and fails past
// SQLite's expression depth; an IN list is one expression whatever its length.
#include <cstdint>
#include <string>
#include <string_view>

class CInt64Array;

// "[column] IN (1,2,3)"; the ids written in decimal. An empty list matches nothing.
std::string SqlIdListCondition(std::string_view column, const CInt64Array& ids);
// "([column] >= low AND [column] <= high)".
std::string SqlIdRangeCondition(std::string_view column, int64_t low, int64_t high);
