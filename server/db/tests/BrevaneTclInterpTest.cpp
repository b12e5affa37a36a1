/*
 * Runs Tcl scripts on a real database thread and checks the answer, which comes back as a table
 * even for a script error. Run evaluates a script under a given user and rights and turns the
 * table into text lines: column names first, then rows, with a bar between cells. What a script
 * changed is checked by a separate query, since a refused statement does not fail the script.
 * Procedure and partner services are installed globally, so the tests that set them take them out
 * at the end.
 */
#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "StoredProcService.h"
#include "TablePolicy.h"
#include "testing/TableDump.h"
#include "testing/ScratchDir.h"

#include "RecordingSync.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class EvalTclScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        thread.SetDatabaseFile(file.File("test.db"));
        ASSERT_TRUE(thread.StartThread());
    }

    Lines Run(const std::string& script, const std::string& user, int64_t rights, int forward = 0)
    {
        CDataTable table;
        EXPECT_EQ(thread.EvalTclScript(script, rights, user, &table, forward), 0) << script;
        return Dump(table);
    }

    std::string TerminalCount()
    {
        CBrevaneQuery query;
        // A fresh query starts with full rights, so the count does not depend on the rights of the
        // script's caller.
        query.SetSql("SELECT count(*) FROM Terminals");
        CDataTable rows;
        if (query.ExecuteInto(thread, rows) != SQLITE_OK || rows.GetRowCount() != 1) return "error";
        return rows.GetStringAt(0, 0);
    }

    // Declared before the thread, so the directory is destroyed after it and outlives the open
    // database.
    CScratchDir file;
    CDBThread thread;
};

const char* const kInsert = "SqlQuery {INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (1, 'Name', 'T1')}";

TEST_F(EvalTclScriptTest, AnswersAsTablesInASafeInterpreter)
{
    const struct
    {
        const char* script;
        Lines table;
    } cases[] = {
        {"expr 1+1", {"result", "2"}},
        {"set results [SqlQuery {SELECT 7 AS n, 'x' AS s}]; expr 5", {"n|s", "7|x"}},
        {"SqlQuery {SELECT count(*) AS n FROM Terminals}", {"n", "0"}},
        {"SqlQuery {SELECT * FROM nowhere}", {""}},
        {"puts a; puts b", {"result", "ab"}},
        {"exec ls", {"result", "invalid command name \"exec\""}},
        {"open /etc/passwd", {"result", "invalid command name \"open\""}},
        {"sqlite3 db /tmp/x.db", {"result", "invalid command name \"sqlite3\""}},
        {"SqlQuery", {"result", "wrong # args: should be \"SqlQuery query\""}},
        {"StoredProc a b", {"result", "wrong # args: should be \"StoredProc o1 o2 o3\""}},
    };
    // In the second case the answer is the fetched table, not the 5 of the last command. A failed
    // SELECT gives an empty table, while an unknown command gives its message under `result`.
    for (const auto& c : cases) EXPECT_EQ(Run(c.script, "alice", 0x1), c.table) << c.script;
}

TEST_F(EvalTclScriptTest, DatabaseCommandsCarryTheCallersRights)
{
    Run(kInsert, "alice", 0x1);
    EXPECT_EQ(TerminalCount(), "0") << "Connect alone cannot insert";
    Run(kInsert, "admin", kAllRights);
    EXPECT_EQ(TerminalCount(), "1");
    EXPECT_EQ(Run("SqlQuery {SELECT getusername() AS u}", "alice", 0x1), (Lines{"u", "alice"}));
}

// Records the user and rights each procedure call carried.
class RecordingProcedures : public CStoredProcService
{
public:
    bool Execute(const std::string& name, CDataTable&, CDataTable& output, const std::string& userName,
                 int64_t rightsMask) override
    {
        const int64_t column = output.AddColumnOfType("call", "text");
        output.SetStringAt(output.AddRows(1), column, name + " " + userName + " " + std::to_string(rightsMask));
        return true;
    }
};

TEST_F(EvalTclScriptTest, StoredProceduresRunForTheCaller)
{
    SetStoredProcService(std::make_unique<RecordingProcedures>());
    // The closing `set o` hands back the output table's handle, and the answer is that table's
    // content. The rights 0x3 show as 3 because the recorder writes them in decimal.
    EXPECT_EQ(Run("set o [DataTable::Create]; StoredProc GetX [DataTable::Create] $o; set o", "alice", 0x3),
              (Lines{"call", "GetX alice 3"}));
    EXPECT_EQ(Run("StoredProc GetX {} {}", "alice", 0x3), (Lines{"result", "Invalid data type"}));
    SetStoredProcService(nullptr);
}

TEST_F(EvalTclScriptTest, OfferedToThePartnerWhenAsked)
{
    // The test keeps its own pointer so that it can change the answer after installation.
    auto partner = std::make_shared<RecordingSync>();
    partner->answer = 0;
    InstallSyncServices(partner);
    EXPECT_EQ(Run(kInsert, "alice", kAllRights, kForwardAlways), Lines{""});
    EXPECT_EQ(TerminalCount(), "0") << "the partner took it";
    EXPECT_EQ(Run("expr 3", "alice", kAllRights, kForwardToMaster), (Lines{"result", "3"}))
        << "on the master a forward to the master runs here";
    partner->answer = -1;
    Run(kInsert, "alice", kAllRights, kForwardAlways);
    EXPECT_EQ(TerminalCount(), "1") << "no link: it runs here";
    // Only the two kForwardAlways runs are offered, hence two SubmitTcl calls and none for `expr
    // 3`. The second offer is answered with -1, so the insert runs here and its change follows as
    // ReplicateQuery.
    EXPECT_EQ(partner->Names(), (Lines{"SubmitTcl", "SubmitTcl", "ReplicateQuery"}))
        << "the script's change made here on the master goes to the partner";
    InstallSyncServices(nullptr);
}

}  // namespace
