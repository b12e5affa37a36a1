// A caller's statement text run as the server runs it, every statement of it in turn, under the
// authorizer and the delete guard. SQLite itself says which rows it deletes: a logging trigger
// fires for each (recursive triggers are on, so for the rows a REPLACE removes too). A caller
// without the delete right deletes nothing whatever the text, a REPLACE that deletes nothing
// answers as without the guard, and a caller with the right deletes what SQLite deletes without it.
#include "Authorizer.h"
#include "DeleteGuard.h"
#include "FuzzCheck.h"

#include <sqlite3.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

using Connection = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

constexpr int64_t kWithoutDelete = 0x3;
constexpr int64_t kWithDelete = 0x7;

uint64_t PolicyT(int action, const char*, const char*)
{
    switch (action) {
    case SQLITE_DELETE: return 0x4;
    case SQLITE_INSERT:
    case SQLITE_UPDATE: return 0x2;
    default: return 0x1;
    }
}

uint64_t PolicyLog(int, const char*, const char*) { return 0; }

struct Model
{
    PolicyMap policies{{"t", &PolicyT}, {"deleted", &PolicyLog}};
    int64_t rightsMask = kAllRights;
    bool replicable = true;
    const DeleteRights rights{policies, rightsMask};
    Connection db{nullptr, &sqlite3_close};
};

// Only the logging trigger touches its table; everything else as the server decides.
int Authorize(void* self, int action, const char* table, const char* column, const char* database,
              const char* trigger)
{
    auto& model = *static_cast<Model*>(self);
    if (table && std::strcmp(table, "deleted") == 0 && !trigger) return SQLITE_DENY;
    const AuthorizerContext context{model.policies, model.rightsMask, model.replicable, model.db.get(), false};
    return AuthorizeAccess(context, action, table, column, database, trigger);
}

void Open(Model& model, bool guarded)
{
    sqlite3* raw = nullptr;
    sqlite3_open(":memory:", &raw);
    model.db.reset(raw);
    sqlite3_exec(raw,
                 "PRAGMA recursive_triggers = ON;"
                 "CREATE TABLE t (id INTEGER PRIMARY KEY, u UNIQUE, v);"
                 "INSERT INTO t VALUES (1, 1, 1), (2, 2, 2), (3, 3, 3);"
                 "CREATE TABLE deleted (n);"
                 "CREATE TRIGGER logged AFTER DELETE ON t BEGIN INSERT INTO deleted VALUES (1); END;",
                 nullptr, nullptr, nullptr);
    if (guarded) FUZZ_CHECK(GuardDeletes(raw, model.rights) == SQLITE_OK);
    sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, 10000);
    // A statement runs some thousands of steps at most.
    sqlite3_progress_handler(raw, 10000, [](void*) { return 1; }, nullptr);
    sqlite3_set_authorizer(raw, &Authorize, &model);
}

struct Outcome
{
    int rc = SQLITE_OK;
    int deleted = 0;
};

int Exec(Model& model, const char* sql)
{
    model.rightsMask = kAllRights;
    sqlite3_set_authorizer(model.db.get(), nullptr, nullptr);
    const int rc = sqlite3_exec(model.db.get(), sql, nullptr, nullptr, nullptr);
    sqlite3_set_authorizer(model.db.get(), &Authorize, &model);
    return rc;
}

// Every statement of `sql` under the rights, up to the first failure, in a transaction rolled
// back after it; the rows deleted meanwhile.
Outcome Run(Model& model, const std::string& sql, int64_t rightsMask)
{
    Exec(model, "BEGIN");
    model.rightsMask = rightsMask;
    Outcome outcome;
    for (const char* at = sql.c_str(); *at && outcome.rc == SQLITE_OK;) {
        sqlite3_stmt* statement = nullptr;
        const char* rest = nullptr;
        outcome.rc = sqlite3_prepare_v2(model.db.get(), at, -1, &statement, &rest);
        if (statement) {
            while ((outcome.rc = sqlite3_step(statement)) == SQLITE_ROW) {
            }
            if (outcome.rc == SQLITE_DONE) outcome.rc = SQLITE_OK;
        }
        sqlite3_finalize(statement);
        if (!rest || rest == at) break;
        at = rest;
    }
    model.rightsMask = kAllRights;
    sqlite3_stmt* count = nullptr;
    sqlite3_set_authorizer(model.db.get(), nullptr, nullptr);
    sqlite3_prepare_v2(model.db.get(), "SELECT count(*) FROM deleted", -1, &count, nullptr);
    if (sqlite3_step(count) == SQLITE_ROW) outcome.deleted = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    sqlite3_set_authorizer(model.db.get(), &Authorize, &model);
    Exec(model, "ROLLBACK");
    return outcome;
}

Model& Plain()
{
    static Model model;
    if (!model.db) Open(model, false);
    return model;
}

Model& Guarded()
{
    static Model model;
    if (!model.db) Open(model, true);
    return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 2000) return 0;
    // SQLite reads a text up to its first NUL.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string sql(text.substr(0, text.find('\0')));
    const Outcome refused = Run(Guarded(), sql, kWithoutDelete);
    FUZZ_CHECK(refused.deleted == 0);
    const Outcome before = Run(Plain(), sql, kWithoutDelete);
    const Outcome allowed = Run(Guarded(), sql, kWithDelete);
    const Outcome plain = Run(Plain(), sql, kWithDelete);
    // Past its bound of steps a run ends wherever it was, and the guard's own steps count too; the
    // guard's function, called by name, answers only where the guard is.
    const auto bounded = [](const Outcome& o) { return o.rc == SQLITE_INTERRUPT; };
    std::string lower = sql;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find(kDeleteRightFunction) != std::string::npos) return 0;
    if (!bounded(allowed) && !bounded(plain)) {
        FUZZ_CHECK(allowed.rc == plain.rc);
        FUZZ_CHECK(allowed.deleted == plain.deleted);
    }
    if (before.deleted == 0 && !bounded(before) && !bounded(refused)) FUZZ_CHECK(refused.rc == before.rc);
    return 0;
}
