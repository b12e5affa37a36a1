#pragma once
// One bad row must not cost its table: a row whose key repeats an earlier row's would fail the
// table's whole save, so it is left out and named in the log.
#include "AssocArray.h"

#include <cstdint>
#include <string>
#include <vector>

// The rows to convert, in table order; key turns the key column's text into the new key.
std::vector<int> UniqueKeyRows(const AssocArray& table, const std::string& tableName, const std::string& keyColumn,
                               int64_t (*key)(const std::string& text));
