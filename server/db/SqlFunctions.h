#pragma once
// The scalar functions the server adds to the SQL of its databases: list membership, properties
// of name=value lists, the timestamp form, worded time spans, file names, the group paths of
// terminals and badge users, and Tcl evaluation.
#include <sqlite3.h>

// Registers the functions that need nothing but their arguments; SQLite's result code.
int RegisterPureSqlFunctions(sqlite3* handle);
