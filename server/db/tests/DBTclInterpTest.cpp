/*
 * Runs Tcl scripts through CDBTclInterp and checks the return code, the table filled by RunScript
 * and the text given by EvalToString. The language cases use an interpreter without a connection,
 * while StoredProcTest gives it an open scratch database and a recording procedure service, to see
 * under which user and rights mask a script's calls run. An interpreter keeps variables and
 * unreported output from one script to the next, so the order of scripts on one interpreter
 * matters.
 */
#include "BVDB.h"
#include "DBTclInterp.h"
#include "DataTable.h"
#include "StoredProcService.h"
#include "TablePolicy.h"
#include "testing/TableDump.h"
#include "testing/ScratchDir.h"
#include "testing/TempSettings.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <string>
#include <vector>

namespace {

TEST(DBTclInterp, ScriptAnswersBecomeTables)
{
    // A table in the variable results wins, even over another table that the script returns. Next
    // comes a returned table, and otherwise a single column named result with the text. When the
    // result or error text is empty, what puts wrote takes its place, joined without line ends.
    const struct
    {
        const char* script;
        int code;
        // The expected dump: column names first, then one line per row. "0|1" and "a|b" are the
        // columns 0 and 1 with one row.
        Lines table;
    } cases[] = {
        {"set results [DataTable::Create]; DataTable::AddRow $results {a b};"
         "set other [DataTable::Create]; DataTable::AddRow $other {x}; set other",
         TCL_OK,
         {"0|1", "a|b"}},
        {"set t [DataTable::Create]; DataTable::AddCol $t name text; DataTable::AddRow $t {n1}; set t",
         TCL_OK,
         {"name", "n1"}},
        {"expr 6*7", TCL_OK, {"result", "42"}},
        {"puts hello; puts \" world\"; return", TCL_OK, {"result", "hello world"}},
        {"puts partial; error {it failed}", TCL_ERROR, {"result", "it failed"}},
        {"puts partial; error {}", TCL_ERROR, {"result", "partial"}},
        {"nosuchcommand", TCL_ERROR, {"result", "invalid command name \"nosuchcommand\""}},
        {"exec ls", TCL_ERROR, {"result", "invalid command name \"exec\""}},
    };
    for (const auto& c : cases)
    {
        // A new interpreter for each case, because output that a script left unreported is kept
        // and could show up in the next answer.
        CDBTclInterp tcl(nullptr);
        CDataTable table;
        EXPECT_EQ(tcl.RunScript(c.script, &table), c.code) << c.script;
        EXPECT_EQ(Dump(table), c.table) << c.script;
    }
}

TEST(DBTclInterp, StateBetweenScriptsAndRunsWithoutTable)
{
    CDBTclInterp tcl(nullptr);
    EXPECT_EQ(tcl.RunScript("set kept 1; puts out; expr 2", nullptr), TCL_OK);
    EXPECT_EQ(tcl.EvalToString("set kept"), "1");
    EXPECT_EQ(tcl.EvalToString("error boom"), "boom") << "the error text whatever the code";

    CDataTable table;
    // A results table with a column but no rows still wins over the value of expr 1, and it leaves
    // the waiting output "out" unreported for the script after it.
    EXPECT_EQ(tcl.RunScript("set results [DataTable::Create]; DataTable::AddCol $results c int; expr 1", &table),
              TCL_OK);
    EXPECT_EQ(Dump(table), Lines{"c"});
    table = CDataTable();
    EXPECT_EQ(tcl.RunScript("return", &table), TCL_OK);
    EXPECT_EQ(Dump(table), (Lines{"result", "out"})) << "the output of the scripts before was kept";
}

TEST(DBTclInterp, WrongArgumentsAndNonTables)
{
    CDBTclInterp tcl(nullptr);
    const struct
    {
        const char* script;
        const char* message;
    } cases[] = {
        {"SqlQuery a b", "wrong # args: should be \"SqlQuery query\""},
        {"SqlQuery", "wrong # args: should be \"SqlQuery query\""},
        {"StoredProc a b", "wrong # args: should be \"StoredProc o1 o2 o3\""},
        {"StoredProc a b c d", "wrong # args: should be \"StoredProc o1 o2 o3\""},
        {"StoredProc p {} [DataTable::Create]", "Invalid data type"},
        {"StoredProc p [DataTable::Create] notatable", "Invalid data type"},
        {"StoredProc p [DataTable::Create] {{\"a\"} {\"text\"}}", "Invalid data type"},
    };
    for (const auto& c : cases)
    {
        // Each script runs twice, here for its code and then through EvalToString for its message.
        EXPECT_EQ(tcl.RunScript(c.script, nullptr), TCL_ERROR) << c.script;
        EXPECT_EQ(tcl.EvalToString(c.script), c.message) << c.script;
    }
    EXPECT_EQ(tcl.EvalToString("set o [DataTable::Create]; StoredProc NoSuchProcedure [DataTable::Create] $o; "
                               "DataTable::ColumnCount $o"),
              "0")
        << "an unknown procedure leaves the output table as it was";
}

// Records what it was called with and answers one row.
class RecordingProcedures : public CStoredProcService
{
public:
    // Notes the call as one line, with the mask in decimal: alice with mask 0x1 and one input row
    // gives "GetThings alice 1 rows 1". The answer is written into the caller's own output table,
    // where the script reads it back.
    bool Execute(const std::string& name, CDataTable& input, CDataTable& output, const std::string& userName,
                 int64_t rightsMask) override
    {
        calls.push_back(name + " " + userName + " " + std::to_string(rightsMask) + " rows " +
                        std::to_string(input.GetRowCount()));
        const int64_t column = output.AddColumnOfType("Result", "text");
        output.SetStringAt(output.AddRows(1), column, "done");
        return true;
    }
    // Static because the object itself is given away to SetStoredProcService. The list therefore
    // outlives each object, and SetUp has to clear it.
    static inline std::vector<std::string> calls;
};

class StoredProcTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RecordingProcedures::calls.clear();
        SetStoredProcService(std::make_unique<RecordingProcedures>());
        conn.SetFileName(file.File("test.db"));
        ASSERT_EQ(conn.Open(), SQLITE_OK);
    }
    void TearDown() override { SetStoredProcService(nullptr); }

    // Declared before conn, so it is destroyed after it and the folder outlasts the connection.
    CScratchDir file;
    CBVDB conn;
};

