#include "MaskedSql.h"

std::string MaskedSql(std::string_view sql)
{
    std::string out;
    out.reserve(sql.size());
    for (size_t i = 0; i < sql.size(); ++i)
    {
        if (sql[i] != '\'')
        {
            out += sql[i];
            continue;
        }
        // Skip to the closing quote; a doubled quote stays inside the literal.
        size_t end = i + 1;
        while (end < sql.size() && !(sql[end] == '\'' && (end + 1 >= sql.size() || sql[end + 1] != '\'')))
            end += sql[end] == '\'' ? 2 : 1;
        out += "'***'";
        i = end;
    }
    return out;
}
