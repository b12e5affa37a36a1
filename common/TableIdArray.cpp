/*
 * Converts the id list to and from text, using the list's own separator in both directions.
 */
#include "TableIdArray.h"

#include "Atoi.h"
#include "ListText.h"

std::string CTableIdArray::ToString() const
{
    std::string text;
    text.reserve(128);
    for (int64_t i = 0; i < GetSize(); ++i)
    {
        if (i) text += m_separator;
        text += std::to_string(GetAt(i));
    }
    return text;
}

void CTableIdArray::AddFromString(std::string_view text)
{
    ForEachListItem(text, m_separator, [this](std::string_view item) {
        int64_t id = Atoi64(item);
        // Find also sees ids added earlier in this call, so "5;5" adds 5 once.
        if (Find(id) < 0) Add(id);
    });
}

void CTableIdArray::Copy(const CTableIdArray& other)
{
    CInt64Array::Copy(other);
    m_separator = other.m_separator;
}
