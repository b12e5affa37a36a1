#include "HTMLParser.h"

#include "HTMLTagFactory.h"
#include "StringEx.h"

#include <string>
#include <utility>

namespace {

constexpr std::string_view kNameEnd = " \t\n\f\r";
constexpr std::string_view kNameEndOrClose = " \t\n\f\r>";

class CParser
{
public:
    explicit CParser(std::string_view text) : m_text(text) {}

    // Parses from position into parent; returns the position after the parent's end tag, or the
    // end of the text.
    size_t Content(CHTMLTag& parent, size_t position, int depth);
    bool TooDeep() const { return m_tooDeep; }

private:
    // Reads the tag whose "<" is at position; `next` is where parsing continues.
    std::unique_ptr<CHTMLTag> ReadTag(size_t position, size_t& next) const;
    size_t ClosingBracket(size_t position) const;

    std::string_view m_text;
    bool m_tooDeep = false;
};

size_t CParser::ClosingBracket(size_t position) const
{
    // A quote opens a value only after the name; in the name it is a character like any other, or
    // a name holding one would take its own end tag's ">" as quoted.
    position = m_text.find_first_of(kNameEndOrClose, position);
    if (position == std::string_view::npos || m_text[position] == '>') return position;
    bool quoted = false;
    for (; position < m_text.size(); ++position) {
        if (m_text[position] == '"') quoted = !quoted;
        else if (m_text[position] == '>' && !quoted) return position;
    }
    return std::string_view::npos;
}

std::unique_ptr<CHTMLTag> CParser::ReadTag(size_t position, size_t& next) const
{
    const size_t first = position + 1;
    const size_t closing = ClosingBracket(first);
    if (closing == std::string_view::npos) {
        next = first;
        return CHTMLTagFactory::CreateTag("", "", true, false);
    }
    next = closing + 1;
    std::string_view inside = m_text.substr(first, closing - first);
    const bool endTag = !inside.empty() && inside[0] == '/';
    const bool closed = inside.size() > 1 && inside.back() == '/';
    if (closed) inside.remove_suffix(1);
    const size_t nameEnd = std::min(inside.find_first_of(kNameEnd), inside.size());
    std::string_view name = inside.substr(0, nameEnd);
    if (endTag && !name.empty()) name.remove_prefix(1);
    return CHTMLTagFactory::CreateTag(name, inside.substr(nameEnd), !endTag, endTag || closed);
}

size_t CParser::Content(CHTMLTag& parent, size_t position, int depth)
{
    // Plain strings: a text node keeps its string's room, and most texts are short.
    std::string pending;
    while (position < m_text.size() && !m_tooDeep) {
        const size_t open = m_text.find('<', position);
        pending.append(m_text.substr(position, open - position));
        if (open == std::string_view::npos) {
            position = m_text.size();
            break;
        }
        if (!pending.empty()) parent.AppendChild(CHTMLTagFactory::CreateText(std::exchange(pending, {})));
        std::unique_ptr<CHTMLTag> tag = ReadTag(open, position);
        if (tag->end && EqualNoCase(tag->name, parent.name)) {
            parent.end = true;
            return position;
        }
        CHTMLTag& added = parent.AppendChild(std::move(tag));
        if (added.container && !added.empty) {
            if (depth >= kMaxHTMLDepth) {
                m_tooDeep = true;
                break;
            }
            position = Content(added, position, depth + 1);
        }
    }
    if (!pending.empty()) parent.AppendChild(CHTMLTagFactory::CreateText(std::move(pending)));
    return position;
}

}  // namespace

bool ParseHTML(CHTMLTag& root, std::string_view text)
{
    CParser parser(text);
    const size_t end = parser.Content(root, 0, 0);
    return !parser.TooDeep() && end == text.size();
}
