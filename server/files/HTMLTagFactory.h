#pragma once
// Makes the right kind of node for a tag name (names compared ignoring case): tables, comments,
// empty tags such as "br" and "img", tags that name a linked file, and plain containers.
#include "HTMLTag.h"

#include <memory>
#include <string_view>

class CHTMLTagFactory
{
public:
    // `start` and `end` as read: a start tag (1, 0), a start tag closed by "/>" (1, 1) or an end
    // tag (0, 1).
    static std::unique_ptr<CHTMLTag> CreateTag(std::string_view name, std::string_view attributeText, bool start,
                                               bool end);
    static std::unique_ptr<CHTMLTag> CreateText(std::string text);
    // As if its start tag had been read, writing its end tag too.
    static std::unique_ptr<CHTMLTag> CreateClosedTag(std::string_view name, std::string_view attributeText);
};
