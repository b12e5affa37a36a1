#pragma once
// "<!-- ... -->": its words are its attributes; a server-side "#include" names a linked file.
#include "HTMLTag.h"

class CHTMLComment : public CHTMLTag
{
public:
    CHTMLComment();
    void Write(std::string& out, bool followed) const override;
};
