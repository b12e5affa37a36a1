/*
 * Supplies the character-level helpers behind the string classes: bounded prefix comparison,
 * trimming, case folding, property substitution and URL escaping. Both CompareLeft forms share one
 * routine that differs only in folding case. Characters pass through unsigned char before tolower,
 * which is undefined for negative values other than EOF.
 */
#include "StringEx.h"

#include "PropertyList.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace
{
// Returns the difference of the first unequal characters: "abcdef" against "abc" with length -1
// compares three characters and gives 0, while "ab" against "abc" meets 0 against 'c' and is
// negative.
int CompareLeftWith(const std::string& self, std::string_view text, int length, bool ignoreCase)
{
    const size_t n = length < 0 ? text.size() : static_cast<size_t>(length);
    for (size_t i = 0; i < n; ++i) {
        // Both sides read as zero-terminated texts.
        int a = i < self.size() ? static_cast<unsigned char>(self[i]) : 0;
        int b = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
        if (ignoreCase) {
            a = std::tolower(a);
            b = std::tolower(b);
        }
        if (a != b) return a - b;
        // Both texts end here, so a length beyond them stops early.
        if (a == 0) return 0;
    }
    return 0;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string LowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string_view TrimSpace(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

void CStringEx::TrimChar(char c, size_t count)
{
    size_t front = 0;
    while (front < count && front < size() && (*this)[front] == c) ++front;
    erase(0, front);
    // Trailing characters are counted after the front is erased, so none is counted twice; with
    // back at 0 the erase starts at size() and removes nothing.
    size_t back = 0;
    while (back < count && back < size() && (*this)[size() - 1 - back] == c) ++back;
    erase(size() - back);
}

int CStringEx::CompareLeft(std::string_view text, int length) const
{
    return CompareLeftWith(*this, text, length, false);
}

int CStringEx::CompareLeftNoCase(std::string_view text, int length) const
{
    return CompareLeftWith(*this, text, length, true);
}

bool CStringEx::IsSpaceAt(size_t index) const
{
    if (index >= size()) return false;
    const char c = (*this)[index];
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

void CStringEx::ReplaceProperties(const CPropertyList& properties)
{
    for (size_t i = 0; i < properties.size(); ++i) {
        std::string token = "%";
        token.append(properties.GetName(i)).append("%");
        const std::string value = properties.GetValue(i);
        // The search resumes behind the inserted value, so a value holding its own token is not
        // expanded again. Tokens of later items inside that value are still replaced, which makes
        // the item order matter.
        for (size_t at = find(token); at != npos; at = find(token, at + value.size())) replace(at, token.size(), value);
    }
}

CStringEx CStringEx::UrlEscape() const
{
    static constexpr std::string_view escaped = "$&+,/:;=?@ '\"<>#%{}|\\^~[]`";
    CStringEx out;
    out.reserve(size());
    for (char c : *this) {
        if (escaped.find(c) == std::string_view::npos) {
            out += c;
            continue;
        }
        char hex[4];
        // The listed characters all have codes of at least 0x20, so the result is a percent sign
        // and two lower-case hex digits, which with the terminator fill hex exactly: "a/b" becomes
        // "a%2fb".
        std::snprintf(hex, sizeof hex, "%%%2x", static_cast<unsigned char>(c));
        out += hex;
    }
    return out;
}
