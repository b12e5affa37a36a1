/*
 * Turns one separated text into a list of items and joins such a list back into text. Splitting
 * and SetFromVariant pass each item through Add, where the duplicate policy is applied through the
 * exact, case-sensitive Find. Construction from a vector and the assignments fill the list
 * directly, so a list that refuses duplicates can still hold some until RemoveDuplicates runs.
 */
#include "StringArrayEx.h"

#include "StringEx.h"

#include <unordered_set>

CStringArrayEx::CStringArrayEx(const std::vector<std::string>& items, char separator)
    : std::vector<std::string>(items), m_separator(separator)
{
}

CStringArrayEx::CStringArrayEx(std::string_view text, char separator) : m_separator(separator)
{
    Split(text);
}

CStringArrayEx& CStringArrayEx::operator=(const CStringArrayEx& other)
{
    std::vector<std::string>::operator=(other);
    m_separator = other.m_separator;
    return *this;
}

CStringArrayEx& CStringArrayEx::operator=(CStringArrayEx&& other)
{
    std::vector<std::string>::operator=(std::move(other));
    m_separator = other.m_separator;
    return *this;
}

CStringArrayEx& CStringArrayEx::operator=(const std::vector<std::string>& items)
{
    std::vector<std::string>::operator=(items);
    return *this;
}

std::string CStringArrayEx::Join() const
{
    std::string out;
    for (size_t i = 0; i < size(); ++i) {
        if (i > 0) out += m_separator;
        out += (*this)[i];
    }
    return out;
}

int CStringArrayEx::Add(std::string_view text)
{
    if (!m_allowDuplicates) {
        const int existing = Find(text);
        if (existing >= 0) return existing;
    }
    emplace_back(text);
    return static_cast<int>(size() - 1);
}

int CStringArrayEx::Find(std::string_view text) const
{
    for (size_t i = 0; i < size(); ++i)
        if ((*this)[i] == text) return static_cast<int>(i);
    return -1;
}

int CStringArrayEx::FindNoCase(std::string_view text) const
{
    for (size_t i = 0; i < size(); ++i)
        if (EqualNoCase((*this)[i], text)) return static_cast<int>(i);
    return -1;
}

void CStringArrayEx::Remove(std::string_view text)
{
    const int at = Find(text);
    if (at >= 0) erase(begin() + at);
}

void CStringArrayEx::RemoveDuplicates()
{
    std::unordered_set<std::string> seen;
    std::vector<std::string> kept;
    // The set takes its own copy before the item is moved out, so first occurrences survive in
    // their old order.
    for (auto& item : *this)
        if (seen.insert(item).second) kept.push_back(std::move(item));
    std::vector<std::string>::operator=(std::move(kept));
}

void CStringArrayEx::SplitString(std::string_view text, bool quoted)
{
    // The loop ends once the text is used up, so a final separator adds no empty item: "a;;b;"
    // gives "a", "" and "b" while duplicates are allowed.
    while (!text.empty()) {
        size_t end = std::string_view::npos;
        char quote = 0;
        const size_t first = text.find_first_not_of(" \t\n\r\f");
        if (quoted && first != std::string_view::npos && (text[first] == '\'' || text[first] == '"')) {
            quote = text[first];
            const size_t closing = text.find(quote, first + 1);
            // The separator search starts behind the closing quote, so 'a;b';c gives a;b and c.
            // Without a closing quote, end stays npos and the rest of the text becomes the last
            // item.
            if (closing != std::string_view::npos) end = text.find(m_separator, closing + 1);
        } else {
            end = text.find(m_separator);
        }
        CStringEx item(TrimSpace(text.substr(0, end)));
        if (quote) item.TrimChar(quote, 1);
        if (m_allowDuplicates || !item.empty()) Add(item);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

void CStringArrayEx::SetFromVariant(const std::vector<std::string>& items)
{
    // The argument may be this very list, which clear() would empty before it is read.
    const std::vector<std::string> source = items;
    clear();
    for (const auto& item : source) Add(item);
}
