/*
 * Runs schema SQL on a raw SQLite handle and hands back SQLite's result codes, so that upgrade
 * steps can be chained and stopped at the first failure. The error text lives in the connection
 * and a later call may replace it, so it is read right after the call that failed. Prepared
 * statements are owned by a Statement, which finalizes them on whichever path a function returns.
 */
#include "SchemaStatements.h"

#include "ConstructSql.h"

#include <cstring>

#include <memory>

namespace {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

}  // namespace

int RunSql(sqlite3* db, const std::string& sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

int RunAddColumn(sqlite3* db, const std::string& sql)
{
    const int rc = RunSql(db, sql);
    // SQLite gives a duplicate column only the general SQLITE_ERROR, so the message text has to
    // tell it from a real failure.
    if (rc == SQLITE_ERROR && std::strstr(sqlite3_errmsg(db), "duplicate column name")) return SQLITE_OK;
    return rc;
}

int RunCreate(sqlite3* db, const std::string& sql, const std::string& type, const std::string& name)
{
    // Looked up first: a look-up after the failure would replace its error text.
    const bool exists = SchemaHasObject(db, "main", type, name);
    const int rc = RunSql(db, sql);
    // The message does not say for certain which kind of object is in the way; `exists` confirms
    // that it is the wanted kind.
    if (rc == SQLITE_ERROR && exists && std::strstr(sqlite3_errmsg(db), "already exists")) return SQLITE_OK;
    return rc;
}

int QuickCheck(sqlite3* db, std::string& problem)
{
    sqlite3_stmt* raw = nullptr;
    // The argument 1 ends the check at the first problem, which is all that is reported.
    int rc = sqlite3_prepare_v2(db, "PRAGMA main.quick_check(1)", -1, &raw, nullptr);
    Statement statement(raw);
    if (rc == SQLITE_OK) rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW) {
        problem = sqlite3_errmsg(db);
        // The check returns at least one row, "ok" or a problem, so an end without a row must not
        // pass as success.
        return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
    }
    const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    problem = first ? first : "";
    return problem == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
}

int CheckWholePages(sqlite3* db, std::string& problem)
{
    sqlite3_file* file = nullptr;
    // A database with no open file behind it, such as one in memory, has no size to compare.
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return SQLITE_OK;
    sqlite3_int64 size = 0;
    if (const int rc = file->pMethods->xFileSize(file, &size); rc != SQLITE_OK) {
        problem = "its size cannot be read";
        return rc;
    }
    // What is no database by its header is left to SQLite to say so.
    static constexpr char kMagic[16] = "SQLite format 3";
    // 16 bytes of magic text, its terminating zero included, and 2 bytes of page size.
    unsigned char header[18] = {};
    if (size < static_cast<sqlite3_int64>(sizeof header) ||
        file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK ||
        std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return SQLITE_OK;
    // Bytes 16-17 hold the page size big-endian, 1 standing for 65536.
    const long given = header[16] << 8 | header[17];
    // Bytes 0x10 0x00 give 4096; bytes 0x00 0x01 give 1 and so 65536.
    const long pageSize = given == 1 ? 65536 : given;
    // A page size that is no power of two from 512 up is left to SQLite. With 4096-byte pages a
    // file of 10000 bytes has 1808 left over and is reported as cut.
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || size % pageSize == 0) return SQLITE_OK;
    problem = "its size of " + std::to_string(size) + " bytes is not a whole number of " + std::to_string(pageSize) +
              "-byte pages";
    return SQLITE_CORRUPT;
}

int RunInTransaction(sqlite3* db, const std::function<int()>& work, std::string& errorText)
{
    errorText.clear();
    int rc = RunSql(db, "Begin transaction;");
    if (rc == SQLITE_OK) {
        rc = work();
        // A failed commit can leave the transaction open; it then takes the same way out as failed
        // work, through the rollback below.
        if (rc == SQLITE_OK) rc = RunSql(db, "Commit transaction;");
    }
    if (rc != SQLITE_OK) {
        errorText = sqlite3_errmsg(db);
        // On some errors SQLite rolls back by itself. Autocommit is then on again, and another
        // rollback would only fail.
        if (!sqlite3_get_autocommit(db)) RunSql(db, "Rollback transaction;");
    }
    return rc;
}

int ReadInt64Rows(sqlite3* db, const std::string& sql, std::vector<std::vector<int64_t>>& rows)
{
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
    Statement statement(raw);
    if (rc != SQLITE_OK) return rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        // Rows are appended to what the caller passed in, and those read before a failure stay
        // there.
        std::vector<int64_t>& row = rows.emplace_back();
        for (int i = 0; i < sqlite3_column_count(raw); ++i) row.push_back(sqlite3_column_int64(raw, i));
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int ReadInt64Column(sqlite3* db, const std::string& sql, std::vector<int64_t>& values)
{
    std::vector<std::vector<int64_t>> rows;
    const int rc = ReadInt64Rows(db, sql, rows);
    for (const std::vector<int64_t>& row : rows) values.push_back(row.empty() ? 0 : row.front());
    return rc;
}

bool SchemaHasObject(sqlite3* db, const std::string& schema, const std::string& type, const std::string& name)
{
    const std::string master = schema == "temp" ? "sqlite_temp_master" : "sqlite_master";
    // A schema name cannot be a bound parameter, so it is quoted into the text; type and name are
    // bound.
    const std::string sql = "select count(*) from " + SqlQuoteIdentifier(schema) + "." + master +
                            " where type = ? and name = ? collate nocase";
    sqlite3_stmt* raw = nullptr;
    // A schema the connection does not know fails here and counts as not holding the object.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return false;
    Statement statement(raw);
    sqlite3_bind_text(raw, 1, type.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(raw, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    return sqlite3_step(raw) == SQLITE_ROW && sqlite3_column_int(raw, 0) > 0;
}

bool SchemaHasTable(sqlite3* db, const std::string& schema, const std::string& table)
{
    return SchemaHasObject(db, schema, "table", table);
}
