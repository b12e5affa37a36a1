#include "SingleStatement.h"

#include <cctype>

namespace {

// The position after the quoted part or comment that starts at i, or i when none starts there.
size_t SkipQuotedOrComment(std::string_view sql, size_t i)
{
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[')
    {
        const char close = c == '[' ? ']' : c;
        const size_t end = sql.find(close, i + 1);
        return end == std::string_view::npos ? sql.size() : end + 1;
    }
    if (sql.substr(i, 2) == "--")
    {
        const size_t end = sql.find('\n', i);
        return end == std::string_view::npos ? sql.size() : end + 1;
    }
    if (sql.substr(i, 2) == "/*")
    {
        const size_t end = sql.find("*/", i + 2);
        return end == std::string_view::npos ? sql.size() : end + 2;
    }
    return i;
}

}  // namespace

bool IsSingleStatement(std::string_view sql)
{
    bool seenText = false;
    bool ended = false;
    size_t i = 0;
    while (i < sql.size())
    {
        const size_t skipped = SkipQuotedOrComment(sql, i);
        const bool isComment = skipped != i && (sql[i] == '-' || sql[i] == '/');
        if (skipped != i)
        {
            if (!isComment)
            {
                if (ended) return false;
                seenText = true;
            }
            i = skipped;
            continue;
        }
        const char c = sql[i++];
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (c == ';')
        {
            if (!seenText || ended) return false;
            ended = true;
            continue;
        }
        if (ended) return false;
        seenText = true;
    }
    return seenText;
}
