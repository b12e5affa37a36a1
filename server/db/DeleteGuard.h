#pragma once
// SQLite's authorizer reports a statement that resolves a conflict by REPLACE as the insert or
// update alone, though it deletes the rows in its way. With recursive triggers on, SQLite fires a
// table's delete triggers for those rows too: a TEMP trigger per table (the connection's own, no
// part of the stored schema) asks whether the caller of the statement running now may delete
// there, and ends the statement with SQLITE_AUTH ("not authorized") when it may not. A REPLACE
// that deletes nothing passes.
#include "TablePolicy.h"

#include <sqlite3.h>

#include <cstdint>

// What the guard asks: the tables' policies and the rights of the statement running now, read
// at each deleted row. Both outlive the connection.
struct DeleteRights
{
    const PolicyMap& policies;
    const int64_t& rightsMask;
};

// The SQL function the triggers call with their table's name: NULL when the rights allow its
// deletes, else the refusal. A caller may call it too, and learns only that.
inline constexpr const char* kDeleteRightFunction = "deleteright";

// Whether the rights allow deleting rows of the table, as the authorizer decides for a DELETE.
bool MayDelete(const DeleteRights& rights, const char* table);

// Every right some table's deletes need: a run lacking any of them may meet the guard.
uint64_t DeleteRequirements(const PolicyMap& policies);

// Turns recursive triggers on, registers the guard's function and creates the trigger of every
// table of the main and temp schemas whose deletes need a right (tables that already have one keep
// it). SQLite's result.
int GuardDeletes(sqlite3* db, const DeleteRights& rights);
