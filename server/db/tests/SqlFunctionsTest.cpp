/*
 * Checks the SQL functions that the product adds to its connections or puts in place of SQLite's
 * own. Most tests evaluate an expression through EvalOn and compare one string that holds the type
 * and value, or the error. SqlFunctionsTest opens a new database for each test; GroupPathTest adds
 * terminals and users to it and loads the server's group trees, which lie outside the connection
 * and are emptied afterwards. Limits, deadlines, rights and user names are set on the connection
 * before the expression runs, and the later tests follow how these reach long calls and Tcl
 * scripts.
 */
#include "BVDB.h"
#include "BVHistDB.h"
#include "DataTable.h"
#include "GroupTrees.h"
#include "SqlQuery.h"
#include "StoredProcService.h"
#include "FuzzCheck.h"
#include "ProductCostFunctions.h"
#include "TablePolicy.h"
#include "testing/ScratchDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace {

// "type:value" of the expression's value, or "error:<message>"; `text` is its ?1.
std::string EvalOn(sqlite3* db, const std::string& expression, const std::string& text = {})
{
    sqlite3_stmt* stmt = nullptr;
    // The expression stands twice, once for its type and once for its value, so one with side
    // effects may run more than once. Both places share the single ?1. An expression without ?1
    // makes the binding fail with a range error, which is ignored and does not change the result.
    const std::string sql = "SELECT typeof(" + expression + "), " + expression;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return std::string("error:") + sqlite3_errmsg(db);
    // Bound as a terminated text, which SQLite reads without a copy.
    sqlite3_bind_text(stmt, 1, text.c_str(), -1, SQLITE_STATIC);
    std::string out;
    if (sqlite3_step(stmt) == SQLITE_ROW)
    {
        // SQLite gives a null pointer for a NULL value, which becomes "null:" with nothing after
        // the colon. The pointers belong to the statement, so the text is copied into out before
        // sqlite3_finalize.
        const char* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        out = std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) + ":" + (value ? value : "");
    }
    else
    {
        // Read before the statement is finalized, while the message is still the one of this step.
        // Errors found while preparing, such as a wrong argument count, take the same form above.
        out = std::string("error:") + sqlite3_errmsg(db);
    }
    sqlite3_finalize(stmt);
    return out;
}

// gtest builds a new fixture for each test, so a limit, deadline or rights mask that one test sets
// on conn does not reach the next.
class SqlFunctionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        conn.SetFileName(file.File("test.db"));
        ASSERT_EQ(conn.Open(), SQLITE_OK);
        db = conn.GetHandle();
    }

    void Exec(const std::string& sql)
    {
        // Stays null when the SQL succeeds; sqlite3_free accepts null, so both outcomes share one
        // path. A failure is reported but does not end the test.
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
        sqlite3_free(error);
    }

    std::string Eval(const std::string& expression, const std::string& text = {}) { return EvalOn(db, expression, text); }

    CScratchDir file;
    CBVDB conn;
    sqlite3* db = nullptr;
};

// One expression and the answer expected in EvalOn's form, for example "integer:1".
struct Case
{
    const char* expression;
    const char* expected;
};

