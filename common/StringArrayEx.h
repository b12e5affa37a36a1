#pragma once
// A list of texts with a separator character (';' by default): joining, plain and quote-aware
// splitting, and duplicate control. The console/server form of a string list is the plain vector.
#include <string>
#include <string_view>
#include <vector>

class CStringArrayEx : public std::vector<std::string>
{
public:
    CStringArrayEx() = default;
    CStringArrayEx(const std::vector<std::string>& items, char separator);
    // Plain split of text at separator.
    CStringArrayEx(std::string_view text, char separator);
    CStringArrayEx(const CStringArrayEx&) = default;
    CStringArrayEx(CStringArrayEx&&) = default;
    // Takes the other list's separator and items; this list keeps its duplicate policy.
    CStringArrayEx& operator=(const CStringArrayEx& other);
    CStringArrayEx& operator=(CStringArrayEx&& other);
    CStringArrayEx& operator=(const std::vector<std::string>& items);
    virtual ~CStringArrayEx() = default;

    char GetSeparator() const { return m_separator; }
    void SetSeparator(char separator) { m_separator = separator; }
    bool AllowsDuplicates() const { return m_allowDuplicates; }
    // With duplicates refused, Add skips a text already present and splitting drops empty items.
    void SetAllowDuplicates(bool allow) { m_allowDuplicates = allow; }

    std::string Join() const;
    // Index of the new item, or of the equal item already present when duplicates are refused.
    int Add(std::string_view text);
    int Find(std::string_view text) const;
    int FindNoCase(std::string_view text) const;
    void Remove(std::string_view text);
    void RemoveDuplicates();

    void Split(std::string_view text) { SplitString(text, false); }
    // An item that begins with ' or " runs to the first separator after the matching quote,
    // and loses the quotes.
    void SplitQuoted(std::string_view text) { SplitString(text, true); }
    // Appends the items of text, each trimmed of whitespace.
    void SplitString(std::string_view text, bool quoted);

    std::vector<std::string> GetAsVariant() const { return *this; }
    // Empties the list, then adds every element in order through Add.
    void SetFromVariant(const std::vector<std::string>& items);

private:
    char m_separator = ';';
    bool m_allowDuplicates = true;
};
