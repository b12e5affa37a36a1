#pragma once
// Text between tags, written as it stands. Text taken from data is escaped before it gets here
// (HTMLEscape.h).
#include "HTMLTag.h"

class CHTMLText : public CHTMLTag
{
public:
    explicit CHTMLText(std::string text) : text(std::move(text)) { container = false; }
    void Write(std::string& out, bool) const override { out += text; }

    std::string text;
};
