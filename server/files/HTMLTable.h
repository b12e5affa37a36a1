#pragma once
// A "table" tag with the row operations the report filler uses.
#include "HTMLTag.h"

class CHTMLTable : public CHTMLTag
{
public:
    CHTMLTable() : CHTMLTag("table") {}

    // The i-th "tr" child (from 0), or null.
    CHTMLTag* GetRow(size_t index);
    // The "td" and "th" children of row 0; std::invalid_argument when the table has no row.
    size_t GetColumnCount();
    // A new closed "tr" with `cells` closed "td" after position; returns it.
    CHTMLTag& InsertRow(CHTMLTagList::iterator position, size_t cells);
    // The same after the last child; null (and nothing added) when the table has no children.
    CHTMLTag* AppendRow(size_t cells);
};
