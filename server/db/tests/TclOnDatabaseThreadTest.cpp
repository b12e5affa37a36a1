/*
 * Runs a Tcl script inside a SELECT on the database thread and lets it call a stored procedure
 * that submits a statement list to that same thread as the system. The list must come back as
 * SQLITE_BUSY instead of waiting for the statement around it, and the script's own later INSERT
 * must still be held to alice's rights. The same list then succeeds outside a statement.
 */
#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "StoredProcService.h"
#include "StringArrayEx.h"
#include "testing/ScratchDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A procedure that writes as the server itself through a statement list, as the server's
// procedures do.
class SystemBatchProcedure : public CStoredProcService
{
public:
    explicit SystemBatchProcedure(CDBThread& thread) : m_thread(thread) {}
    bool Execute(const std::string&, CDataTable&, CDataTable& output, const std::string&, int64_t) override
    {
        CStringArrayEx statements;
        statements.push_back("INSERT INTO Tree (TerminalId, ParentId) VALUES (5, 0)");
        // The code travels as a table cell while the procedure still returns true, so the script
        // goes on to its own INSERT.
        const int rc = m_thread.ExecuteQueriesAsSystem(statements, nullptr, 0);
        const int64_t column = output.AddColumnOfType("rc", "int32");
        output.SetStringAt(output.AddRows(1), column, std::to_string(rc));
        return true;
    }

private:
    CDBThread& m_thread;
};

std::string CountRows(CDBThread& thread, const std::string& table)
{
    CBrevaneQuery query;
    query.SetSql("SELECT count(*) FROM " + table);
    CDataTable rows;
    // The word error cannot equal a count, so a failed query is not mistaken for an empty table.
    if (query.ExecuteInto(thread, rows) != SQLITE_OK || rows.GetRowCount() != 1) return "error";
    return rows.GetStringAt(0, 0);
}

TEST(TclOnDatabaseThread, ProcedureInsideAScriptNeitherHangsNorLendsItsRights)
{
    CScratchDir file;
    CDBThread thread;
    thread.SetDatabaseFile(file.File("test.db"));
    ASSERT_TRUE(thread.StartThread());
    SetStoredProcService(std::make_unique<SystemBatchProcedure>(thread));

    CBrevaneQuery query;
    query.UserName = "alice";
    query.RightsMask = 0x1;
    // Doubled quotes reach the script as single ones, and the value of its last command, the rc
    // cell, becomes the answer.
    query.SetSql("SELECT tclscript('set o [DataTable::Create]; StoredProc p [DataTable::Create] $o;"
                 " SqlQuery {INSERT INTO Terminals (TerminalId, Attribute) VALUES (1, ''Name'')};"
                 " DataTable::GetAt $o 0 rc') AS answer");
    CDataTable result;
    ASSERT_EQ(query.ExecuteInto(thread, result), SQLITE_OK);
    ASSERT_EQ(result.GetRowCount(), 1);
    EXPECT_EQ(result.GetStringAt(0, 0), std::to_string(SQLITE_BUSY))
        << "the statement holds the transaction: the statement list is refused at once";
    EXPECT_EQ(CountRows(thread, "Tree"), "0");
    EXPECT_EQ(CountRows(thread, "Terminals"), "0") << "after the procedure the script still has only Connect";

    CStringArrayEx statements;
    statements.push_back("INSERT INTO Tree (TerminalId, ParentId) VALUES (5, 0)");
    EXPECT_EQ(thread.ExecuteQueriesAsSystem(statements, nullptr, 0), SQLITE_OK) << "outside a statement it runs";
    EXPECT_EQ(CountRows(thread, "Tree"), "1");
    // The procedure holds a reference to the local thread, so it is removed before that thread is
    // destroyed.
    SetStoredProcService(nullptr);
}

}  // namespace