TEST_F(StoredProcTest, RunsForTheStatementsCallerOrTheRunAsUser)
{
    const char* script = "set i [DataTable::Create]; DataTable::AddRow $i {1}; set o [DataTable::Create];"
                         "StoredProc GetThings $i $o; DataTable::GetAt $o 0 Result";
    CDBTclInterp tcl(&conn);
    conn.SetUserName("alice");
    conn.SetRightsMask(0x1);
    EXPECT_EQ(tcl.EvalToString(script), "done");
    // Until this call the procedure runs as the connection's user and mask; from here on both come
    // from SetUser, on the same interpreter.
    tcl.SetUser("bob", 0x3);
    EXPECT_EQ(tcl.EvalToString(script), "done");
    EXPECT_EQ(RecordingProcedures::calls, (Lines{"GetThings alice 1 rows 1", "GetThings bob 3 rows 1"}));
}

TEST_F(StoredProcTest, SqlQueryRunsOnTheConnectionUnderItsRights)
{
    CDBTclInterp tcl(&conn);
    CDataTable table;
    conn.SetRightsMask(0x1);
    // The refused insert is no Tcl error: the script still ends with TCL_OK, and just the count
    // below shows that no row was written.
    EXPECT_EQ(tcl.RunScript("SqlQuery {INSERT INTO Terminals (TerminalId, Attribute) VALUES (1, 'Name')}", &table),
              TCL_OK);
    conn.SetRightsMask(kAllRights);
    table = CDataTable();
    EXPECT_EQ(tcl.RunScript("SqlQuery {SELECT count(*) AS n FROM Terminals}", &table), TCL_OK);
    EXPECT_EQ(Dump(table), (Lines{"n", "0"})) << "Connect alone cannot insert";
    table = CDataTable();
    EXPECT_EQ(tcl.RunScript("SqlQuery {SELECT nonsense FROM nowhere}", &table), TCL_OK);
    EXPECT_EQ(Dump(table), Lines{""}) << "a failed statement gives an empty table";
}

TEST(DBTclInterp, NoScriptEndsTheServer)
{
    // Tcl ends its process when a value passes its size limit or memory runs out: that is the
    // worker's, and the next script gets a new one.
    const CTempSettings settings("TclMaxMemoryBytes=134217728\nTclTimeLimit=20");
    // Created once the limits are set, and used for all three scripts. The memory limit is 128
    // MiB, while the second script asks for 8 x 300,000,000 bytes in a single value.
    CDBTclInterp tcl(nullptr);
    for (const char* script : {"set s x; while 1 {set s $s$s}", "string repeat abcdefgh 300000000",
                               "set l {}; while 1 {lappend l [string repeat x 1000000]}"})
    {
        CDataTable table;
        EXPECT_EQ(tcl.RunScript(script, &table), TCL_ERROR) << script;
        // The heading and one row of error text. The wording is left open, as the scripts fail in
        // different ways.
        EXPECT_EQ(Dump(table).size(), 2u) << script;
        EXPECT_EQ(tcl.EvalToString("expr 6*7"), "42") << "after " << script;
    }
}

}  // namespace
