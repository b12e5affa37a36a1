/*
 * Checks the SQL text that a builder assembles from tables, columns, conditions and values added
 * one call at a time. GetSql joins the parts according to the statement type, so most tests fill a
 * builder and compare the whole string, spacing included. Other tests cover name quoting, return
 * values and errors. The last one runs built statements in an in-memory SQLite database to show
 * that quoted text is not read as SQL.
 */
#include "ConstructSql.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// One row of the table below: build fills a fresh builder, expected is the exact text, and name
// labels a failure.
struct BuildCase
{
    const char* name;
    std::function<void(CConstructSql&)> build;
    const char* expected;
};

TEST(ConstructSql, BuildsTheStatementTexts)
{
    const BuildCase cases[] = {
        {"select with quoted condition",
         [](CConstructSql& s) {
             s.SetTable("Terminals", CConstructSql::StatementSelect);
             s.AddColumn("Name");
             // The final true asks for a quoted value: a'b gets its apostrophe doubled and becomes
             // 'a''b'.
             s.AddWhereString("MAC", "a'b", "=", "AND", true);
         },
         "SELECT [Name] FROM Terminals WHERE [MAC]='a''b'"},
        {"parenthesised group",
         [](CConstructSql& s) {
             s.SetTable("T", CConstructSql::StatementSelect);
             // The conjunction belongs after its condition. This AND therefore stands before the
             // group, the OR of b joins b to c, and the AND of c is dropped because nothing
             // follows it.
             s.AddWhereInt("a", 1, "=", "AND");
             s.OpenParenthesis();
             s.AddWhereInt("b", 2, "=", "OR");
             s.AddWhereInt("c", 3, "=", "AND");
             s.CloseParenthesis();
         },
         "SELECT  *  FROM T WHERE [a]=1 AND  ([b]=2 OR [c]=3) "},
        {"update",
         [](CConstructSql& s) {
             s.SetTable("Terminals", CConstructSql::StatementUpdate);
             s.AddSetString("Name", "x", true);
             s.AddSetInt("Id", 5);
             s.AddWhereInt("Id", 3, "=", "AND");
         },
         "UPDATE Terminals SET [Name]='x', [Id]=5 WHERE [Id]=3"},
        {"insert",
         [](CConstructSql& s) {
             s.SetTable("Terminals", CConstructSql::StatementInsert);
             s.AddValueString("Name", "x", true);
             s.AddValueInt("Id", 5);
         },
         "INSERT INTO Terminals ([Name],[Id]) VALUES ('x',5)"},
        {"select star", [](CConstructSql& s) { s.SetTable("T", CConstructSql::StatementSelect); },
         "SELECT  *  FROM T"},
        {"select with everything",
         [](CConstructSql& s) {
             s.SetTable("Tree", CConstructSql::StatementSelect);
             s.SetDistinct(true);
             // A dotted name is split at the dot and each part is bracketed.
             s.AddColumn("Tree.TerminalId");
             s.AddColumnAs("count(*)", "n");
             // The condition is copied as given, and the empty third argument means no alias.
             s.AddJoinOn("MonitorConnections", "MonitorConnections.TerminalId = Tree.TerminalId", "", "left join");
             s.AddJoin("Terminals", "TerminalId", "Tree", "TerminalId", "t", "join");
             // 2^32 needs the 64-bit variant.
             s.AddWhereInt64("ParentId", 4294967296LL, ">=", "AND");
             s.AddGroupBy("Tree.TerminalId");
             s.AddOrderBy("n", "DESC");
             // Only the first dot separates, so a.b.c becomes [a].[b.c].
             s.AddOrderBy("a.b.c", "ASC");
             s.SetLimit(10, 5);
         },
         "SELECT distinct [Tree].[TerminalId],count(*) as n FROM Tree"
         " left join MonitorConnections on MonitorConnections.TerminalId = Tree.TerminalId"
         " join Terminals as t on Terminals.TerminalId = Tree.TerminalId"
         " WHERE [ParentId]>=4294967296 GROUP BY [Tree].[TerminalId] ORDER BY [n] DESC,[a].[b.c] ASC"
         " Limit 10 offset 5 "},
        {"aliases and limit",
         [](CConstructSql& s) {
             s.ReplaceTableAs("Terminals", "t");
             s.AddTableAs("Tree", "r");
             s.SetStatementType(CConstructSql::StatementSelect);
             // Doubles are written with six decimals, so 1.5 becomes 1.500000.
             s.AddWhereDouble("v", 1.5, "<=", "AND");
             // With no offset given, the offset clause is left out.
             s.SetLimit(3);
         },
         "SELECT  *  FROM Terminals as t,Tree as r WHERE [v]<=1.500000 Limit 3 "},
        {"insert without names, conflict action, blob and raw values",
         [](CConstructSql& s) {
             s.SetTable("T", CConstructSql::StatementInsert);
             s.SetConflictAction("IGNORE");
             // Empty names leave out the column list. Unquoted, NULL stays the SQL keyword,
             // whereas the quoted empty text on the next line becomes ''.
             s.AddValueString("", "NULL", false);
             s.AddValueString("", "", true);
             // The explicit length keeps the view at two bytes, written as the hex literal
             // X'01ab'.
             s.AddValueBlob("", std::string_view("\x01\xab", 2));
             s.AddValueBlob("", "");
             s.AddValueInt64("", -7);
             s.AddValueDouble("", 2.0);
         },
         "INSERT OR IGNORE INTO T VALUES (NULL,'',X'01ab',X'',-7,2.000000)"},
        {"replace ignores the conflict action",
         [](CConstructSql& s) {
             s.SetTable("T", CConstructSql::StatementReplace);
             // Kept by the builder but not written: the OR clause appears for INSERT and UPDATE,
             // while REPLACE already names its own conflict handling.
             s.SetConflictAction("IGNORE");
             s.AddValueInt("Id", 1);
         },
         "REPLACE INTO T ([Id]) VALUES (1)"},
        {"update with conflict action drops select-only parts",
         [](CConstructSql& s) {
             s.SetTable("T", CConstructSql::StatementUpdate);
             s.SetConflictAction("IGNORE");
             s.AddSetBlob("b", "\xff");
             s.AddSetDouble("d", 0.25);
             s.AddSetInt64("i", 1);
             // Order and limit are accepted here, yet only a SELECT prints them.
             s.AddOrderBy("i", "ASC");
             s.SetLimit(1);
         },
         "UPDATE OR IGNORE T SET [b]=X'ff', [d]=0.250000, [i]=1"},
        {"update without pairs", [](CConstructSql& s) {
             s.SetTable("T", CConstructSql::StatementUpdate);
             // The final false writes the value as it stands, giving 5 and not '5'. The caller
             // answers for such text being valid SQL.
             s.AddWhereString("Id", "5", "=", "AND", false);
         },
         "UPDATE T SET  WHERE [Id]=5"},
        {"delete with or conditions",
         [](CConstructSql& s) {
             s.SetTable("T", CConstructSql::StatementDelete);
             s.AddWhereInt("a", 1, "=", "AND");
             s.AddWhereClause("b IS NULL", "AND");
             // Index 0 is the first condition, so its trailing AND turns into OR between the two.
             s.SetConjunction(0, "OR");
         },
         "DELETE FROM T WHERE [a]=1 OR b IS NULL"},
        {"marks that never match are not written",
         [](CConstructSql& s) {
             s.SetTable("T", CConstructSql::StatementDelete);
             // Closing before the first condition and opening after the last have nothing to
             // enclose, so neither mark reaches the text.
             s.CloseParenthesis();
             s.AddWhereInt("a", 1, "=", "AND");
             s.OpenParenthesis();
         },
         "DELETE FROM T WHERE [a]=1"},
        {"create and unknown types build nothing",
         [](CConstructSql& s) { s.SetTable("T", CConstructSql::StatementCreate); }, ""},
        {"ready text wins", [](CConstructSql& s) {
             s.SetTable("T", CConstructSql::StatementSelect);
             // Ready text replaces everything built from parts, including the table and type set
             // before it.
             s.SetSql("PRAGMA x");
         },
         "PRAGMA x"},
    };
    for (const auto& c : cases)
    {
        // A new builder for each case keeps parts from leaking into the next.
        CConstructSql sql;
        c.build(sql);
        EXPECT_EQ(sql.GetSql(), c.expected) << c.name;
    }
}

