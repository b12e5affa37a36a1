#pragma once
// Statements a caller without the administer right may send that cost the server most, for the
// hostile-caller tests and benchmarks.
#include <string>

// Common tables each naming the one before twice: SQLite copies every use, so what it builds to
// prepare the statement quadruples with each level (18 levels: about a gigabyte).
inline std::string DoublingTables(int levels)
{
    std::string sql = "WITH t0(v) AS (SELECT 1)";
    for (int i = 1; i <= levels; ++i)
        sql += ", t" + std::to_string(i) + "(v) AS (SELECT x.v FROM t" + std::to_string(i - 1) + " x, t" +
               std::to_string(i - 1) + " y)";
    return sql + " SELECT count(*) FROM t" + std::to_string(levels);
}

// A CASE of distinct WHENs just within the default text bound: SQLite takes many seconds to
// generate its program and does not stop for an interrupt meanwhile.
inline std::string SlowToPrepare()
{
    std::string sql = "SELECT CASE 1";
    for (int i = 0;; ++i) {
        const std::string when = " WHEN " + std::to_string(i + 2) + " THEN " + std::to_string(i);
        if (sql.size() + when.size() + 4 > (1 << 20)) break;
        sql += when;
    }
    return sql + " END";
}

// A read that runs to the time limit on either database: the schema table joined with itself
// twelve times. `where` limits its rows.
inline std::string EndlessRead(const std::string& where = "")
{
    std::string sql = "SELECT count(*) FROM sqlite_master t0";
    for (int i = 1; i < 12; ++i) sql += ", sqlite_master t" + std::to_string(i);
    return where.empty() ? sql : sql + " WHERE " + where;
}
