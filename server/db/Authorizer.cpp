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
    case SQLITE_ALTER_TABLE: return true;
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

}  // namespace

int AuthorizeAccess(const PolicyMap& policies, int64_t rightsMask, bool& replicable, int action,
                    const char* arg1, const char* arg2, const char* trigger)
{
    if (action < 1 || action > 31) return SQLITE_DENY;
    if (IsSchemaChange(action) && !Holds(rightsMask, kRightAdminister)) return SQLITE_DENY;
    if (action == SQLITE_PRAGMA && PragmaChangesState(arg1, arg2) && !Holds(rightsMask, kRightAdminister))
        return SQLITE_DENY;
    if (!IsCheckedTableAction(action)) return SQLITE_OK;

    const auto it = arg1 ? policies.find(arg1) : policies.end();
    uint64_t required;
    if (it != policies.end()) {
        required = it->second(action, arg1, arg2);
    } else {
        required = kNotReplicated | (IsWrite(action) ? 0x2 : 0x1);
    }
    if (required & kNotReplicated) {
        replicable = false;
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
