// What a caller of low rights could once do to the shared configuration database, each tried
// against a real database thread under real caller masks, followed by another caller's ordinary
// request that must be served as if nothing had happened.
#include "CallerContext.h"
#include "ChangeFetch.h"
#include "DatabaseThreadFixture.h"
#include "SqlConn.h"
#include "SqlQuery.h"
#include "SqlThreadedQuery.h"
#include "testing/TempSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int64_t kConnect = 0x3;
// Connect, shadow, reboot and restart terminals, modify and create terminals.
constexpr int64_t kOperator = 0x727;

class CallerAttackTest : public DatabaseThreadFixture
{
protected:
    // Runs as a console caller of that name and mask.
    int RunAs(const std::string& user, int64_t mask, const std::string& sql, CDataTable* result = nullptr)
    {
        const CCallerScope caller({user, 1000});
        CBrevaneQuery query;
        query.UserName = user;
        query.RightsMask = mask;
        query.SetSql(sql);
        CDataTable scratch;
        return query.ExecuteOn(config, result ? result : &scratch);
    }

    // What another connection reads from the file: committed rows of the stored tables only.
    std::string OnDisk(const std::string& sql)
    {
        CSqlConn reader(config.GetDatabaseFile());
        if (reader.Open() != SQLITE_OK) return "no file";
        CSqlQuery query;
        query.SetSql(sql);
        CDataTable rows;
        const int rc = query.ExecuteInto(reader, rows);
        reader.Close();
        if (rc != SQLITE_OK || rows.GetRowCount() == 0) return "error " + std::to_string(rc);
        return rows.GetStringAt(0, 0);
    }

    // An administrator's write after the attack lands in the stored table, committed, and is told
    // to the server core.
    void ExpectAdministratorServed(const std::string& attack)
    {
        Notifications();
        const std::string id = std::to_string(++m_nextId);
        EXPECT_EQ(RunAs("admin", kAllRights,
                        "INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (" + id + ", 'Name', 'T')"),
                  SQLITE_OK)
            << attack;
        EXPECT_EQ(OnDisk("SELECT count(*) FROM Terminals WHERE TerminalId = " + id), "1") << attack;
        EXPECT_EQ(Notifications().size(), 1u) << attack;
        CDataTable who;
        EXPECT_EQ(RunAs("bob", kConnect, "SELECT getusername() AS u", &who), SQLITE_OK) << attack;
        EXPECT_EQ(who.GetRowCount() == 1 ? who.GetStringAt(0, 0) : "", "bob") << attack;
    }

    int m_nextId = 0;
};

