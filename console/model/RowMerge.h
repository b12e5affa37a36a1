#pragma once
// Carries one copy's edits of rows into the table it was copied from.
#include "DataTable.h"

#include <functional>
#include <string>

// The row of the target that a source row stands for, or -1.
using RowMatcher = std::function<int64_t(const CDataTable& source, int64_t sourceRow)>;

// Removes the target's rows whose key the source recorded as removed, copies the source's
// changed rows over their matches (a row added in the target stays added) and appends its
// added rows.
void MergeRowChanges(CDataTable& target, const CDataTable& source, const std::string& keyColumn,
                     const RowMatcher& match);
