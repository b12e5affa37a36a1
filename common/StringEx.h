#pragma once
// 8-bit text with the helpers the whole system uses: prefix comparison, trimming of one character,
// whitespace test, %name% substitution from a property list and URL escaping.
#include <string>
#include <string_view>

class CPropertyList;

class CStringEx : public std::string
{
public:
    using std::string::string;
    CStringEx() = default;
    CStringEx(const std::string& text) : std::string(text) {}
    CStringEx(std::string&& text) : std::string(std::move(text)) {}

    const char* GetString() const { return c_str(); }

    // Removes up to count leading, then up to count trailing characters equal to c.
    void TrimChar(char c, size_t count);
    // strncmp / _strnicmp of this text against text over length characters (-1: text's length),
    // so 0 means this text begins with text.
    int CompareLeft(std::string_view text, int length = -1) const;
    int CompareLeftNoCase(std::string_view text, int length = -1) const;
    // Blank, tab, newline, carriage return or form feed (not vertical tab); false past the end.
    bool IsSpaceAt(size_t index) const;
    // Replaces every "%name%" of each item in turn by the item's value (case-sensitive).
    void ReplaceProperties(const CPropertyList& properties);
    CStringEx UrlEscape() const;
};

// Case-insensitive comparison in the C locale, as _stricmp.
bool EqualNoCase(std::string_view a, std::string_view b);
// The text in lower case, by the same rule: the key under which case-insensitive names are kept.
std::string LowerCase(std::string_view text);
// The text without leading and trailing whitespace (" \t\n\v\f\r").
std::string_view TrimSpace(std::string_view text);
