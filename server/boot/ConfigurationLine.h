#pragma once
// The line forms of the configuration texts terminals read. Values go in as they stand: never
// escaped, trimmed or re-quoted, since that is what terminals parse.
#include "Int64Array.h"

#include <string>
#include <string_view>

// KEY='value'
std::string QuotedLine(std::string_view key, std::string_view value);
// KEY="value"
std::string DoubleQuotedLine(std::string_view key, std::string_view value);
// KEY=value
std::string BareLine(std::string_view key, std::string_view value);
// The ids in decimal joined by ';'.
std::string JoinIds(const CInt64Array& ids);
