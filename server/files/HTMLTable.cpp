/*
 * Finds, counts and adds rows among the table's direct children; a "tr" nested deeper is not seen.
 * New rows are built from closed tags, so they write their end tags wherever they stand.
 */
#include "HTMLTable.h"

#include "HTMLTagFactory.h"
#include "StringEx.h"

#include <stdexcept>

namespace {

std::unique_ptr<CHTMLTag> NewRow(size_t cells)
{
    auto row = CHTMLTagFactory::CreateClosedTag("tr", "");
    for (size_t i = 0; i < cells; ++i) row->AppendChild(CHTMLTagFactory::CreateClosedTag("td", ""));
    return row;
}

}  // namespace

CHTMLTag* CHTMLTable::GetRow(size_t index)
{
    auto position = children.begin();
    for (CHTMLTag* row = NextChildNamed(position, "tr"); row; row = NextChildNamed(position, "tr"))
        if (index-- == 0) return row;
    return nullptr;
}

size_t CHTMLTable::GetColumnCount()
{
    CHTMLTag* row = GetRow(0);
    if (!row) throw std::invalid_argument("table without rows");
    size_t count = 0;
    for (const auto& cell : row->children)
        if (EqualNoCase(cell->name, "td") || EqualNoCase(cell->name, "th")) ++count;
    return count;
}

CHTMLTag& CHTMLTable::InsertRow(CHTMLTagList::iterator position, size_t cells)
{
    // The row goes behind position, which therefore must not be the end of the list.
    return **children.insert(std::next(position), NewRow(cells));
}

CHTMLTag* CHTMLTable::AppendRow(size_t cells)
{
    // An empty list has no last element for std::prev to step to.
    if (children.empty()) return nullptr;
    return &InsertRow(std::prev(children.end()), cells);
}
