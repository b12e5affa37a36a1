/*
 * Implements the tree that a document is held in: writing it out, searching it, and changing it
 * while it is being walked. A tag owns its children, so replacing or clearing them deletes whole
 * subtrees and leaves pointers into them dangling. A tag without a name writes only its children.
 */
#include "HTMLTag.h"

#include "StringBuilder.h"
#include "StringEx.h"

void CHTMLTag::Write(std::string& out, bool followed) const
{
    const bool open = start && container && !empty;
    const bool endTag = !name.empty() && (end || (open && followed));
    if (!name.empty() && start) {
        out += '<';
        out += name;
        if (!attributes.empty()) {
            out += ' ';
            out += attributes.Join();
        }
        out += empty ? "/>" : ">";
    }
    for (auto child = children.begin(); child != children.end(); ++child)
        (*child)->Write(out, endTag || followed || std::next(child) != children.end());
    if (endTag) {
        out += "</";
        out += name;
        out += '>';
    }
}

std::string CHTMLTag::GetText() const
{
    CStringBuilder text(10240);
    Write(text, false);
    return text;
}

std::string CHTMLTag::GetAttribute(std::string_view attribute) const
{
    const int index = attributes.FindProperty(attribute);
    if (index < 0) return {};
    std::string value = attributes.GetValue(size_t(index));
    // Strips the double quotes at both ends; those inside the value stay.
    const size_t first = value.find_first_not_of('"');
    if (first == std::string::npos) return {};
    return value.substr(first, value.find_last_not_of('"') - first + 1);
}

CHTMLTag* CHTMLTag::FindById(std::string_view id)
{
    if (EqualNoCase(GetAttribute("id"), id)) return this;
    for (auto& child : children)
        if (CHTMLTag* found = child->FindById(id)) return found;
    return nullptr;
}

CHTMLTag* CHTMLTag::FindTag(std::string_view tag, bool recursive)
{
    for (auto& child : children) {
        if (EqualNoCase(child->name, tag)) return child.get();
        if (!recursive) continue;
        if (CHTMLTag* found = child->FindTag(tag, true)) return found;
    }
    return nullptr;
}

void CHTMLTag::ForEachNamed(std::string_view tag, const NamedCallback& callback, bool recursive)
{
    for (auto position = children.begin(); position != children.end();) {
        // Taken before the callback, which may delete the child at position. A replacement is not
        // visited, and the callback must leave the next sibling in place.
        const auto next = std::next(position);
        const bool handled = EqualNoCase((*position)->name, tag) && callback(*this, position);
        if (!handled && recursive) (*position)->ForEachNamed(tag, callback, true);
        position = next;
    }
}

CHTMLTag* CHTMLTag::NextChildNamed(CHTMLTagList::iterator& position, std::string_view tag)
{
    for (; position != children.end(); ++position)
        if (EqualNoCase((*position)->name, tag)) return (position++)->get();
    return nullptr;
}

CHTMLTag& CHTMLTag::AppendChild(std::unique_ptr<CHTMLTag> tag)
{
    children.push_back(std::move(tag));
    return *children.back();
}

CHTMLTagList::iterator CHTMLTag::ReplaceChild(CHTMLTagList::iterator position, std::unique_ptr<CHTMLTag> tag)
{
    // The new tag goes in behind the old one before that is erased, as position is needed to find
    // the place.
    const auto inserted = children.insert(std::next(position), std::move(tag));
    children.erase(position);
    return inserted;
}

void CHTMLTag::CopyFrom(const CHTMLTag& other)
{
    // Copying onto itself would delete the children before they are read. For the same reason the
    // source must not lie inside this tag's own subtree.
    if (&other == this) return;
    name = other.name;
    attributes = other.attributes;
    start = other.start;
    end = other.end;
    empty = other.empty;
    container = other.container;
    hasLink = other.hasLink;
    link = other.link;
    children.clear();
    for (const auto& child : other.children) {
        auto copy = std::make_unique<CHTMLTag>();
        copy->CopyFrom(*child);
        children.push_back(std::move(copy));
    }
}

void CHTMLTag::Clear()
{
    name.clear();
    attributes.clear();
    children.clear();
}
