// What a caller of low rights could once do to the shared configuration database, each tried
// against a real database thread under real caller masks, followed by another caller's ordinary
// request that must be served as if nothing had happened.
#include "CallerContext.h"
#include "DatabaseThreadFixture.h"
#include "SqlConn.h"
#include "SqlQuery.h"
#include "SqlThreadedQuery.h"
#include "testing/TempSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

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
