/*
 * Writes row numbers as signed text and reads them back, so the largest uint64_t is written as -1
 * and returns as the same entry.
 */
#include "TableRowArray.h"

#include "Atoi.h"
#include "ListText.h"

std::string CTableRowArray::ToString() const
{
    std::string text;
    for (int64_t i = 0; i < GetSize(); ++i)
    {
        if (i) text += ';';
        text += std::to_string(static_cast<int64_t>(GetAt(i)));
    }
    return text;
}

void CTableRowArray::FromString(std::string_view text)
{
    ForEachListItem(text, ';', [this](std::string_view item) {
        Add(static_cast<uint64_t>(static_cast<int64_t>(Atoi(item))));
    });
}
