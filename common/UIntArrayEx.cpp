/*
 * Converts the values from and to ";"-separated text; -1 is held as 4294967295 and written as -1
 * again through the signed cast.
 */
#include "UIntArrayEx.h"

#include "Atoi.h"
#include "ListText.h"

void CUIntArrayEx::SetFromString(std::string_view text)
{
    ForEachListItem(text, ';', [this](std::string_view item) { Add(static_cast<uint32_t>(Atoi(item))); });
}

std::string CUIntArrayEx::GetAsString() const
{
    std::string text;
    for (uint32_t value : *this)
    {
        if (!text.empty()) text += ';';
        text += std::to_string(static_cast<int32_t>(value));
    }
    return text;
}
