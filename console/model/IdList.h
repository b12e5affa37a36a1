#pragma once
// Id lists as attributes and columns hold them (";"-separated decimal ids), and as SQL conditions.
#include "TableIdArray.h"

#include <string>
#include <string_view>

// The ids of the text, trimmed, each once; a part that is not a whole number is skipped.
CTableIdArray ParseIdList(std::string_view text);
// "[column] IN (1,2,3)": one term for any number of ids (the server refuses OR chains past
// 1,000 terms). The list must not be empty.
std::string SqlIdInList(std::string_view column, const CInt64Array& ids);