TEST(ConstructSql, QuotesNames)
{
    // Stars and function calls must stay bare to keep their meaning. A closing bracket cannot be
    // written inside [ ], so such a part takes double quotes, with inner ones doubled; the choice
    // is made per part, as t.c] shows.
    const std::pair<const char*, const char*> cases[] = {
        {"Name", "[Name]"},     {"Tree.TerminalId", "[Tree].[TerminalId]"}, {"count(*)", "count(*)"},
        {"*", "*"},             {"a.b.c", "[a].[b.c]"},                     {"My Col", "[My Col]"},
        {"x]y", "\"x]y\""},     {"a\"]b", "\"a\"\"]b\""},                     {"t.c]", "[t].\"c]\""},
    };
    for (const auto& [name, quoted] : cases) EXPECT_EQ(CConstructSql::QuoteName(name), quoted) << name;
}

TEST(ConstructSql, QuoteIdentifierKeepsTheWholeTextOneName)
{
    // Unlike QuoteName, a dot does not split here: main.Version is one name.
    const std::pair<const char*, const char*> cases[] = {
        {"Tree", "[Tree]"}, {"main.Version", "[main.Version]"}, {"x] y", "\"x] y\""}, {"a\"]b", "\"a\"\"]b\""},
    };
    for (const auto& [name, quoted] : cases) EXPECT_EQ(SqlQuoteIdentifier(name), quoted) << name;
}

