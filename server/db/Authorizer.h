#pragma once
// The decision of the databases' authorizer for one access SQLite asks about.
#include "TablePolicy.h"

#include <cstdint>

// Returns SQLITE_OK, SQLITE_DENY, or SQLITE_IGNORE (a password column read as NULL). Clears
// `replicable` when the access touches a table that is not replicated. `trigger` is the trigger
// or view on whose behalf the access runs (null for the caller's own statement).
int AuthorizeAccess(const PolicyMap& policies, int64_t rightsMask, bool& replicable, int action,
                    const char* arg1, const char* arg2, const char* trigger);
