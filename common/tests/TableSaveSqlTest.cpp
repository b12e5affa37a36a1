#include "DataTable.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Db = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

// The connection is wrapped before the schema runs, so it is closed on every path. sqlite3_close
// refuses while statements are open, which is why the helpers finalize theirs before returning.
Db Open(const char* schema)
{
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    Db db(raw, sqlite3_close);
    EXPECT_EQ(sqlite3_exec(raw, schema, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    return db;
}

// The rows of a statement as text columns, as a schema table is read.
CDataTable QueryText(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    CDataTable table(0);
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) table.AddColumn(sqlite3_column_name(stmt, c), 1);
    while (sqlite3_step(stmt) == SQLITE_ROW)
    {
        int64_t row = table.AddEmptyRows(1);
        // SQLite gives a null pointer for NULL, as in the default column of table_info when a
        // column has no default. The pointer lasts only until the next step or finalize.
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            table.LoadStringAt(row, c, reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
    }
    sqlite3_finalize(stmt);
    return table;
}

// The table shaped by its schema and filled with its rows, without changes.
CDataTable Load(sqlite3* db, const std::string& name)
{
    CDataTable table(0);
    EXPECT_EQ(table.CreateFromSchema(QueryText(db, "PRAGMA table_info(" + name + ")")), 0);
    sqlite3_stmt* stmt = nullptr;
    // Ordering by rowid fixes which row has which index, and the tests address the rows they edit
    // by index.
    EXPECT_EQ(sqlite3_prepare_v2(db, ("SELECT * FROM " + name + " ORDER BY rowid").c_str(), -1, &stmt, nullptr), SQLITE_OK);
    while (sqlite3_step(stmt) == SQLITE_ROW)
    {
        int64_t row = table.AddEmptyRows(1);
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
        {
            // The column kind from the schema picks the load call: 3 is a 64-bit integer, 6 a
            // double, 7 a blob, and the rest is read as text. For a blob of length zero SQLite
            // returns a null pointer with size 0.
            switch (table.GetColumnTypeAt(c))
            {
            case 3: table.LoadInt64At(row, c, sqlite3_column_int64(stmt, c)); break;
            case 6: table.LoadDoubleAt(row, c, sqlite3_column_double(stmt, c)); break;
            case 7: table.LoadBlobAt(row, c, CBlob(sqlite3_column_blob(stmt, c), size_t(sqlite3_column_bytes(stmt, c)))); break;
            default: table.LoadStringAt(row, c, reinterpret_cast<const char*>(sqlite3_column_text(stmt, c))); break;
            }
        }
    }
    sqlite3_finalize(stmt);
    // From here on the loaded rows count as unchanged. Without this, a freshly loaded table could
    // not give an empty list of statements.
    table.AcceptChanges();
    return table;
}

// Joins each row into one string such as "2|b|20", so that a whole result can be compared at once.
std::vector<std::string> Rows(sqlite3* db, const std::string& sql)
{
    CDataTable table = QueryText(db, sql);
    std::vector<std::string> rows;
    for (int64_t row = 0; row < table.GetRowCount(); ++row)
    {
        std::string text;
        for (int64_t c = 0; c < table.GetColumnCount(); ++c) text += (c ? "|" : "") + table.GetStringAt(row, c);
        rows.push_back(text);
    }
    return rows;
}

// ASSERT needs a function returning void and leaves only this one, so the caller goes on after a
// failure. The transaction is then left open, and the row comparison that follows in the test
// shows what was done up to that point.
void Execute(sqlite3* db, const std::vector<std::string>& statements)
{
    ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const auto& sql : statements)
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
}

TEST(TableSaveSql, StoresModifiedAddedAndRemovedRows)
{
    Db db = Open("CREATE TABLE Terminals (Id integer primary key, Name text default 'Auto''Term', Value integer default 7);"
                 "INSERT INTO Terminals VALUES (1,'a',10),(2,'b',20),(3,'c',30),(17,'x',0);");
    CDataTable table = Load(db.get(), "Terminals");
    ASSERT_EQ(table.GetKeyColumnCount(), 1);
    EXPECT_EQ(table.GetKeyColumnName(0), "Id");

    table.SetString(3, "Name", "O'Neil");      // Id 17
    table.SetInt64(2, "Id", 33);               // a changed key: the row is found by its old one
    table.SetInt64(2, "Value", 31);
    // Removing row 0 shifts the later rows down, so the edits by index come before it.
    table.RemoveRows(0, 1);                     // Id 1
    // A new row starts with the schema's defaults, which is where the 7 in the INSERT comes from.
    int64_t added = table.AddRows(1);
    table.SetString(added, "Name", "x");
    EXPECT_EQ(table.GetString(added, "Name"), "x");

    std::vector<std::string> statements{"kept"};
    ASSERT_EQ(table.BuildSaveSql("Terminals", false, statements), 0);
    // New statements go behind what the list already holds, in the order deletes, updates,
    // inserts. An update sets only the changed columns and finds its row by the loaded key, so Id
    // 3 becomes 33 with WHERE [Id]=3.
    EXPECT_EQ(statements, (std::vector<std::string>{
                              "kept",
                              "DELETE FROM Terminals WHERE [Id]=1",
                              "UPDATE Terminals SET [Id]=33, [Value]=31 WHERE [Id]=3",
                              "UPDATE Terminals SET [Name]='O''Neil' WHERE [Id]=17",
                              "INSERT INTO Terminals ([Name],[Value]) VALUES ('x',7)",
                          }));
    statements.erase(statements.begin());
    Execute(db.get(), statements);
    // The INSERT names no Id, so SQLite assigns the largest one plus one: 33 + 1 = 34.
    EXPECT_EQ(Rows(db.get(), "SELECT * FROM Terminals ORDER BY Id"),
              (std::vector<std::string>{"2|b|20", "17|O'Neil|0", "33|c|31", "34|x|7"}));

    std::vector<std::string> none;
    // A table loaded again and left alone must produce no statements.
    ASSERT_EQ(Load(db.get(), "Terminals").BuildSaveSql("Terminals", false, none), 0);
    EXPECT_TRUE(none.empty());
}

TEST(TableSaveSql, CompositeAndBlobKeysNameEveryKeyColumn)
{
    Db db = Open("CREATE TABLE Pairs (Host text, Port integer, Tag blob, Note text, primary key (Host, Port, Tag));"
                 "INSERT INTO Pairs VALUES ('a',1,X'00ff','one'),('a',2,X'01','two'),('b',1,X'','three');");
    CDataTable table = Load(db.get(), "Pairs");
    ASSERT_EQ(table.GetKeyColumnCount(), 3);
    table.SetString(2, "Note", "drei");
    // Host is part of the key, so the update has to look for the old value 'a' while it writes
    // 'c'.
    table.SetString(0, "Host", "c");
    table.SetInt64(1, "Port", 9);  // a removed row is deleted by the key the database holds
    table.RemoveRows(1, 1);

    std::vector<std::string> statements;
    ASSERT_EQ(table.BuildSaveSql("Pairs", true, statements), 0);
    // Port is still 2 here although the cell was set to 9 before the row was removed; a WHERE with
    // 9 would match no row.
    EXPECT_EQ(statements.front(), "DELETE FROM Pairs WHERE [Host]='a' AND [Port]=2 AND [Tag]=X'01'");
    Execute(db.get(), statements);
    // hex makes the blob readable, and the empty Tag of row b shows as nothing between two bars.
    EXPECT_EQ(Rows(db.get(), "SELECT Host, Port, hex(Tag), Note FROM Pairs ORDER BY Host"),
              (std::vector<std::string>{"b|1||drei", "c|1|00FF|one"}));
}

TEST(TableSaveSql, RefusesWhatWouldChangeTheWrongRows)
{
    // Without a key there is no WHERE that singles out the changed row.
    CDataTable keyless(0);
    keyless.AddColumn("Name", 1);
    keyless.AddEmptyRows(1);
    keyless.SetString(0, "Name", "x");

    CDataTable odd(0);
    odd.AddColumn("Id", 3);
    odd.AddColumn("count(*)", 3);
    odd.AddKeyColumn("Id");
    odd.AddRows(1);

    // Id is declared as key but has no column, so no key value can be given for the row.
    CDataTable missingKey(0);
    missingKey.AddColumn("Name", 1);
    missingKey.AddKeyColumn("Id");
    missingKey.AddEmptyRows(1);
    missingKey.SetString(0, "Name", "x");

    // This table has nothing wrong with it, so the two cases that use it are refused for their
    // table names alone.
    CDataTable plain(0);
    plain.AddColumn("Id", 3);
    plain.AddKeyColumn("Id");
    plain.AddRows(1);

    struct Case
    {
        const char* name;
        const CDataTable* table;
        const char* tableName;
    } cases[] = {
        {"modified row without key", &keyless, "T"},
        {"column name passed through unquoted", &odd, "T"},
        {"key without its column", &missingKey, "T"},
        {"table name that is not a plain name", &plain, "T; DROP TABLE T"},
        {"empty table name", &plain, ""},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> statements{"kept"};
        EXPECT_EQ(c.table->BuildSaveSql(c.tableName, false, statements), SQLITE_ERROR) << c.name;
        // A refusal leaves the caller's list exactly as it was, without the statements built
        // before the problem was found.
        EXPECT_EQ(statements, std::vector<std::string>{"kept"}) << c.name;
    }
}

TEST(TableSaveSql, SchemaGivesKindsDefaultsAndKeys)
{
    Db db = Open("CREATE TABLE S (Id integer, Name TEXT default 'it''s', Size int default 5, Ratio real default 1.5,"
                 " Data blob, Word string default 'w', primary key (Name, Id))");
    CDataTable schema = QueryText(db.get(), "PRAGMA table_info(S)");
    CDataTable table(0);
    ASSERT_EQ(table.CreateFromSchema(schema), 0);
    // INT and INTEGER both give kind 3, TEXT and STRING both give 1, and the case of the type word
    // does not matter.
    const std::pair<const char*, int> kinds[] = {{"Id", 3}, {"Name", 1}, {"Size", 3}, {"Ratio", 6}, {"Data", 7}, {"Word", 1}};
    ASSERT_EQ(table.GetColumnCount(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(table.GetColumnName(i), kinds[i].first);
        EXPECT_EQ(table.GetColumnTypeAt(i), kinds[i].second) << kinds[i].first;
    }
    CStringArrayEx keys;
    table.GetKeyColumns(keys);
    // The keys come in column order, Id before Name, although the PRIMARY KEY clause names them
    // the other way round.
    EXPECT_EQ(keys, (std::vector<std::string>{"Id", "Name"}));
    table.AddRows(1);
    // The schema holds the default as an SQL literal, so its outer quotes are removed and the
    // doubled one becomes single.
    EXPECT_EQ(table.GetString(0, "Name"), "it's");
    EXPECT_EQ(table.GetInt64(0, "Size"), 5);
    EXPECT_DOUBLE_EQ(table.GetDouble(0, "Ratio"), 1.5);
    EXPECT_EQ(table.GetString(0, "Word"), "w");

    CDataTable applied(0);
    // The column is found despite the different case of its name, and so gets the default 5 of
    // Size.
    applied.AddColumn("size", 2);
    applied.AddColumn("Other", 1);
    applied.ApplySchema(schema);
    applied.GetKeyColumns(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"Id", "Name"})) << "keys are added even without their column";
    applied.AddRows(1);
    EXPECT_EQ(applied.GetInt(0, "size"), 5);

    Db odd = Open("CREATE TABLE O (a integer, b numeric)");
    CDataTable emptied(0);
    emptied.AddColumn("x", 1);
    // One unknown type word, numeric, fails the whole call. The valid column a is not kept, and
    // the earlier column x is gone too.
    EXPECT_EQ(emptied.CreateFromSchema(QueryText(odd.get(), "PRAGMA table_info(O)")), SQLITE_ERROR);
    EXPECT_EQ(emptied.GetColumnCount(), 0) << "an unknown type word gives no columns, not a guessed kind";
}

}  // namespace