// For listcontains the third argument is a set of separator characters: with ',;' the list 'a,
// b;c' splits at both. NULL there means ';' and keeps 'a b' in one piece. Items match whole and
// without regard to case, and an empty name matches nothing, not even an empty item.
TEST_F(SqlFunctionsTest, ListsAndProperties)
{
    // getpropertyfromlist answers text unless the third argument names a type. A missing property
    // gives an empty text or 0, and 99999999999 is held at the largest 32-bit integer, 2147483647.
    // It counts its arguments itself and has its own message, whereas for listcontains SQLite
    // refuses the wrong count.
    const Case cases[] = {
        {"listcontains('b', 'a;B;c', ';')", "integer:1"},
        {"listcontains('b', 'a;bb;c', ';')", "integer:0"},
        {"listcontains('a b', 'a b;c', NULL)", "integer:1"},
        {"listcontains('x', ';;x;;', ';')", "integer:1"},
        {"listcontains('c', 'a, b;c', ',;')", "integer:1"},
        {"listcontains(' b', 'a, b', ',')", "integer:1"},
        {"listcontains('', 'a;;b', ';')", "integer:0"},
        {"listcontains(NULL, 'a', ';')", "integer:0"},
        {"listcontains('a', NULL, ';')", "integer:0"},
        {"getpropertyfromlist('Port', 'port=5900;Host=a', 'integer')", "integer:5900"},
        {"getpropertyfromlist('Port', 'port=5900;Host=a', 'REAL')", "real:5900.0"},
        {"getpropertyfromlist('Port', 'port=5900;Host=a')", "text:5900"},
        {"getpropertyfromlist('Port', 'port=5900;Host=a', NULL)", "text:5900"},
        {"getpropertyfromlist('host', 'port=5900;Host=a', 'Text')", "text:a"},
        {"getpropertyfromlist('Missing', 'port=5900')", "text:"},
        {"getpropertyfromlist('Missing', 'port=5900', 'integer')", "integer:0"},
        {"getpropertyfromlist('Port', 'port=99999999999', 'int')", "integer:2147483647"},
        {"getpropertyfromlist(NULL, 'port=5900')", "integer:0"},
        {"getpropertyfromlist('a', '=x')", "text:"},
        {"getpropertyfromlist('Port')", "error:Wrong number of arguments"},
        {"getpropertyfromlist('Port', 'a', 'text', 1)", "error:Wrong number of arguments"},
        {"listcontains('a', 'a')", "error:wrong number of arguments to function listcontains()"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

// A timestamp is a number of days carried as the bit pattern of a double inside an integer. Day 0
// is 30 December 1899, so 2.5 is noon on 1 January 1900, and NULL, taken as 0, falls in 1899. Day
// 60 is 28 February 1900, day 059 of its year; 36586 is 1 March 2000, day 061 because that year
// has a leap day.
TEST_F(SqlFunctionsTest, TimestampForm)
{
    // stringtotimestamp has two answers for bad input: 0.0 when the text does not have the shape
    // of a date or time, as with 'hello', and -1.0 when the shape is right but a part is out of
    // range, as with '2/30/2021' or '25:00'. A time alone counts from day 0, so '18:00' is 0.75.
    // Fractions of a second are dropped: 12:00:00.5 still gives 2.5.
    const Case cases[] = {
        {"timestamptostring('%Y-%m-%d %H:%M:%S', timestamptoint64(2.5))", "text:1900-01-01 12:00:00"},
        {"timestamptostring('%a %j %w', timestamptoint64(60.0))", "text:Wed 059 3"},
        {"timestamptostring('%j', timestamptoint64(36586.0))", "text:061"},
        {"timestamptostring('%#d/%#m %#H', timestamptoint64(2.25))", "text:1/1 6"},
        {"timestamptostring('%c', timestamptoint64(2.5))", "text:01/01/00 12:00:00"},
        {"timestamptostring('%#x', timestamptoint64(2.5))", "text:Monday, January 1, 1900"},
        {"timestamptostring('', timestamptoint64(2.5))", "text:"},
        {"timestamptostring('%Y', timestamptoint64(1e10))", "text:Invalid DateTime"},
        {"timestamptostring('%Y', NULL)", "text:1899"},
        {"timestamptostring(NULL, 1)", "error:timestamptostring: the format is NULL"},
        {"timestamptofloat(timestamptoint64(2.5))", "real:2.5"},
        {"timestamptoint64(timestamptofloat(4612811918334230528))", "integer:4612811918334230528"},
        {"timestamptofloat(-1)", "null:"},  // a NaN pattern: SQLite has no NaN value
        {"timestampcompare(timestamptoint64(2.5), timestamptoint64(1.5))", "integer:1"},
        {"timestampcompare(timestamptoint64(-2.5), timestamptoint64(1.5))", "integer:-1"},
        {"timestampcompare(timestamptoint64(2.5), timestamptoint64(2.5))", "integer:0"},
        {"timestampcompare(-1, 0)", "integer:0"},
        {"stringtotimestamp('hello')", "real:0.0"},
        {"stringtotimestamp('1:2:3:4:5:6')", "real:0.0"},
        {"stringtotimestamp('1/1/1900 1:2:3:4')", "real:0.0"},
        {"stringtotimestamp('12:30 5:6')", "real:0.0"},
        {"stringtotimestamp('1/1/1900 12:00:00.5')", "real:2.5"},
        {"stringtotimestamp(NULL)", "real:0.0"},
        {"stringtotimestamp('')", "real:0.0"},
        {"stringtotimestamp('1/1/1900 12:00 PM')", "real:2.5"},
        {"stringtotimestamp('1900-01-01 12:00:00')", "real:2.5"},
        {"stringtotimestamp('Monday, January 1, 1900 6:00:00 AM')", "real:2.25"},
        {"stringtotimestamp('1 Jan. 1900')", "real:2.0"},
        {"stringtotimestamp('18:00')", "real:0.75"},
        {"stringtotimestamp('1/1/0099')", "real:-1.0"},
        {"stringtotimestamp('13/45/2020')", "real:-1.0"},
        {"stringtotimestamp('2/30/2021')", "real:-1.0"},
        {"stringtotimestamp('1/1/10000')", "real:-1.0"},
        {"stringtotimestamp('25:00')", "real:-1.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST_F(SqlFunctionsTest, LongFormattedTextIsWholeAndTerminated)
{
    const std::string filler(300, 'x');
    EXPECT_EQ(Eval("timestamptostring('" + filler + "%Y', timestamptoint64(2.5))"), "text:" + filler + "1900");
    // A text past the bound is refused, not answered as an empty one.
    const std::string huge(70000, 'y');
    EXPECT_EQ(Eval("timestamptostring('" + huge + "', timestamptoint64(2.5))"), "error:string or blob too big");
    // Directives wherever the format's length puts them, and a long format written longer still.
    for (const size_t length : {1022, 1023, 1024, 2047})
        EXPECT_EQ(Eval("timestamptostring(?1, timestamptoint64(2.5))", std::string(length, 'x') + "%Y%#d%%%#"),
                  "text:" + std::string(length, 'x') + "19001%")
            << length;
    // About a million directives in 3 MB of format, each of which would write more than its own
    // three characters.
    std::string directives;
    for (int i = 0; i < 1 << 20; ++i) directives += "%#c";
    // Created after the format is built, so that the format's own 3 MB are not measured. The call
    // may then take at most twice that, about 6 MB, which it could not keep to if it wrote out the
    // whole result before refusing it.
    const CAllocationPeak peak;
    EXPECT_EQ(Eval("timestamptostring(?1, timestamptoint64(2.5))", directives), "error:string or blob too big");
    EXPECT_LE(peak.Peak(), 2 * directives.size());
}

// The patterns listed here are those of numbers. A NaN pattern such as -1 could not make the trip,
// since SQLite turns NaN into NULL on the way.
TEST_F(SqlFunctionsTest, RoundTripKeepsTheBitPatternOfEveryNumber)
{
    for (const char* t : {"0", "1", "-9223372036854775808", "4607182418800017408", "9218868437227405311", "-4503599627370497"})
    {
        const std::string expression = std::string("timestamptoint64(timestamptofloat(") + t + "))";
        EXPECT_EQ(Eval(expression), std::string("integer:") + t) << t;
        EXPECT_EQ(Eval(std::string("timestampcompare(") + t + ", " + t + ")"), "integer:0") << t;
    }
}

// Units that come to zero are left out, so 60 gives only "1 minute" and 0 an empty text; 90061 is
// 86400 + 3600 + 60 + 1, one of each unit. fnameonly cuts after the last backslash and does not
// treat a forward slash as a separator.
TEST_F(SqlFunctionsTest, TimeSpansAndFileNames)
{
    const Case cases[] = {
        {"timespan(61)", "text:1 minute, 1 seconds"},
        {"timespan(60)", "text:1 minute"},
        {"timespan(0)", "text:"},
        {"timespan(90061)", "text:1 day, 1 hour, 1 minute, 1 seconds"},
        {"timespan('3600')", "text:1 hour"},
        {"fnameonly('C:\\a\\b.txt')", "text:b.txt"},
        {"fnameonly('b.txt')", "text:b.txt"},
        {"fnameonly('C:\\a\\')", "text:"},
        {"fnameonly('a/b.txt')", "text:a/b.txt"},
        {"fnameonly(NULL)", "text:"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST_F(SqlFunctionsTest, PureFunctionsWorkInsideSchemaObjects)
{
    // Creating the view over tclscript succeeds; SQLite refuses the function only when a statement
    // uses the view. listcontains is allowed there, which the first view shows.
    Exec("CREATE TABLE t (a text, b text);"
         "CREATE VIEW v AS SELECT listcontains(a, b, ';') AS c FROM t;"
         "CREATE VIEW w AS SELECT tclscript('expr 6*7') AS c;"
         "INSERT INTO t VALUES ('x', 'y;x');");
    EXPECT_EQ(Eval("(SELECT c FROM v)"), "integer:1");
    EXPECT_EQ(Eval("(SELECT c FROM w)"), "error:unsafe use of tclscript()") << "scripts never run behind a view";
}

TEST_F(SqlFunctionsTest, PrintfAnswersAsSQLitesOwnUntilItsPaddingPassesTheValueLimit)
{
    // Lowered from the default so that short results are enough to pass it. The limit belongs to
    // this connection alone.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000);
    // Sizes are added up over the whole format: two fields of 600 are refused at 1200 although
    // each would fit. A negative size counts by its magnitude, and 4294967297 counts in full,
    // though cut to 32 bits it would be 1. In the replace case 899 spaces become 1798 characters,
    // which with the x is again over 1000.
    const Case cases[] = {
        {"printf('%d|%5.2f|%-4s|%q|%c', 42, 3.14159, 'ab', 'it''s', 'xyz')", "text:42| 3.14|ab  |it''s|x"},
        {"format('%.*c%s', 3, 'z', NULL)", "text:zzz"},
        {"printf('%,d %x %%', 1234567, 255)", "text:1,234,567 ff %"},
        {"printf(NULL, 1)", "null:"},
        {"printf('%s', x'41')", "text:A"},
        {"length(printf('%.*c', 990, 'x'))", "integer:990"},
        {"printf('%n%d', 5)", "text:5"},
        // Every width and precision of the format counts, the '*' ones as their arguments' size.
        {"printf('%.*c', 2000000000, 'x')", "error:string or blob too big"},
        {"printf('%.*c', -2000000000, 'x')", "error:string or blob too big"},
        {"format('%2000000000d', 1)", "error:string or blob too big"},
        {"printf('%.600c%.600c', 'x', 'y')", "error:string or blob too big"},
        {"printf('%.*c%.*c', 600, 'x', 600, 'y')", "error:string or blob too big"},
        {"printf('%*.*f', 4294967297, 1, 1.5)", "error:string or blob too big"},
        {"printf('%.99999999999999999999s', 'x')", "error:string or blob too big"},
        // Past the limit through its arguments it answers NULL, as SQLite's own does; the others
        // stay refused.
        {"printf('%s%s', printf('%600c', 'x'), printf('%600c', 'y'))", "null:"},
        {"length(replace(printf('%900c', 'x'), ' ', 'ab'))", "error:string or blob too big"},
        {"zeroblob(1001)", "error:string or blob too big"},
        {"randomblob(1001)", "error:string or blob too big"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

// One call of these runs to its end whatever the deadline: the usual arguments take linear time,
// the others are refused before they run when SQLite's own would take long, and within that
// answer as SQLite's own.
TEST_F(SqlFunctionsTest, FunctionsWhoseWorkIsTheProductOfTwoLengthsAreBounded)
{
    // SQL that builds an object with 10000 entries of the same key and a last one named z, about
    // 60000 characters. Patching one such object with another sets 10001 keys against 10001, some
    // 100 million pairs from quite short texts.
    const std::string manyKeys = "'{' || replace(printf('%.*c', 10000, 'x'), 'x', '\"k\":1,') || '\"z\":0}'";
    // Compared at each position, 70000 by 40000 characters would be 2.8 billion steps. Where the
    // work does remain a product, its size decides: LIKE with 20000 by 100 runs, with 20000 by
    // 10000 it is refused. An ESCAPE clause or a '_' puts a pattern into that second group, and so
    // does a character such as 'é' in a trim set. The patched JSON measures 70000 + 40000 letters
    // and 15 characters of names and punctuation, 110015.
    const Case cases[] = {
        // Linear however long: a search, not a comparison at every position.
        {"instr(printf('%.*c', 70000, 'a'), printf('%.*c', 40000, 'a') || 'b')", "integer:0"},
        {"length(replace(printf('%.*c', 70000, 'a'), printf('%.*c', 40000, 'a') || 'b', ''))", "integer:70000"},
        {"length(trim(printf('%.*c', 70000, 'a'), printf('%.*c', 40000, 'b')))", "integer:70000"},
        {"length(ltrim(printf('%.*c', 70000, 'a'), printf('%.*c', 40000, 'a')))", "integer:0"},
        {"printf('%.*c', 70000, 'a') LIKE '%' || printf('%.*c', 40000, 'A') || 'b%'", "integer:0"},
        {"printf('%.*c', 70000, 'a') GLOB '*' || printf('%.*c', 40000, 'a') || '*'", "integer:1"},
        // SQLite's own within the bound, refused past it.
        {"length(trim(printf('%.*c', 400, 'a'), printf('%.*c', 400, 'é') || 'a'))", "integer:0"},
        {"trim(printf('%.*c', 70000, 'a'), printf('%.*c', 40000, 'é'))", "error:string or blob too big"},
        {"printf('%.*c', 20000, 'a') LIKE printf('%.*c', 100, '_') || 'b'", "integer:0"},
        {"printf('%.*c', 20000, 'a') LIKE '%' || printf('%.*c', 10000, '_') || 'b'", "error:string or blob too big"},
        {"printf('%.*c', 20000, 'a') LIKE '%' || printf('%.*c', 10000, 'a') || 'b' ESCAPE '!'",
         "error:string or blob too big"},
        {"printf('%.*c', 20000, 'a') GLOB '*' || printf('%.*c', 10000, '?') || 'b'", "error:string or blob too big"},
        {"json_patch('{\"a\":1}', '{\"b\":2}')", "text:{\"a\":1,\"b\":2}"},
        {"json_object('x', json_patch('{\"a\":1}', '{\"b\":2}'))", "text:{\"x\":{\"a\":1,\"b\":2}}"},
        {"length(json_patch(json_object('a', printf('%.*c', 70000, 'a')), json_object('b', printf('%.*c', 40000, 'b'))))",
         "integer:110015"},
        // Our own list search is linear in its separators too.
        {"listcontains('x', printf('%.*c', 2000000, ';') || 'x', printf('%.*c', 2000000, ';'))", "integer:1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
    EXPECT_EQ(Eval("json_patch(" + manyKeys + ", " + manyKeys + ")"), "error:string or blob too big");
}

// A caller's list of 16 MB: the walk keeps no more than its value, and stops with its statement.
TEST_F(SqlFunctionsTest, HugeListsTakeMemoryInProportionAndStopWithTheirStatement)
{
    // Some 16 million empty items come before the only property, so the walk must pass them all to
    // find it. The case of the name and the spaces around '=' do not matter.
    const std::string list = std::string(16 << 20, ';') + "ZZ = 5";
    {
        const CAllocationPeak peak;
        EXPECT_EQ(Eval("getpropertyfromlist('zz', ?1, 'integer')", list), "integer:5");
        EXPECT_EQ(Eval("listcontains('x', ?1, ';')", list), "integer:0");
        // An eighth of the list is about 2 MB, too little for a second copy of the text or for
        // even one byte for each of its items.
        EXPECT_LE(peak.Peak(), list.size() / 8);
    }
    // The deadline has already passed when the statements start, so both walks must end with the
    // interruption although they would otherwise succeed, as shown above.
    conn.SetDeadline(std::chrono::steady_clock::now() - std::chrono::seconds(1));
    EXPECT_EQ(Eval("getpropertyfromlist('zz', ?1)", list), "error:interrupted");
    EXPECT_EQ(Eval("listcontains('x', ?1, ';')", list), "error:interrupted");
    conn.SetDeadline({});
}

// The date and path functions over texts of 4 MB answer, and stop with their statement.
TEST_F(SqlFunctionsTest, DateAndPathTextsStopWithTheirStatement)
{
    // Four MB of "1/1/1/...", which has far too many parts for a date and so gives 0.0. The run of
    // digits below is one number out of range and gives -1.0, while leading spaces are skipped
    // however many there are.
    std::string dateSeparators;
    for (int i = 0; i < 2 << 20; ++i) dateSeparators += "1/";
    // Case holds only pointers to literals; these texts are built at run time, so the entries own
    // their strings.
    const struct
    {
        const char* expression;
        std::string text;
        std::string answer;
    } cases[] = {
        {"stringtotimestamp(?1)", dateSeparators, "real:0.0"},
        {"stringtotimestamp(?1)", std::string(4 << 20, '1'), "real:-1.0"},
        {"stringtotimestamp(?1)", std::string(4 << 20, ' ') + "1/1/1900", "real:2.0"},
        {"length(fnameonly(?1))", std::string(4 << 20, 'f'), "integer:4194304"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expression, c.text), c.answer) << c.expression;
    conn.SetDeadline(std::chrono::steady_clock::now() - std::chrono::seconds(1));
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expression, c.text), "error:interrupted") << c.expression;
    conn.SetDeadline({});
}

// A replaced function looks at its statement's stop as it works, not only before: the stop comes
// after the call began, and every linear form ends the call over a 4 MB text.
TEST(ProductCostFunctions, LinearFormsLookAtTheStopAsTheyWork)
{
    // A bare SQLite connection that gets only the replaced functions, so the stop they ask for is
    // the callback below and not a CBVDB deadline.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    // sqlite3_close refuses to close while a statement is still open, so the helper below
    // finalizes each one before it returns.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, &sqlite3_close);
    int looks = 0;
    bool stopLater = false;
    // The callback keeps references to looks and stopLater, so the calls must run while both are
    // in scope. With stopLater set, the first look raises looks to 1 and finds no stop, the second
    // raises it to 2 and does. A function that looked only once, at its start, would run to its
    // end.
    ASSERT_EQ(RegisterProductCostFunctions(raw, [&] { return stopLater && ++looks > 1; }), SQLITE_OK);
    const std::string text(4 << 20, 'a');
    // The text consists of 'a' alone, so the searches for 'ab', 'b' or '+' go through all of it in
    // vain, and the trims and the first replace match at each character.
    const char* const calls[] = {
        "instr(?1, 'ab')", "instr(?1, 'b')", "length(replace(?1, 'a', 'b'))", "length(replace(?1, 'ab', 'b'))",
        "length(trim(?1, 'a'))", "length(ltrim(?1, 'a'))", "length(rtrim(?1, 'a'))",
        "?1 LIKE '%ab%'", "?1 LIKE '%+%'", "?1 GLOB '*ab*'",
    };
    // One call a statement: its first look, as it begins, finds no stop.
    const auto answer = [&](const std::string& call) {
        // If the call does not prepare, stmt stays null and sqlite3_step answers SQLITE_MISUSE,
        // which neither expectation below accepts. The unchecked prepare therefore cannot pass
        // unnoticed.
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(raw, ("SELECT " + call).c_str(), -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, text.c_str(), -1, SQLITE_STATIC);
        const int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        return rc;
    };
    for (const char* call : calls) {
        // The run without a stop proves that the call is valid and finishes by itself, so the
        // interruption in the second run can only come from the callback. looks starts again at 0
        // for each call, or the next one would be stopped at its very first look.
        stopLater = false;
        EXPECT_EQ(answer(call), SQLITE_ROW) << call;
        stopLater = true;
        looks = 0;
        EXPECT_EQ(answer(call), SQLITE_INTERRUPT) << call;
    }
}

// The overridden functions answer as SQLite's own on a connection of its own, edge cases of types,
// characters and limits included.
TEST_F(SqlFunctionsTest, OverriddenFunctionsAnswerAsSQLitesOwn)
{
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> plain(raw, &sqlite3_close);
    // Both connections need the same limits, or results at the edge would differ for that reason
    // alone. With 100 for values, 50 letters doubled just fit and 60 do not; with 20 for patterns,
    // one of 21 characters is refused.
    for (sqlite3* each : {db, raw}) {
        sqlite3_limit(each, SQLITE_LIMIT_LENGTH, 100);
        sqlite3_limit(each, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 20);
    }
    // Unlike EvalOn this compares the quoted form, which writes a blob as hex digits and NULL as
    // the word NULL. The second column is therefore never a null pointer and needs no check.
    const auto evalOn = [](sqlite3* on, const std::string& expression) {
        sqlite3_stmt* stmt = nullptr;
        const std::string sql = "SELECT typeof(" + expression + "), quote(" + expression + ")";
        if (sqlite3_prepare_v2(on, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return std::string("error:") + sqlite3_errmsg(on);
        std::string out;
        if (sqlite3_step(stmt) == SQLITE_ROW)
            out = std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) + ":" +
                  reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        else
            out = std::string("error:") + sqlite3_errmsg(on);
        sqlite3_finalize(stmt);
        return out;
    };
    // No answers are written down: the plain connection supplies them, error messages included.
    // Some casts make text that is not valid UTF-8, such as a lone x'a9', the second byte of 'é'.
    // LIKE ignores case for ASCII letters only, hence 'É' against 'é', and '@' against '`', which
    // differ by the same bit as a letter's two cases but are no letters.
    const char* const expressions[] = {
        "instr('abcabc', 'ca')", "instr('abc', '')", "instr('', 'a')", "instr(NULL, 'a')", "instr('a', NULL)",
        "instr(12345, 34)", "instr(1.5, '.')", "instr(x'010203', x'03')", "instr(x'0102', x'')", "instr(x'61', 'a')",
        "instr('a', x'61')", "instr('éaé', 'aé')", "instr('éé', x'a9')", "instr(x'a961', x'a9')",
        "instr(CAST(x'a9a9' AS text), CAST(x'a9' AS text))", "instr(CAST(x'c3a9a9' AS text), CAST(x'a9' AS text))",
        "instr('a' || char(0) || 'b', 'b')", "instr('日本語', '語')",
        "replace('a-b-c', '-', '+')", "replace('aaaa', 'aa', 'b')", "replace('abc', '', 'x')", "replace(5, '', 'x')",
        "replace(NULL, 'a', 'b')", "replace('a', NULL, 'b')", "replace('a', 'a', NULL)", "replace(123, 2, 9)",
        "replace('abc', 'b', '')", "replace(x'616263', 'b', 'x')", "replace('abc', char(0), 'x')",
        "replace(printf('%.*c', 60, 'a'), 'a', 'bb')", "replace(printf('%.*c', 50, 'a'), 'a', 'bb')",
        "replace(printf('%.*c', 100, 'a'), 'a', 'a')", "replace(printf('%.*c', 99, 'a'), 'b', 'c')",
        "trim('xxaxx', 'x')", "ltrim('xxa', 'x')", "rtrim('axx', 'x')", "trim('abc', '')", "trim(NULL, 'a')",
        "trim('a', NULL)", "trim(123, '1')", "trim(x'616263', 'a')", "trim('éaé', 'é')", "trim('éaé', 'éa')",
        "trim('xy' || char(0) || 'yx', 'xy')", "trim('abc', 'c' || char(0) || 'a')", "rtrim('aé', x'a9')",
        "ltrim(CAST(x'c3a9' AS text), CAST(x'c3' AS text))", "trim(1.0, '0.')",
        "'ABC' LIKE 'a%'", "'abc' LIKE 'ABC'", "'abc' LIKE '%B%'", "'abc' LIKE '%%c'", "'abc' LIKE 'a%c%'",
        "'abc' LIKE 'a%b%c'", "'abc' LIKE 'abc%'", "'ab' LIKE 'a%b%c'", "'aXbXc' LIKE '%x%x%'", "'' LIKE '%'",
        "'' LIKE ''", "'a' LIKE ''", "NULL LIKE 'a'", "'a' LIKE NULL", "123 LIKE '1%3'", "1.5 LIKE '%.%'",
        "'ÉA' LIKE 'éa'", "'éa' LIKE '%A'", "'a_c' LIKE 'a_c'", "'abc' LIKE 'a_c'", "'a%' LIKE 'a\\%' ESCAPE '\\'",
        "'abc' LIKE 'a' ESCAPE 'xy'", "'abc' LIKE 'a' ESCAPE NULL", "x'616263' LIKE 'abc'", "'abc' LIKE x'616263'",
        "'a' || char(0) || 'b' LIKE 'a'", "'ab' LIKE 'a' || char(0) || 'x'", "'[a]' LIKE '[a]'",
        "printf('%.*c', 30, 'a') LIKE 'a%'", "'a' LIKE printf('%.*c', 21, '%')", "NULL LIKE printf('%.*c', 21, '%')",
        "'abcabd' LIKE '%abd'", "'aaab' LIKE '%aab'", "'mississippi' LIKE '%issip%'", "'Z' LIKE 'z'", "'@' LIKE '`'",
        "'ABC' GLOB 'A*'", "'ABC' GLOB 'a*'", "'abc' GLOB '*b*'", "'abc' GLOB 'a?c'", "'abc' GLOB '[a-c]*'",
        "'abc' GLOB '*[^a]'", "'a%c' GLOB 'a%c'", "'a_c' GLOB 'a_c'", "'abc' GLOB ''", "'' GLOB '*'",
        "'aXc' GLOB '*X*'", "'aXc' GLOB '*x*'", "x'61' GLOB 'a'", "'éa' GLOB '*a'", "'ab' GLOB '*b*b'",
        "json_patch('{\"a\":1}', '{\"b\":2}')", "json_patch('{\"a\":1}', '{\"a\":null}')", "json_patch('[1]', '2')",
        "json_patch(NULL, '{}')", "json_patch('{', '{}')",
    };
    for (const char* expression : expressions)
        EXPECT_EQ(evalOn(db, expression), evalOn(plain.get(), expression)) << expression;
}

// Terminals T3 in G2 in G1 and a top-level T4; badge user U2 in user group UG1.
class GroupPathTest : public SqlFunctionsTest
{
protected:
    void SetUp() override
    {
        // The base must come first, as it opens the connection that the inserts go to.
        SqlFunctionsTest::SetUp();
        // ParentId 0 marks the top. Terminal 3 is inserted ahead of its parent 2, and its MAC row
        // must not be mistaken for a name. Terminal 5 has a place in the tree but no name, and 9
        // has a name but no place.
        Exec("INSERT INTO Tree (TerminalId, ParentId) VALUES (3, 2), (1, 0), (2, 1), (4, 0), (5, 1);"
             "INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (1, 'Name', 'G1'), (2, 'Name', 'G2'),"
             " (3, 'Name', 'T3'), (4, 'Name', 'T4'), (3, 'MAC', 'x'), (9, 'Name', 'Loose');"
             "INSERT INTO UserTree (UserId, ParentId) VALUES (10, 0), (11, 10);"
             "INSERT INTO Users (UserId, Attribute, Value) VALUES (10, 'Name', 'UG1'), (11, 'Name', 'U2');");
        // The trees are filled from query results, not from the connection, so they have to be
        // rebuilt after the inserts. They supply only the order of the groups; the names are read
        // from the database when a function is called.
        CDataTable tree;
        CDataTable userTree;
        CSqlQuery query;
        query.SetSql("Select * from tree");
        ASSERT_EQ(query.ExecuteInto(conn, tree), SQLITE_OK);
        query.Reset();
        query.SetSql("Select * from usertree");
        ASSERT_EQ(query.ExecuteInto(conn, userTree), SQLITE_OK);
        GetServerGroupTrees().Rebuild(tree, userTree, CDataTable());
    }
    // The trees outlive the fixture, so they are rebuilt from empty tables to keep these terminals
    // out of the tests that follow.
    void TearDown() override { GetServerGroupTrees().Rebuild(CDataTable(), CDataTable(), CDataTable()); }
};

TEST_F(GroupPathTest, PathsFromTheTopGroupDown)
{
    // For terminal 3 the parents run 3, 2, 1, 0, which written from the top gives G1\G2\T3. A
    // terminal without a name still shows its group and the backslash, while one outside the tree
    // gives an empty text whatever its name. Terminals and users have separate trees, so
    // getsentrelname(3) finds nothing.
    const Case cases[] = {
        {"getterminalname(3)", "text:G1\\G2\\T3"},
        {"getterminalname('3')", "text:G1\\G2\\T3"},
        {"getterminalname(4)", "text:T4"},
        {"getterminalname(2)", "text:G1\\G2"},
        {"getterminalname(5)", "text:G1\\"},
        {"getterminalname(9)", "text:"},
        {"getterminalname(NULL)", "text:"},
        {"getsentrelname(11)", "text:UG1\\U2"},
        {"getsentrelname(3)", "text:"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST_F(GroupPathTest, HistoryDatabaseHasTheFunctionsButNoNames)
{
    // The file has the same name as the fixture's but lies in a folder of its own, so the two
    // databases share nothing except the loaded trees.
    CScratchDir historyFile;
    CBVHistDB history;
    history.SetFileName(historyFile.File("test.db"));
    ASSERT_EQ(history.Open(), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(history.GetHandle(),
                                 "SELECT getterminalname(3), timestamptostring('%Y', timestamptoint64(2.5)),"
                                 " tclscript('expr 2*3')",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // EXPECT_STREQ tells a null pointer from an empty string, so this also checks that the
    // function answers an empty text and not NULL.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), "1900");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)), "6");
    sqlite3_finalize(stmt);
}

TEST_F(GroupPathTest, NamesAreReadWithTheCallersRights)
{
    // The tree in memory still knows where terminal 3 belongs, but its names have to be read
    // through this connection. Without rights that read is refused, and the whole path comes out
    // empty instead of as bare backslashes or an error.
    conn.SetRightsMask(0);
    EXPECT_EQ(Eval("getterminalname(3)"), "text:") << "a refused read leaves every name empty";
    conn.SetRightsMask(0x1);
    EXPECT_EQ(Eval("getterminalname(3)"), "text:G1\\G2\\T3");
}

TEST_F(SqlFunctionsTest, TclScriptsRunSafelyWithTheCallersRights)
{
    conn.SetRightsMask(0x1);
    // The order matters: 'set n 5' leaves a variable that the next entry reads, because calls of
    // the same caller share an interpreter. Errors inside a script come back as its text; only a
    // call without a script is an SQL error. Doubled quotes are SQL's way to write one quote
    // inside a literal.
    const Case cases[] = {
        {"tclscript('expr 1+1')", "text:2"},
        {"tclscript('expr 1+1', 'ignored', 3)", "text:2"},
        {"tclscript('set n 5')", "text:5"},
        {"tclscript('set n')", "text:5"},
        {"tclscript('expr {')", "text:missing close-brace"},
        {"tclscript('exec ls')", "text:invalid command name \"exec\""},
        {"tclscript('open /etc/passwd')", "text:invalid command name \"open\""},
        {"tclscript('socket 127.0.0.1 1')", "text:invalid command name \"socket\""},
        {"tclscript('load libc.so.6')", "text:invalid command name \"load\""},
        {"tclscript('file delete x')", "text:invalid command name \"file\""},
        {"tclscript('sqlite3 db x.db')", "text:invalid command name \"sqlite3\""},
        {"tclscript(NULL)", "text:"},
        {"tclscript()", "error:tclscript: a script is needed"},
        {"tclscript('DataTable::RowCount [SqlQuery {SELECT 1 UNION SELECT 2}]')", "text:2"},
        {"tclscript('SqlQuery {INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (7, ''Name'', ''x'')}')",
         "text:{} {}"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
    // The refused insert above answers "{} {}" and not an error, so only the table itself shows
    // that no row arrived.
    EXPECT_EQ(Eval("(SELECT count(*) FROM Terminals)"), "integer:0") << "Connect alone cannot insert";

    // Only the rights change here, not the user name. That is enough to count as another caller
    // and to get an interpreter in which n was never set.
    conn.SetRightsMask(kAllRights);
    EXPECT_EQ(Eval("tclscript('set n')"), "text:can't read \"n\": no such variable")
        << "another caller does not see what the last one left behind";
    Eval("tclscript('SqlQuery {INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (7, ''Name'', ''x'')}')");
    EXPECT_EQ(Eval("(SELECT count(*) FROM Terminals)"), "integer:1") << "the same script with the right";
}

// A procedure that runs a statement of its own, as another user, on the same connection.
class ProcedureAsSystem : public CStoredProcService
{
public:
    explicit ProcedureAsSystem(CBVDB& db) : m_db(db) {}
    bool Execute(const std::string&, CDataTable&, CDataTable& output, const std::string&, int64_t) override
    {
        // Taken before the switch so that both can be put back below. The script that called the
        // procedure goes on running after it returns and must do so under its own name and rights.
        const std::string user = m_db.GetUserName();
        const int64_t rights = m_db.GetRightsMask();
        m_db.SetUserName("System");
        m_db.SetRightsMask(kAllRights);
        CSqlQuery query;
        // Leaves a variable of its own behind and answers whether the outer script's variable kept
        // can be seen: 1 if it can, 0 if not. The column name is what the outer script uses to
        // fetch the answer.
        query.SetSql("SELECT tclscript('set inner 1; info exists kept') AS answer");
        // Runs while the statement of the outer script is still in progress on the same
        // connection.
        query.ExecuteInto(m_db, output);
        m_db.SetUserName(user);
        m_db.SetRightsMask(rights);
        return true;
    }

private:
    // Only a reference: the connection must outlive the service. In the test below it is the
    // fixture's conn.
    CBVDB& m_db;
};

TEST_F(SqlFunctionsTest, ScriptOfAnotherCallerInsideAScript)
{
    // The service is registered outside the fixture and takes over the object passed to it.
    SetStoredProcService(std::make_unique<ProcedureAsSystem>(conn));
    conn.SetUserName("alice");
    conn.SetRightsMask(0x1);
    // The outer script sets kept, creates a table, lets the procedure fill it and reads row 0. It
    // gets 0, since the procedure's script ran as another user and could not see kept.
    EXPECT_EQ(Eval("tclscript('set kept 1; set o [DataTable::Create];"
                   " StoredProc p [DataTable::Create] $o; DataTable::GetAt $o 0 answer')"),
              "text:0")
        << "the inner script runs in an interpreter of its own";
    // Back as alice, the old interpreter is in use again: kept is still there, and inner, set by
    // the other user's script, is not.
    EXPECT_EQ(Eval("tclscript('list [info exists kept] [info exists inner]')"), "text:1 0");
    // Left in place, the service would refer to a connection that is gone once this fixture is
    // destroyed. The checks above are EXPECT and not ASSERT, so a failed one does not skip this
    // line.
    SetStoredProcService(nullptr);
}

}  // namespace