TEST(ConstructSql, ResetKeepsTablesTypeAndDistinct)
{
    CConstructSql sql;
    sql.SetTable("T", CConstructSql::StatementSelect);
    sql.SetDistinct(true);
    sql.AddColumn("a");
    sql.AddWhereInt("a", 1, "=", "AND");
    sql.AddOrderBy("a", "ASC");
    sql.SetLimit(2);
    sql.SetSql("ready");
    // Columns, conditions, order, limit and the ready text all go, so the text is built from parts
    // again.
    sql.Reset();
    EXPECT_EQ(sql.GetSql(), "SELECT distinct  *  FROM T");
    EXPECT_EQ(sql.GetStatementType(), CConstructSql::StatementSelect);
}

TEST(ConstructSql, ConjunctionsAndCounts)
{
    CConstructSql sql;
    // -1 stands for the last condition; with none present there is no old conjunction to return.
    EXPECT_EQ(sql.SetConjunction(-1, "OR"), "");
    EXPECT_EQ(sql.AddWhereInt("a", 1, "=", "AND"), 0);
    EXPECT_EQ(sql.AddWhereInt("b", 1, "=", "AND"), 1);
    // The old conjunction comes back: -1 reaches condition 1 and returns its AND, and the next
    // call finds the OR just stored there.
    EXPECT_EQ(sql.SetConjunction(-1, "OR"), "AND");
    EXPECT_EQ(sql.SetConjunction(1, "X"), "OR");
    EXPECT_EQ(sql.SetConjunction(2, "X"), "");
    // Conditions and values return the index of the new entry, starting at 0, whereas the set,
    // column, group and join calls below return how many there are now.
    EXPECT_EQ(sql.AddValueInt("", 1), 0);
    EXPECT_EQ(sql.AddValueInt("a", 1), 1);
    EXPECT_EQ(sql.AddValueBlob("b", "x"), 2);
    EXPECT_EQ(sql.AddSetInt("a", 1), 1);
    EXPECT_EQ(sql.AddColumn("a"), 1);
    EXPECT_EQ(sql.AddGroupBy("a"), 1);
    EXPECT_EQ(sql.AddJoinOn("t", "c", "", "join"), 1);
    // Only the single quote is doubled, since double quotes, brackets and backslashes have no
    // special meaning inside an SQL string literal.
    EXPECT_EQ(SqlEscapeQuotes("it's \"x\" [y] \\"), "it''s \"x\" [y] \\");
}

TEST(ConstructSql, BadIndexesThrow)
{
    CConstructSql sql;
    EXPECT_THROW(sql.GetTable(0), std::invalid_argument);
    sql.SetStatementType(CConstructSql::StatementDelete);
    // A DELETE needs a table, and none has been added yet.
    EXPECT_THROW(sql.GetSql(), std::invalid_argument);
    sql.AddTableAs("A", "a");
    sql.AddTable("B");
    sql.SetStatementType(CConstructSql::StatementSelect);
    // A has an alias and B has none; a SELECT over this mix is refused.
    EXPECT_THROW(sql.GetSql(), std::invalid_argument);
    EXPECT_EQ(sql.GetTable(1), "B");
}

// The quoting holds against SQLite itself: hostile names and values stay data.
TEST(ConstructSql, HostileNamesAndValuesStayData)
{
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    // Closes the database on every way out, including a failed ASSERT.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
    // The bracket would end a bracketed name and the quote a double-quoted one, so this name tests
    // both forms.
    const char* column = "x] = 1; DROP TABLE T; --\"";
    const char* value = "'); DROP TABLE T; --";
    // The same name quoted by hand: its final quote is doubled, then the closing one follows.
    ASSERT_EQ(sqlite3_exec(db.get(), "CREATE TABLE T (\"x] = 1; DROP TABLE T; --\"\"\" TEXT)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);

    CConstructSql insert;
    insert.SetTable("T", CConstructSql::StatementInsert);
    insert.AddValueString(column, value, true);
    // sqlite3_exec runs each statement in the text, so a DROP that escaped its quotes would really
    // remove the table.
    ASSERT_EQ(sqlite3_exec(db.get(), insert.GetSql().c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << insert.GetSql();

    CConstructSql select;
    select.SetTable("T", CConstructSql::StatementSelect);
    select.AddColumnAs("count(*)", "n");
    select.AddWhereString(column, value, "=", "AND", true);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), select.GetSql().c_str(), -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // One match shows that the table still exists and that the value was stored and compared
    // unchanged.
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
    // Must come before db closes, because sqlite3_close refuses a connection with unfinished
    // statements.
    sqlite3_finalize(stmt);
}

}  // namespace
