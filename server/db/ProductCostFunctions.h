#pragma once
// SQLite's functions whose work can grow with the product of two arguments' lengths: instr,
// replace, trim, ltrim and rtrim with a character set, like, glob and json_patch (whose objects'
// keys are matched pair by pair). One call runs to its end whatever the deadline (the progress
// callback and an interrupt act only between the statement's steps), so each call first looks at
// the statement's deadline and the server's stop. The usual arguments then go to a linear-time
// form with SQLite's own answers (LinearTextFunctions.h), which looks again every piece of its
// work; the others to SQLite's own function, unless its worst case for their lengths passes
// kMaxFunctionWork.
#include "BuiltinFunction.h"

#include <sqlite3.h>

#include <cstdint>

// About a tenth of a second of one core: the nanoseconds SQLite's own function may take at most
// with the call's arguments in a release build, as measured on the worst arguments of each length
// (a near match at every position).
constexpr int64_t kMaxFunctionWork = 100'000'000;

// Replaces the functions on the connection. A call once `mustStop` holds fails with
// SQLITE_INTERRUPT; one that SQLite's own would serve past kMaxFunctionWork with SQLITE_TOOBIG.
int RegisterProductCostFunctions(sqlite3* db, const CBuiltinFunction::StopCheck& mustStop);
