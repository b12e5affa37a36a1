/*
 * Groups the row numbers by folded column text once, in the constructor; look-ups fold their text
 * the same way and use that map alone, so later changes to the table are not seen.
 */
#include "OldRowIndex.h"

#include <cctype>

namespace {

std::string Folded(const std::string& text)
{
    std::string folded = text;
    for (char& c : folded) c = char(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

}  // namespace

COldRowIndex::COldRowIndex(const AssocArray& table, const std::string& column)
{
    for (int row = 0; row < table.GetRowCount(); ++row) m_rows[Folded(table.GetValue(column, row))].push_back(row);
}

const std::vector<int>& COldRowIndex::Rows(const std::string& text) const
{
    // The result is a reference, so an unknown text needs an empty list that outlives the call.
    static const std::vector<int> none;
    const auto it = m_rows.find(Folded(text));
    return it == m_rows.end() ? none : it->second;
}

int COldRowIndex::First(const std::string& text) const
{
    const std::vector<int>& rows = Rows(text);
    return rows.empty() ? -1 : rows.front();
}
