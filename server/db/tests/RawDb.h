#pragma once
// Plain reads and writes on a connection handle for the schema tests, every cell as text.
#include "BVDBTestSupport.h"
#include "SqlConn.h"

#include <stdexcept>
#include <string>
#include <vector>

using TextRows = std::vector<std::vector<std::string>>;

// Every row as texts; NULL reads "<null>".
inline TextRows ReadRows(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    TextRows rows;
    for (const Row& row : Rows(db, sql)) {
        std::vector<std::string>& cells = rows.emplace_back();
        for (const Cell& cell : row) cells.push_back(cell ? *cell : "<null>");
    }
    return rows;
}

// The first cell of the first row; "<none>" without rows.
inline std::string ReadValue(sqlite3* db, const std::string& sql)
{
    const TextRows rows = ReadRows(db, sql);
    return rows.empty() || rows.front().empty() ? "<none>" : rows.front().front();
}

inline std::vector<std::string> ReadColumn(sqlite3* db, const std::string& sql)
{
    std::vector<std::string> values;
    for (const auto& row : ReadRows(db, sql)) values.push_back(row.front());
    return values;
}

// A plain connection to a file (no schema work, no authorizer), with the connection's SQL
// functions, so the change triggers can run.
class CPlainDb
{
public:
    explicit CPlainDb(const std::string& path) : m_conn(path)
    {
        if (m_conn.Open() != SQLITE_OK) throw std::runtime_error("cannot open " + path);
        Exec(Handle(), "PRAGMA synchronous=OFF");
    }
    sqlite3* Handle() const { return m_conn.GetHandle(); }

private:
    CSqlConn m_conn;
};
