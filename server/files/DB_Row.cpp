/*
 * Reads, writes and compares the text cells of one row by column index. Indexes outside the row
 * are tolerated, so the result of a failed name lookup can be passed in unchecked: set drops it,
 * get yields an empty text and matches refuses the row.
 */
#include "DB_Row.h"

#include <algorithm>
#include <strings.h>

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

void CDB_Row::fill(const CDB_List& values)
{
    const size_t n = std::min(values.size(), m_entries.size());
    for (size_t i = 0; i < n; ++i) m_entries[i].text = values[i];
}

void CDB_Row::set(int column, const std::string& text)
{
    if (column >= 0 && size_t(column) < m_entries.size()) m_entries[size_t(column)].text = text;
}

const std::string& CDB_Row::get(int column) const
{
    static const std::string empty;
    return column >= 0 && size_t(column) < m_entries.size() ? m_entries[size_t(column)].text : empty;
}

bool CDB_Row::matches(const std::vector<int>& columns, const CDB_List& values) const
{
    // The shorter list sets the number of conditions; with either list empty, every row matches.
    for (size_t i = 0; i < columns.size() && i < values.size(); ++i) {
        if (columns[i] < 0 || size_t(columns[i]) >= m_entries.size()) return false;
        const std::string& cell = m_entries[size_t(columns[i])].text;
        const std::string& value = values[i];
        // "!abc" rejects the cells abc and ABC; a lone "!" rejects empty cells.
        if (!value.empty() && value[0] == '!') {
            if (EqualsNoCase(cell, value.substr(1))) return false;
        } else if (!EqualsNoCase(cell, value)) {
            return false;
        }
    }
    return true;
}

void CDB_Row::update(const std::vector<int>& columns, const CDB_List& values)
{
    for (size_t i = 0; i < columns.size() && i < values.size(); ++i) set(columns[i], values[i]);
}
