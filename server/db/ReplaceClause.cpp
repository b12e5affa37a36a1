#include "ReplaceClause.h"

#include "StringEx.h"

#include <sqlite3.h>

#include <cctype>
#include <memory>

namespace {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || (c & 0x80); }

// The position after the token at `at` that is skipped whole: a quoted text or name, or a comment;
// `at` itself when none starts there.
size_t SkipQuotedOrComment(std::string_view sql, size_t at)
{
    const char c = sql[at];
    const char next = at + 1 < sql.size() ? sql[at + 1] : '\0';
    size_t end = std::string_view::npos;
    if (c == '\'' || c == '"' || c == '`') end = sql.find(c, at + 1);
    else if (c == '[') end = sql.find(']', at + 1);
    else if (c == '-' && next == '-') end = sql.find('\n', at + 2);
    else if (c == '/' && next == '*') {
        end = sql.find("*/", at + 2);
        if (end != std::string_view::npos) ++end;
    } else return at;
    return end == std::string_view::npos ? sql.size() : end + 1;
}

}  // namespace

bool HasReplaceClause(std::string_view sql)
{
    // SQLite's grammar has the keyword in three places only: after OR (INSERT OR REPLACE, UPDATE OR
    // REPLACE), after ON CONFLICT, and as the command REPLACE INTO at the statement's start or
    // right after its WITH clause. Anywhere else the word is a name (a column, an alias, a table)
    // or the function replace().
    bool atStart = true;
    // The statement began with WITH and its command has not come yet.
    bool inWith = false;
    int depth = 0;
    // The previous token: a bare word (not quoted), or else its first character.
    std::string_view previousWord;
    char previous = 0;
    // The word REPLACE stood in a clause's place: what follows tells a clause from a call.
    bool clauseUnlessCall = false;
    for (size_t at = 0; at < sql.size();) {
        const char c = sql[at];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++at;
            continue;
        }
        size_t end = SkipQuotedOrComment(sql, at);
        const bool comment = c == '-' || c == '/';
        if (end != at && comment) {
            at = end;
            continue;
        }
        if (clauseUnlessCall) {
            if (c != '(') return true;
            clauseUnlessCall = false;
        }
        if (end == at && c == ';') return false;
        std::string_view word;
        if (end == at && IsWordChar(c)) {
            while (end < sql.size() && IsWordChar(sql[end])) ++end;
            word = sql.substr(at, end - at);
        } else if (end == at && (c == ':' || c == '@' || c == '#') && at + 1 < sql.size() && IsWordChar(sql[at + 1])) {
            // A parameter's name.
            for (end = at + 1; end < sql.size() && IsWordChar(sql[end]);) ++end;
        } else if (end == at) {
            end = at + 1;
        }
        const bool afterWith = inWith && depth == 0 && previous == ')' && c != ',' && !EqualNoCase(word, "as");
        if (afterWith) inWith = false;
        if (EqualNoCase(word, "replace") &&
            (atStart || afterWith || EqualNoCase(previousWord, "or") || EqualNoCase(previousWord, "conflict")))
            clauseUnlessCall = true;
        if (atStart) {
            inWith = EqualNoCase(word, "with");
            atStart = EqualNoCase(word, "explain") || EqualNoCase(word, "query") || EqualNoCase(word, "plan");
        }
        if (c == '(' && end == at + 1) ++depth;
        if (c == ')' && end == at + 1 && depth > 0) --depth;
        previousWord = word;
        previous = c;
        at = end;
    }
    return clauseUnlessCall;
}

std::set<std::string, NoCaseLess> TablesThatReplace(sqlite3* db)
{
    std::set<std::string, NoCaseLess> tables;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, sql FROM main.sqlite_schema WHERE type = 'table'", -1, &raw, nullptr) !=
        SQLITE_OK)
        return tables;
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, &sqlite3_finalize);
    while (sqlite3_step(raw) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(raw, 1));
        if (name && sql && HasReplaceClause(sql)) tables.insert(name);
    }
    return tables;
}
