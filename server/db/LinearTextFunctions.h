#pragma once
// SQLite's instr, replace, trim/ltrim/rtrim with a character set, like and glob, done in time
// linear in their arguments for the arguments most calls pass, with SQLite's own answers: a
// substring search (memmem, or a folded search for LIKE's letters) in place of a comparison at
// every position. Each returns false, having set no result, for arguments it does not cover; the
// caller then hands the call to SQLite's own function. A call looks at its statement's stop as it
// works (`check`): once told to stop it ends with SQLITE_INTERRUPT.
#include "WorkCheck.h"

#include <sqlite3.h>

#include <optional>
#include <string_view>

namespace LinearText
{
bool Instr(sqlite3_context* context, sqlite3_value** argv, CWorkCheck& check);
bool Replace(sqlite3_context* context, sqlite3_value** argv, CWorkCheck& check);
// sides: 1 the start, 2 the end, 3 both.
bool Trim(sqlite3_context* context, sqlite3_value** argv, int sides, CWorkCheck& check);
// The two-argument like(pattern, text) or glob(pattern, text).
bool Match(sqlite3_context* context, sqlite3_value** argv, bool glob, CWorkCheck& check);

// Whether `text` (up to its first NUL) matches the pattern of ASCII literals and the matchAll
// wildcard ('%', or '*' for glob); nothing when the pattern holds anything else. False once
// `check` stops the search.
std::optional<bool> MatchAllOnly(std::string_view pattern, std::string_view text, bool glob, CWorkCheck& check);
}  // namespace LinearText
