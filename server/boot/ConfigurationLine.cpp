#include "ConfigurationLine.h"

namespace {

std::string Line(std::string_view key, std::string_view value, std::string_view quote)
{
    std::string line(key);
    line += '=';
    line += quote;
    line += value;
    line += quote;
    return line;
}

}  // namespace

std::string QuotedLine(std::string_view key, std::string_view value)
{
    return Line(key, value, "'");
}

std::string DoubleQuotedLine(std::string_view key, std::string_view value)
{
    return Line(key, value, "\"");
}

std::string BareLine(std::string_view key, std::string_view value)
{
    return Line(key, value, "");
}

std::string JoinIds(const CInt64Array& ids)
{
    std::string text;
    for (int64_t index = 0; index < ids.GetSize(); ++index)
    {
        if (index > 0) text += ';';
        text += std::to_string(ids.GetAt(index));
    }
    return text;
}
