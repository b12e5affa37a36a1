#pragma once
// The decision of the databases' authorizer for one access SQLite asks about.
#include "TablePolicy.h"

#include <sqlite3.h>

#include <cstdint>

// The connection's side of a decision.
struct AuthorizerContext {
    const PolicyMap& policies;
    int64_t rightsMask;
    // Cleared when the access touches a table that is not replicated.
    bool& replicable;
    // Where a new table's name is looked up; null looks nothing up.
    sqlite3* db;
    // The connection runs one of its own statements (its counted transactions, attach and detach),
    // not one a caller sent.
    bool ownStatement;
};

// Returns SQLITE_OK, SQLITE_DENY, or SQLITE_IGNORE (a password column read as NULL). `database` is
// the schema the access goes to; `trigger` is the trigger or view on whose behalf the access runs
// (null for the caller's own statement).
int AuthorizeAccess(const AuthorizerContext& context, int action, const char* arg1, const char* arg2,
                    const char* database, const char* trigger);
