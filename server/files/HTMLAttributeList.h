#pragma once
// The attributes of an HTML tag, each item as written ("name=value", quotes kept). Items are
// separated by blanks, except that a quoted value may hold blanks and a bare word followed by a
// name=value pair forms one item with it.
#include "PropertyList.h"

#include <string_view>

class CHTMLAttributeList : public CPropertyList
{
public:
    CHTMLAttributeList() { SetSeparator(' '); }

    // Appends the items of an attribute text. Empty items are kept, so a blank before ">" survives
    // a round trip.
    void ParseAttributes(std::string_view text);
};
