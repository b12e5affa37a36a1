#include "ChangeFetch.h"

namespace {

constexpr int kTrackedValues = 4;

std::string Value(int i) { return "DataColumnValue_" + std::to_string(i); }

std::string OldestRows(const std::string& table)
{
    return "select id from " + table + " order by id limit " + std::to_string(kChangeBatchRows);
}

}  // namespace

std::string ChangeFetchSql(const std::vector<std::string>& changeTables)
{
    const std::string limit = std::to_string(kChangeValueLength);
    std::string cuts;
    std::string selects;
    std::string deletes;
    for (const std::string& table : changeTables) {
        std::string set;
        std::string tooLong;
        for (int i = 0; i < kTrackedValues; ++i) {
            set += (i ? ", " : "") + Value(i) + " = substr(" + Value(i) + ", 1, " + limit + ")";
            tooLong += (i ? " or length(" : "length(") + Value(i) + ") > " + limit;
        }
        cuts += "update " + table + " set " + set + " where id in (" + OldestRows(table) + ") and (" + tooLong + ");";
        selects += (selects.empty() ? "select * from (select * from " : " union all select * from (select * from ") +
                   table + " order by id limit " + std::to_string(kChangeBatchRows) + ")";
        deletes += "delete from " + table + " where id in (" + OldestRows(table) + ");";
    }
    return cuts + selects + ";" + deletes;
}
