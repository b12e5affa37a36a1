#pragma once
// The rows of an old table by the text of one column, compared without regard to case as the old
// tables compare: "the rows whose X equals v" in one look-up instead of a scan per row.
#include "AssocArray.h"

#include <string>
#include <unordered_map>
#include <vector>

class COldRowIndex
{
public:
    COldRowIndex(const AssocArray& table, const std::string& column);
    // In table order; none for an unknown text.
    const std::vector<int>& Rows(const std::string& text) const;
    // The first such row, or -1.
    int First(const std::string& text) const;

private:
    std::unordered_map<std::string, std::vector<int>> m_rows;
};
