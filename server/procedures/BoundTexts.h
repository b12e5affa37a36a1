#pragma once
// Texts that a statement list binds in the order of its placeholders, so that no outside text is
// ever part of the SQL.
#include "SqlVariableArray.h"

#include <string>

class CBoundTexts
{
public:
    // Keeps the text and answers the placeholder to write in its place.
    std::string Add(const std::string& text)
    {
        m_values.emplace_back();
        m_values.back().SetString("", text);
        return "?";
    }
    const CSqlVariableArray& Get() const { return m_values; }

private:
    CSqlVariableArray m_values;
};
