#pragma once
// Whether a statement resolves conflicts by deleting the rows in its way: SQLite's authorizer
// reports such a statement as an insert or update only.
#include <set>
#include <string>
#include <string_view>

#include "TablePolicy.h"

struct sqlite3;

// True when the first statement of `sql` (up to its ";") holds the keyword REPLACE where SQLite
// reads it as a conflict resolution, outside strings, quoted names and comments: INSERT OR
// REPLACE, UPDATE OR REPLACE, a table's ON CONFLICT REPLACE, or REPLACE INTO (after a WITH clause
// too). A column, alias, table or parameter named replace and the function replace() are none.
bool HasReplaceClause(std::string_view sql);

// The tables of the connection's main schema whose own constraints replace rows on a conflict.
std::set<std::string, NoCaseLess> TablesThatReplace(sqlite3* db);