TEST_F(CallerAttackTest, RefusedOrHarmlessUnderEveryMask)
{
    const CTempSettings settings("SqlRequestTimeLimit=1\nTclTimeLimit=1\nSqlMaxResultBytes=1000000");
    const char* const kCrossJoin =
        "SELECT count(*) FROM sqlite_master a, sqlite_master b, sqlite_master c, sqlite_master d, "
        "sqlite_master e, sqlite_master f, sqlite_master g";
    const struct
    {
        const char* sql;
        int rc;
        // Where an administrator may do what a lower caller may not.
        int adminRc = -1;
    } attacks[] = {
        // A nested script used to free the table its outer fetch was filling.
        {"SELECT tclscript('SqlQuery {SELECT tclscript(''expr 1'') AS x}')", SQLITE_OK},
        {"SELECT tclscript('set o [DataTable::Create]; StoredProc p [DataTable::Create] $o; llength $o')", SQLITE_OK},
        // A temp table took the shared table's place for every unqualified statement.
        {"CREATE TEMP TABLE Terminals AS SELECT * FROM main.Terminals WHERE 0", SQLITE_AUTH},
        {"CREATE TEMP TABLE BrevanePermissions (GroupName text, Permissions integer)", SQLITE_AUTH},
        {"CREATE TEMP TABLE triggerdata (a)", SQLITE_AUTH},
        {"ANALYZE", SQLITE_AUTH, SQLITE_OK},
        // An open transaction let the caller roll back what others were told was written.
        {"BEGIN", SQLITE_AUTH},
        {"BEGIN IMMEDIATE; SELECT 1", SQLITE_AUTH},
        {"SAVEPOINT s", SQLITE_AUTH},
        // Endless work held the thread for every other caller.
        {kCrossJoin, SQLITE_INTERRUPT},
        {"SELECT count(*) FROM sqlite_master a, sqlite_master b, sqlite_master c, sqlite_master d, sqlite_master e "
         "WHERE tclscript('expr 1') = '1'",
         SQLITE_INTERRUPT},
        {"SELECT tclscript('while 1 {}')", SQLITE_OK},
        // Values and results too big for the server's memory.
        {"SELECT zeroblob(999999999)", SQLITE_TOOBIG},
        {"SELECT zeroblob(400000) FROM (VALUES (1), (2), (3))", SQLITE_TOOBIG},
        // One function call ran far past the deadline.
        {"SELECT length(printf('%.*c', 2000000000, 'x'))", SQLITE_TOOBIG},
        // A tokenizer's function address was handed out and taken from a value.
        {"SELECT fts3_tokenizer('simple')", SQLITE_ERROR},
        {"SELECT fts3_tokenizer('simple', x'4141414141414141')", SQLITE_ERROR},
    };
    for (const int64_t mask : {kConnect, kOperator, kAllRights}) {
        for (const auto& attack : attacks) {
            const std::string label = std::string(attack.sql) + " as mask " + std::to_string(mask);
            const int expected = mask == kAllRights && attack.adminRc != -1 ? attack.adminRc : attack.rc;
            CDataTable result;
            EXPECT_EQ(RunAs("mallory", mask, attack.sql, &result), expected) << label;
            if (expected != SQLITE_OK) {
                EXPECT_EQ(result.GetRowCount(), 0) << label;
            }
            ExpectAdministratorServed(label);
        }
    }
}

// A REPLACE deletes the rows in its way: a caller who may update a table but not delete from it
// may not replace a row, and may run a REPLACE that deletes none.
TEST_F(CallerAttackTest, ReplacingNeedsTheDeleteRight)
{
    constexpr int64_t kModifyTerminals = 0x203;
    ASSERT_EQ(RunAs("admin", kAllRights,
                    "INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (1, 'Name', 'a'), (2, 'Name', 'b')"),
              SQLITE_OK);
    EXPECT_EQ(RunAs("mallory", kModifyTerminals, "UPDATE OR REPLACE Terminals SET TerminalId = 1 WHERE TerminalId = 2"),
              SQLITE_AUTH);
    EXPECT_EQ(RunAs("mallory", kModifyTerminals, "UPDATE OR REPLACE Terminals SET Value = 'c' WHERE TerminalId = 2"),
              SQLITE_OK);
    EXPECT_EQ(RunAs("mallory", kModifyTerminals, "UPDATE Terminals SET Value = 'c' WHERE TerminalId = 2"), SQLITE_OK);
    EXPECT_EQ(OnDisk("SELECT count(*) FROM Terminals"), "2");
}

TEST_F(CallerAttackTest, EndlessScriptsEndWithTheTimeLimitAndTheServersOwnStatementsAreNotLimited)
{
    const CTempSettings settings("SqlRequestTimeLimit=1\nTclTimeLimit=1");
    CDataTable answer;
    EXPECT_EQ(RunAs("mallory", kConnect, "SELECT tclscript('while 1 {}')", &answer), SQLITE_OK);
    EXPECT_EQ(answer.GetRowCount() == 1 ? answer.GetStringAt(0, 0) : "", "time limit exceeded");
    answer = CDataTable();
    EXPECT_EQ(config.EvalTclScript("while 1 {}", kConnect, "mallory", &answer, 0), 0);
    EXPECT_EQ(answer.GetRowCount() == 1 ? answer.GetStringAt(0, 0) : "", "time limit exceeded");

    // Without a caller the statement is the server's own: its script's query still runs after the
    // time a caller's request would have been stopped.
    const CTempSettings unlimitedScripts("SqlRequestTimeLimit=1\nTclTimeLimit=0");
    EXPECT_EQ(Value("SELECT tclscript('after 1200; "
                    "DataTable::RowCount [SqlQuery {SELECT count(*) FROM sqlite_master a, sqlite_master b}]')"),
              "1");
    ExpectAdministratorServed("after the scripts");
}

