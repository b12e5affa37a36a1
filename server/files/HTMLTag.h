#pragma once
// A node of an HTML document: a tag with its attributes and children. Text, comments and tables
// are kinds of their own (HTMLText.h, HTMLComment.h, HTMLTable.h), told apart with dynamic_cast.
#include "HTMLAttributeList.h"

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>

class CHTMLTag;

// The children of a tag, owned. Positions stay valid while other children are added or removed.
class CHTMLTagList : public std::list<std::unique_ptr<CHTMLTag>>
{
};

class CHTMLTag
{
public:
    CHTMLTag() = default;
    explicit CHTMLTag(std::string name) : name(std::move(name)) {}
    virtual ~CHTMLTag() = default;
    CHTMLTag(const CHTMLTag&) = delete;
    CHTMLTag& operator=(const CHTMLTag&) = delete;

    // Appends the HTML text of the tag and its subtree. `followed` says more text comes after the
    // tag: a container left open by its input then writes its end tag, or a reader would take that
    // text (rows a report added, say) as its content and nest it ever deeper.
    virtual void Write(std::string& out, bool followed) const;
    std::string GetText() const;

    // The value of the attribute (name compared ignoring case) without its double quotes; empty
    // when there is no such attribute or it has no "=".
    std::string GetAttribute(std::string_view attribute) const;

    // The first tag, this one first and then each child's subtree, whose "id" equals id (ignoring
    // case); null when there is none.
    CHTMLTag* FindById(std::string_view id);
    // The first descendant named `tag` (ignoring case): each child before its subtree, a subtree
    // before the next child. Only the children without `recursive`.
    CHTMLTag* FindTag(std::string_view tag, bool recursive = true);

    // Called for each child named `tag` (ignoring case) with its parent and position; it may
    // replace that child. With `recursive`, the walk descends into every child for which the
    // callback was not called or answered false.
    using NamedCallback = std::function<bool(CHTMLTag& parent, CHTMLTagList::iterator position)>;
    void ForEachNamed(std::string_view tag, const NamedCallback& callback, bool recursive);
    // Moves position forward to the next child named `tag` and returns that child, or null at the end.
    CHTMLTag* NextChildNamed(CHTMLTagList::iterator& position, std::string_view tag);

    CHTMLTag& AppendChild(std::unique_ptr<CHTMLTag> tag);
    // Puts the new tag in place of the child at position (which is deleted); returns its position.
    CHTMLTagList::iterator ReplaceChild(CHTMLTagList::iterator position, std::unique_ptr<CHTMLTag> tag);
    // A deep copy of the other tag's name, attributes, flags and link; its descendants become plain
    // tags (text nodes lose their text). The own children are replaced.
    void CopyFrom(const CHTMLTag& other);
    // Empties the name and the attributes and deletes the children.
    void Clear();

    std::string name;
    CHTMLAttributeList attributes;
    bool start = true;
    bool end = false;
    bool empty = false;
    bool container = true;
    bool hasLink = false;
    std::string link;
    CHTMLTagList children;
};
