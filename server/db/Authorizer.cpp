#include "Authorizer.h"

#include "StringEx.h"

#include <sqlite3.h>

#include <initializer_list>

namespace {

// SQLite passes null for arguments an action does not have.
bool SameName(const char* a, const char* b) { return a && b && EqualNoCase(a, b); }

bool IsOneOf(const char* name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (SameName(name, n)) return true;
    return false;
}

bool IsCheckedTableAction(int action)
{
    switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_DELETE:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_INSERT:
    case SQLITE_READ:
    case SQLITE_UPDATE:
    case SQLITE_ANALYZE:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE: return true;
    default: return false;
    }
}

// Schema changes that could plant code or reshape tables for every later caller.
bool IsSchemaChange(int action)
{
    switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_ALTER_TABLE:
    case SQLITE_REINDEX: return true;
    default: return false;
    }
}

// A PRAGMA with an argument sets a value, except those whose argument only names what to read.
// A few argument-less PRAGMAs act rather than read.
bool PragmaChangesState(const char* name, const char* argument)
{
    if (argument)
        return !IsOneOf(name, {"table_info", "table_xinfo", "index_info", "index_xinfo", "index_list",
                               "foreign_key_list", "foreign_key_check", "integrity_check", "quick_check"});
    return IsOneOf(name, {"optimize", "shrink_memory", "wal_checkpoint", "incremental_vacuum"});
}

// Functions that hand out or take raw pointers or load code: a caller's value would become an
// address the library jumps to.
bool IsForbiddenFunction(const char* name) { return IsOneOf(name, {"fts3_tokenizer", "fts5", "load_extension"}); }

// Helpers of full-text and r-tree tables, which only administrators can create; some decode any
// blob given to them as an index page.
bool IsIndexHelperFunction(const char* name)
{
    return IsOneOf(name, {"snippet", "offsets", "matchinfo", "optimize", "highlight", "bm25", "rtreenode",
                          "rtreedepth", "rtreecheck"});
}

// Virtual tables that show the statements other callers keep prepared on the same connection,
// literals included, or the file's pages.
bool ShowsOthersWork(const char* table) { return IsOneOf(table, {"sqlite_stmt", "dbstat", "sqlite_dbpage"}); }

// The server's own bookkeeping tables: written by its triggers and its own statements only.
bool IsInternalTable(const char* table) { return IsOneOf(table, {"Version", "triggerdata", "temptriggerdata"}); }

bool IsWrite(int action) { return action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE; }

// Password columns hold secrets (stored encrypted or scrambled): only callers who may modify the
// table see them.
bool IsPasswordColumn(const char* table, const char* column)
{
    return (IsOneOf(table, {"TerminalServers", "CorvisklineServers"}) && SameName(column, "Password")) ||
           (SameName(table, "BrevaneConfig") && SameName(column, "UnknownPassword"));
}

bool Holds(int64_t mask, uint64_t required) { return (uint64_t(mask) & required) == required; }

// Creations of a name that unqualified statements look up: the temp schema is searched first.
bool CreatesName(int action)
{
    switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_VTABLE: return true;
    default: return false;
    }
}

bool TableExists(sqlite3* db, const char* schema, const char* name)
{
    // With no column this only looks the table up in the loaded schema; no statement runs.
    return db && name && sqlite3_table_column_metadata(db, schema, name, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr) == SQLITE_OK;
}

// A new table or view may not stand in for one the server or other callers use: not under a name
// with a policy, nor one a table of the other schema has (names compare without regard to case).
bool ShadowsATable(const PolicyMap& policies, sqlite3* db, const char* name, const char* database)
{
    if (!name || policies.count(name) > 0) return true;
    const bool temporary = SameName(database, "temp");
    return TableExists(db, temporary ? "main" : "temp", name) || (!temporary && !SameName(database, "main") &&
                                                                  TableExists(db, "main", name));
}

}  // namespace

int AuthorizeAccess(const AuthorizerContext& context, int action, const char* arg1, const char* arg2,
                    const char* database, const char* trigger)
{
    const int64_t rightsMask = context.rightsMask;
    // Transactions belong to the connection: a caller's BEGIN on the one shared connection would
    // let it roll back what other callers were told was written.
    if (action == SQLITE_TRANSACTION) return context.ownStatement ? SQLITE_OK : SQLITE_DENY;
    if (action < 1 || action > 31) return SQLITE_DENY;
    if ((action == SQLITE_ATTACH || action == SQLITE_DETACH) && context.ownStatement) return SQLITE_OK;
    if ((IsSchemaChange(action) || CreatesName(action) || action == SQLITE_ANALYZE) &&
        !Holds(rightsMask, kRightAdminister))
        return SQLITE_DENY;
    if (CreatesName(action) && ShadowsATable(context.policies, context.db, arg1, database)) return SQLITE_DENY;
    if (action == SQLITE_PRAGMA && PragmaChangesState(arg1, arg2) && !Holds(rightsMask, kRightAdminister))
        return SQLITE_DENY;
    // The pragma puts SQLite's own like back on the connection, in place of the bounded one.
    if (action == SQLITE_PRAGMA && SameName(arg1, "case_sensitive_like")) return SQLITE_DENY;
    if (action == SQLITE_FUNCTION &&
        (IsForbiddenFunction(arg2) || (IsIndexHelperFunction(arg2) && !Holds(rightsMask, kRightAdminister))))
        return SQLITE_DENY;
    if (!IsCheckedTableAction(action)) return SQLITE_OK;
    if (ShowsOthersWork(arg1) && !Holds(rightsMask, kRightAdminister)) return SQLITE_DENY;

    const PolicyMap& policies = context.policies;
    const auto it = arg1 ? policies.find(arg1) : policies.end();
    uint64_t required;
    if (it != policies.end()) {
        required = it->second(action, arg1, arg2);
    } else {
        required = kNotReplicated | (IsWrite(action) ? 0x2 : 0x1);
    }
    if (required & kNotReplicated) {
        context.replicable = false;
        if (rightsMask < 0) return SQLITE_DENY;
    }
    if (!Holds(rightsMask, required & ~kNotReplicated)) return SQLITE_DENY;

    if (IsWrite(action) && !trigger && IsInternalTable(arg1) && rightsMask != kAllRights) return SQLITE_DENY;
    if (action == SQLITE_READ && IsPasswordColumn(arg1, arg2)) {
        const uint64_t modify = it != policies.end() ? it->second(SQLITE_UPDATE, arg1, arg2) : 0;
        if (!Holds(rightsMask, modify)) return SQLITE_IGNORE;
    }
    return SQLITE_OK;
}
