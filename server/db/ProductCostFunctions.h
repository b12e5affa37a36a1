#pragma once
// SQLite's functions whose work grows with the product of two arguments' lengths: instr, replace,
// trim, ltrim and rtrim with a character set, like, glob and json_patch (whose objects' keys are
// matched pair by pair). One call runs to its end whatever the deadline (the progress callback
// and an interrupt act only between the statement's steps), so a call whose two lengths multiply
// past a fixed budget is refused before it runs; every other call is SQLite's own.
#include <sqlite3.h>

#include <cstdint>

// About a second of the slowest of these functions' work on one core.
constexpr int64_t kMaxFunctionWork = int64_t{1} << 31;

// The work of a call of the named function with these arguments, in units of the budget.
int64_t FunctionWork(const char* name, int argc, sqlite3_value** argv);

// Replaces the functions on the connection. A call whose work passes kMaxFunctionWork fails with
// SQLITE_TOOBIG.
int RegisterProductCostFunctions(sqlite3* db);