TEST_F(CallerAttackTest, TheServersOwnRequestsRunAsTheServerWhoeverCameBefore)
{
    int64_t id = 100;
    for (const auto& [user, mask] : {std::pair{"mallory", kConnect}, std::pair{"admin", kAllRights}}) {
        SCOPED_TRACE(user);
        EXPECT_EQ(RunAs(user, mask, "SELECT 1"), SQLITE_OK);
        // A plain query is the server's own request.
        CSqlThreadedQuery own;
        own.SetSql("INSERT INTO Tree (TerminalId, ParentId) VALUES (" + std::to_string(++id) + ", 0)");
        EXPECT_EQ(own.ExecuteOnThread(config), SQLITE_OK);
        EXPECT_EQ(Value("SELECT [user] FROM triggerdata ORDER BY rowid DESC LIMIT 1"), "System");
    }
}

TEST_F(CallerAttackTest, TheServerSurvivesScriptsThatExhaustTcl)
{
    const CTempSettings settings("TclMaxMemoryBytes=134217728");
    for (const std::string script : {"set s x; while 1 {set s $s$s}", "string repeat abcdefgh 300000000"}) {
        CDataTable answer;
        EXPECT_EQ(RunAs("mallory", kConnect, "SELECT tclscript('" + script + "')", &answer), SQLITE_OK) << script;
        EXPECT_EQ(answer.GetRowCount(), 1) << script;
        ExpectAdministratorServed(script + " in SQL");
        answer = CDataTable();
        EXPECT_EQ(config.EvalTclScript(script, kConnect, "mallory", &answer, 0), 0) << script;
        EXPECT_EQ(answer.GetRowCount(), 1) << script;
        ExpectAdministratorServed(script);
    }
}

TEST_F(CallerAttackTest, HugeChangeValuesNeitherStallNorSwellTheChangeFetch)
{
    const CTempSettings settings("SqlMaxResultBytes=1000000");
    constexpr int kHugeBytes = 3900000;
    constexpr int kBacklog = 600;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(RunAs("mallory", kAllRights,
                        "INSERT INTO ConfigurationOverride (ObjectId, ObjectType) VALUES (" + std::to_string(i) +
                            ", printf('%.*c', " + std::to_string(kHugeBytes) + ", 'x'))"),
                  SQLITE_OK);
    // One lead byte and continuation bytes after it: one character to SQLite, millions of bytes.
    ASSERT_EQ(RunAs("mallory", kAllRights,
                    "INSERT INTO ConfigurationOverride (ObjectId, ObjectType) VALUES (9, CAST(x'C0' || "
                    "zeroblob(0) || replace(hex(zeroblob(1000000)), '00', x'8080') AS TEXT))"),
              SQLITE_OK);
    CStringArrayEx backlog;
    for (int i = 0; i < kBacklog; ++i)
        backlog.push_back("INSERT INTO Tree (TerminalId, ParentId) VALUES (" + std::to_string(i + 1) + ", 0)");
    ASSERT_EQ(config.ExecuteQueriesAsSystem(backlog, nullptr, 0), SQLITE_OK);

    // The server's own fetch is not held to the callers' limit; batch by batch it drains all, in order.
    std::vector<std::string> cut;
    int64_t fetched = 0;
    int64_t lastId = 0;
    for (CDataTable batch; config.GetTriggerData(batch) == SQLITE_OK && batch.GetRowCount() > 0; batch = CDataTable()) {
        EXPECT_LE(batch.GetRowCount(), 2 * kChangeBatchRows);
        for (int64_t row = 0; row < batch.GetRowCount(); ++row) {
            EXPECT_GT(batch.GetInt64(row, "id"), lastId);
            lastId = batch.GetInt64(row, "id");
            const bool invalidText = batch.GetString(row, "DataColumnValue_0") == "9";
            if (batch.GetString(row, "table") == "ConfigurationOverride" && !invalidText)
                cut.push_back(batch.GetString(row, "DataColumnValue_1"));
            EXPECT_LE(batch.GetString(row, "DataColumnValue_1").size(), size_t(kChangeValueLength));
        }
        fetched += batch.GetRowCount();
    }
    EXPECT_EQ(fetched, 4 + kBacklog);
    EXPECT_EQ(cut, std::vector<std::string>(3, std::string(kChangeValueLength, 'x')));
    EXPECT_EQ(Value("SELECT min(length(ObjectType)) FROM ConfigurationOverride WHERE ObjectId < 9"),
              std::to_string(kHugeBytes));
    EXPECT_EQ(Value("SELECT count(*) FROM triggerdata"), "0");

    // Later changes come through, and a caller's read of the huge rows is still held to the limit.
    ExpectAdministratorServed("after the huge change rows");
    CDataTable changes;
    ASSERT_EQ(config.GetTriggerData(changes), SQLITE_OK);
    EXPECT_EQ(changes.GetRowCount(), 1);
    EXPECT_EQ(RunAs("mallory", kConnect, "SELECT ObjectType FROM ConfigurationOverride"), SQLITE_TOOBIG);
}

