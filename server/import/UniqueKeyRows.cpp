/*
 * Walks the table once and keeps the first row of each key, logging the others. Rows are compared
 * by key, so "3" and "3x" clash when the key is the leading number.
 */
#include "UniqueKeyRows.h"

#include "LogFile.h"

#include <unordered_set>

std::vector<int> UniqueKeyRows(const AssocArray& table, const std::string& tableName, const std::string& keyColumn,
                               int64_t (*key)(const std::string& text))
{
    std::vector<int> rows;
    std::unordered_set<int64_t> seen;
    for (int row = 0; row < table.GetRowCount(); ++row) {
        const std::string text = table.GetValue(keyColumn, row);
        // insert reports whether the key was new, so check and entry are one step.
        if (seen.insert(key(text)).second) {
            rows.push_back(row);
            continue;
        }
        // Rows are numbered from 1 in the log.
        GetLogFile().LogAlways("Old configuration: %s row %d skipped, its %s '%s' gives the key %lld of an "
                               "earlier row\n",
                               tableName.c_str(), row + 1, keyColumn.c_str(), text.c_str(),
                               static_cast<long long>(key(text)));
    }
    return rows;
}
