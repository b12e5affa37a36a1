/*
 * Implements the server's own SQL functions and registers them on a connection. Each one reads its
 * arguments from SQLite values, leaves the work to a helper and sets a result or an error on the
 * context. Functions that may run long poll the connection's MustStop through a CWorkCheck and end
 * with SQLITE_INTERRUPT, so a half-done walk is not taken for an answer. The connection reaches
 * them as SQLite user data, which RegisterSqlFunctions sets just for the table entries that ask
 * for it.
 */
#include "SqlFunctions.h"

#include "Atoi.h"
#include "BVDB.h"
#include "BoundedPrintf.h"
#include "DataTable.h"
#include "GroupTrees.h"
#include "Int64Array.h"
#include "ListProperty.h"
#include "ProductCostFunctions.h"
#include "SqlCreateFunction.h"
#include "SqlFunctionsDate.h"
#include "SqlQuery.h"
#include "StringEx.h"
#include "UpTime.h"
#include "WorkCheck.h"

#include <algorithm>
#include <bitset>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// The argument as text; null for SQL NULL.
const char* TextArg(sqlite3_value* value)
{
    // The text belongs to the SQLite value and must not be kept beyond the call.
    return reinterpret_cast<const char*>(sqlite3_value_text(value));
}

void ResultText(sqlite3_context* context, const std::string& text)
{
    // SQLITE_TRANSIENT makes SQLite take its own copy, since the string may be gone once the
    // function returns.
    sqlite3_result_text(context, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Tokens as strtok finds them: runs of separators divide, empty tokens do not exist. The
// separators are looked up in a table, so a long separator text costs no more than a short one.
// False once `check` stops the walk.
bool ListContains(std::string_view item, std::string_view list, std::string_view separators, CWorkCheck& check)
{
    std::bitset<256> isSeparator;
    // A plain char can be negative, so it is made unsigned before it serves as an index.
    for (const char c : separators) isSeparator.set(static_cast<unsigned char>(c));
    size_t start = 0;
    while (start < list.size())
    {
        // Skipped separators count as work too, or a list made of nothing but separators would
        // never be charged for its length.
        const size_t from = start;
        while (start < list.size() && isSeparator.test(static_cast<unsigned char>(list[start]))) ++start;
        size_t end = start;
        while (end < list.size() && !isSeparator.test(static_cast<unsigned char>(list[end]))) ++end;
        // With item "b", list "a;;B;c" and separator ";", the walk reads "a", skips both
        // separators and matches "B" without regard to case.
        if (end > start && EqualNoCase(list.substr(start, end - start), item)) return true;
        if (check.Stop(end - from)) return false;
        start = end;
    }
    return false;
}

// The statement's deadline and the server's stop, looked at as a long list is walked.
std::function<bool()> StopOf(sqlite3_context* context)
{
    // The user data is null unless the function's table entry has withConnection set, so a
    // function that calls this needs that flag. The returned check refers to the connection and
    // does not own it.
    auto& db = *static_cast<CBVDB*>(sqlite3_user_data(context));
    return [&db] { return db.MustStop(); };
}

void ListContainsFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const char* item = TextArg(argv[0]);
    const char* list = TextArg(argv[1]);
    const char* separators = TextArg(argv[2]);
    const std::function<bool()> mustStop = StopOf(context);
    CWorkCheck check(mustStop);
    // A NULL item or list is simply not found; NULL separators mean ";".
    const bool found = item && list && ListContains(item, list, separators ? separators : ";", check);
    // Asked before the result is used, because a stopped walk also reports "not found".
    if (check.Stopped()) sqlite3_result_error_code(context, SQLITE_INTERRUPT);
    else sqlite3_result_int(context, found ? 1 : 0);
}

void GetPropertyFromListFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    // Registered for any number of arguments, so SQLite does not check the count.
    if (argc < 2 || argc > 3)
    {
        sqlite3_result_error(context, "Wrong number of arguments", -1);
        return;
    }
    const char* name = TextArg(argv[0]);
    const char* list = TextArg(argv[1]);
    if (!name || !list)
    {
        // The answer is the integer 0 here, even when the caller asked for text.
        sqlite3_result_int(context, 0);
        return;
    }
    const std::function<bool()> mustStop = StopOf(context);
    CWorkCheck check(mustStop);
    const std::optional<std::string> found = FindListProperty(name, list, check);
    // No value at all means the walk was stopped.
    if (!found)
    {
        sqlite3_result_error_code(context, SQLITE_INTERRUPT);
        return;
    }
    const std::string& value = *found;
    // No type, a NULL type or "text" gives text and "real" a floating-point number; any other word
    // gives an integer.
    const char* type = argc == 3 ? TextArg(argv[2]) : nullptr;
    if (!type || EqualNoCase(type, "text"))
        ResultText(context, value);
    else if (EqualNoCase(type, "real"))
        sqlite3_result_double(context, Atof(value));
    else
        sqlite3_result_int(context, Atoi(value));
}

void TimestampCompareFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    // The arguments are integers that carry the bits of a double, and they are compared as the
    // dates they stand for.
    sqlite3_result_int(context, CompareTimestamps(sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1])));
}

void TimestampToFloatFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    sqlite3_result_double(context, TimestampToDate(sqlite3_value_int64(argv[0])));
}

void TimestampToInt64Function(sqlite3_context* context, int, sqlite3_value** argv)
{
    // The date 1.0 becomes 4607182418800017408, the integer with the same 64 bits, not the integer
    // 1.
    sqlite3_result_int64(context, DateToTimestamp(sqlite3_value_double(argv[0])));
}

void TimestampToStringFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const char* format = TextArg(argv[0]);
    if (!format)
    {
        sqlite3_result_error(context, "timestamptostring: the format is NULL", -1);
        return;
    }
    const std::optional<std::string> text = FormatOleDate(format, TimestampToDate(sqlite3_value_int64(argv[1])));
    // No text means that the formatted date would pass the size limit.
    if (text) ResultText(context, *text);
    else sqlite3_result_error_toobig(context);
}

void StringToTimestampFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const char* text = TextArg(argv[0]);
    const std::function<bool()> mustStop = StopOf(context);
    CWorkCheck check(mustStop);
    // NULL is parsed like an empty text and gives 0. The result is the date as a floating-point
    // number, not its bits as an integer; timestamptoint64 makes that form.
    const std::optional<double> date = ParseOleDate(text ? text : "", check);
    if (date) sqlite3_result_double(context, *date);
    else sqlite3_result_error_code(context, SQLITE_INTERRUPT);
}

void TimespanFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    ResultText(context, CUpTime(sqlite3_value_int64(argv[0])).Format(true));
}

void FileNameOnlyFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const char* path = TextArg(argv[0]);
    if (!path)
    {
        // A NULL path gives an empty text, not NULL.
        ResultText(context, {});
        return;
    }
    // From the end, a piece at a time, so a long path without a separator stops with its statement.
    const std::string_view text(path);
    const std::function<bool()> mustStop = StopOf(context);
    CWorkCheck check(mustStop);
    size_t start = text.size();
    for (size_t end = text.size(); end > 0; end = start)
    {
        start = end - std::min(end, CWorkCheck::kPiece);
        // Only the backslash divides a path; a "/" is part of the name.
        const size_t separator = text.substr(start, end - start).rfind('\\');
        if (separator != std::string_view::npos)
        {
            // The position found is relative to the piece, so it is added to the piece's start. In
            // "C:\logs\a.txt", searched as one piece, the last separator is at 7, start becomes 8
            // and "a.txt" remains. A path that ends in a separator gives an empty text, one
            // without any is returned whole.
            start += separator + 1;
            break;
        }
        if (check.Stop(end - start))
        {
            sqlite3_result_error_code(context, SQLITE_INTERRUPT);
            return;
        }
    }
    ResultText(context, std::string(text.substr(start)));
}

// The object's name and its groups' names, from the top down, joined by "\". The names come from a
// query on the same connection, so the authorizer checks it like the caller's own reads.
std::string GroupPathName(CBVDB& db, CGroupTrees::TreeKind kind, int64_t id)
{
    // Any kind other than TerminalTree is looked up among the users.
    const std::string table = kind == CGroupTrees::TerminalTree ? "Terminals" : "Users";
    const std::string idColumn = kind == CGroupTrees::TerminalTree ? "TerminalId" : "UserId";
    const auto fetchNames = [&](const CInt64Array& ids) {
        CSqlQuery query;
        query.SetTable(table, CConstructSql::StatementSelect);
        query.AddColumn(idColumn);
        query.AddColumn("Value");
        query.AddWhereString("Attribute", "Name", "=", "AND", true);
        // Without ids the condition is left out and the names of the whole table are read.
        if (ids.GetCount() > 0)
        {
            // The ids are joined by OR; the parentheses keep the Attribute condition in force for
            // each of them.
            query.OpenParenthesis();
            for (int64_t i = 0; i < ids.GetCount(); ++i) query.AddWhereInt64(idColumn, ids[i], "=", "OR");
            query.CloseParenthesis();
        }
        CDataTable names;
        // A failed query yields an empty table, so no partly read names are used.
        if (query.ExecuteInto(db, names) != SQLITE_OK) names = CDataTable();
        return names;
    };
    return GetServerGroupTrees().GetPathName(kind, id, fetchNames, idColumn, "Value");
}

void GetTerminalNameFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    auto& db = *static_cast<CBVDB*>(sqlite3_user_data(context));
    ResultText(context, GroupPathName(db, CGroupTrees::TerminalTree, sqlite3_value_int64(argv[0])));
}

void GetSentrelNameFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    auto& db = *static_cast<CBVDB*>(sqlite3_user_data(context));
    ResultText(context, GroupPathName(db, CGroupTrees::UserTree, sqlite3_value_int64(argv[0])));
}

// The rights of the request that runs the statement; the server's own requests hold every right.
void RequestRightsFunction(sqlite3_context* context, int, sqlite3_value**)
{
    sqlite3_result_int64(context, static_cast<CBVDB*>(sqlite3_user_data(context))->GetRightsMask());
}

void TclScriptFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc < 1)
    {
        sqlite3_result_error(context, "tclscript: a script is needed", -1);
        return;
    }
    auto& db = *static_cast<CBVDB*>(sqlite3_user_data(context));
    // Each script may take its whole time: one past the statement's deadline does not start.
    if (db.MustStop())
    {
        sqlite3_result_error_code(context, SQLITE_INTERRUPT);
        return;
    }
    const char* script = TextArg(argv[0]);
    // A NULL script is evaluated as an empty one.
    ResultText(context, db.EvalTcl(script ? script : ""));
}

using ScalarFunction = void (*)(sqlite3_context*, int, sqlite3_value**);

// No exception may cross SQLite's C frames: one becomes an error of the statement.
template <ScalarFunction function>
void Guarded(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    try
    {
        function(context, argc, argv);
    }
    catch (const std::exception& error)
    {
        // SQLite copies the message, so it may vanish with the exception.
        sqlite3_result_error(context, error.what(), -1);
    }
}

// One row of the registration table. An argCount of -1 accepts any number of arguments, and the
// function then checks the count itself. withConnection must be set for a function that reads
// sqlite3_user_data.
struct FunctionEntry
{
    const char* name;
    int argCount;
    ScalarFunction function;
    bool withConnection;
    int flags;
};

}  // namespace

int RegisterSqlFunctions(CBVDB& db)
{
    // Pure functions may serve views and triggers; the path names read tables under the caller's
    // rights, and scripts run only where a caller wrote them, never behind a schema object.
    static constexpr FunctionEntry kFunctions[] = {
        {"listcontains", 3, Guarded<ListContainsFunction>, true, SQLITE_INNOCUOUS},
        {"getpropertyfromlist", -1, Guarded<GetPropertyFromListFunction>, true, SQLITE_INNOCUOUS},
        {"timestampcompare", 2, Guarded<TimestampCompareFunction>, false, SQLITE_INNOCUOUS},
        {"timestamptofloat", 1, Guarded<TimestampToFloatFunction>, false, SQLITE_INNOCUOUS},
        {"timestamptoint64", 1, Guarded<TimestampToInt64Function>, false, SQLITE_INNOCUOUS},
        {"timestamptostring", 2, Guarded<TimestampToStringFunction>, false, SQLITE_INNOCUOUS},
        {"stringtotimestamp", 1, Guarded<StringToTimestampFunction>, true, SQLITE_INNOCUOUS},
        {"getterminalname", 1, Guarded<GetTerminalNameFunction>, true, 0},
        {"getsentrelname", 1, Guarded<GetSentrelNameFunction>, true, 0},
        {"tclscript", -1, Guarded<TclScriptFunction>, true, SQLITE_DIRECTONLY},
        {"requestrights", 0, Guarded<RequestRightsFunction>, true, 0},
        {"timespan", 1, Guarded<TimespanFunction>, false, SQLITE_INNOCUOUS},
        {"fnameonly", 1, Guarded<FileNameOnlyFunction>, true, SQLITE_INNOCUOUS},
    };
    CSqlCreateFunction function;
    for (const FunctionEntry& entry : kFunctions)
    {
        // One object serves all entries and user data is set for some of them only, so it is reset
        // lest an entry inherit the settings of the one before.
        function.Reset();
        function.SetName(entry.name);
        function.SetArgCount(entry.argCount);
        function.SetFunction(entry.function);
        function.SetFlags(entry.flags);
        if (entry.withConnection) function.SetUserData(&db);
        const int rc = function.Register(db);
        // Functions registered before the failure stay on the connection.
        if (rc != SQLITE_OK) return rc;
    }
    // Captures the connection by reference, so it must live as long as the functions registered
    // with it can be called.
    const auto mustStop = [&db] { return db.MustStop(); };
    if (const int rc = RegisterBoundedPrintf(db.GetHandle(), mustStop); rc != SQLITE_OK) return rc;
    return RegisterProductCostFunctions(db.GetHandle(), mustStop);
}