TEST_F(CallerAttackTest, TheCallersResultLimitHoldsForAllStatementsOfAMultipleRequest)
{
    const CTempSettings settings("SqlMaxResultBytes=1000000");
    const auto run = [&](int statements, bool asCaller, int64_t& rows) {
        std::optional<CCallerScope> caller;
        if (asCaller) caller.emplace(CCallerIdentity{"mallory", 1000});
        std::vector<CDataTable> tables{size_t(statements)};
        DataTableList results;
        CStringArrayEx list;
        for (CDataTable& table : tables) {
            results.push_back(&table);
            list.push_back("SELECT zeroblob(400000) AS b");
        }
        const int rc = config.ExecuteMultipleQueries(list, &results, "mallory", kConnect, 0);
        rows = 0;
        for (const CDataTable& table : tables) rows += table.GetRowCount();
        return rc;
    };
    const struct
    {
        int statements;
        bool asCaller;
        int rc;
        int64_t rows;
    } cases[] = {
        {2, true, SQLITE_OK, 2},
        // Each statement is under the limit, their answer together is not: nothing is kept.
        {3, true, SQLITE_TOOBIG, 0},
        {30, true, SQLITE_TOOBIG, 0},
        // The server's own requests are not held to the callers' limit.
        {3, false, SQLITE_OK, 3},
    };
    for (const auto& c : cases) {
        int64_t rows = -1;
        EXPECT_EQ(run(c.statements, c.asCaller, rows), c.rc) << c.statements << " as caller " << c.asCaller;
        EXPECT_EQ(rows, c.rows) << c.statements << " as caller " << c.asCaller;
    }
    ExpectAdministratorServed("after the multiple requests");
}

TEST_F(CallerAttackTest, StatementListsCannotOpenATransaction)
{
    // The list's own transaction wraps it: a BEGIN inside is refused and the whole list undone.
    EXPECT_EQ(config.ExecuteQueries(List({"INSERT INTO Tree (TerminalId, ParentId) VALUES (1, 0)", "BEGIN"}), nullptr,
                                    nullptr, "mallory", kOperator, 0),
              SQLITE_AUTH);
    EXPECT_EQ(OnDisk("SELECT count(*) FROM Tree"), "0");
    ExpectAdministratorServed("statement list");
}

}  // namespace
