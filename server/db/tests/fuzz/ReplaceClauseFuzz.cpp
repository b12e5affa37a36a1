// A caller's statement text as the authorizer scans it for a REPLACE clause: any bytes, unclosed
// quotes and comments included, are read within their bounds, a comment in front changes nothing,
// and whenever SQLite itself runs the statement and deletes a row that no DELETE asked for (a
// REPLACE resolving a conflict, which the authorizer reports as an insert or update only), the
// scan has found the clause.
#include "FuzzCheck.h"
#include "ReplaceClause.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

using Connection = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

// Table t's rows, and the rows a deletion in t has logged in `deleted` (recursive triggers are on,
// so a REPLACE's deletions fire the trigger too). Only the trigger may touch `deleted`; nothing
// may delete, make or drop anything, or end the transaction.
int Authorize(void*, int action, const char* table, const char*, const char*, const char* trigger)
{
    if (table && std::strcmp(table, "deleted") == 0 && !trigger) return SQLITE_DENY;
    switch (action) {
    case SQLITE_READ:
    case SQLITE_SELECT:
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    default: return trigger ? SQLITE_OK : SQLITE_DENY;
    }
}

Connection Open()
{
    sqlite3* raw = nullptr;
    sqlite3_open(":memory:", &raw);
    Connection db(raw, &sqlite3_close);
    sqlite3_exec(raw,
                 "PRAGMA recursive_triggers = ON;"
                 "CREATE TABLE t (id INTEGER PRIMARY KEY, u UNIQUE, v);"
                 "INSERT INTO t VALUES (1, 1, 1), (2, 2, 2), (3, 3, 3);"
                 "CREATE TABLE deleted (n);"
                 "CREATE TRIGGER logged AFTER DELETE ON t BEGIN INSERT INTO deleted VALUES (1); END;",
                 nullptr, nullptr, nullptr);
    sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, 10000);
    // A statement runs some thousands of steps at most.
    sqlite3_progress_handler(raw, 10000, [](void*) { return 1; }, nullptr);
    sqlite3_set_authorizer(raw, &Authorize, nullptr);
    return db;
}

// Whether the first statement of `sql`, run in a transaction rolled back after it, deleted rows.
bool DeletesRows(sqlite3* db, std::string_view sql)
{
    sqlite3_set_authorizer(db, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_set_authorizer(db, &Authorize, nullptr);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) == SQLITE_OK && statement)
        while (sqlite3_step(statement) == SQLITE_ROW) {
        }
    sqlite3_finalize(statement);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM deleted", -1, &count, nullptr);
    const bool deleted = sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int(count, 0) > 0;
    sqlite3_finalize(count);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_set_authorizer(db, &Authorize, nullptr);
    return deleted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view sql(reinterpret_cast<const char*>(data), size);
    const bool found = HasReplaceClause(sql);
    FUZZ_CHECK(HasReplaceClause("/* replace */ -- or replace\n" + std::string(sql)) == found);
    if (size > 2000) return 0;
    // SQLite reads a statement up to its first NUL.
    sql = sql.substr(0, sql.find('\0'));
    static const Connection db = Open();
    FUZZ_CHECK(found || HasReplaceClause(sql) || !DeletesRows(db.get(), sql));
    return 0;
}
