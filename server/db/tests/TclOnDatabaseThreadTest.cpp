#include "BVDB.h"
#include "DataTable.h"
#include "SqlServerThread.h"
#include "SqlThreadedQuery.h"
#include "StoredProcService.h"
#include "StringArrayEx.h"
#include "TestDatabaseFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A database thread serving the configuration database.
class ConfigurationThread : public CSqlServerThread
{
protected:
    int OpenDatabase() override
    {
        auto db = std::make_unique<CBVDB>();
        db->SetFileName(GetDatabaseFile());
        const int rc = db->Open();
        m_conn = std::move(db);
        return rc;
    }
};

// A procedure that writes through a batch on the database thread, as the server's procedures do.
class BatchProcedure : public CStoredProcService
{
public:
    explicit BatchProcedure(CSqlServerThread& thread) : m_thread(thread) {}
    bool Execute(const std::string&, CDataTable&, CDataTable& output, const std::string&, int64_t) override
    {
        CStringArrayEx statements;
        statements.push_back("INSERT INTO Tree (TerminalId, ParentId) VALUES (5, 0)");
        const int rc = m_thread.ExecuteBatch(statements, nullptr);
        const int64_t column = output.AddColumnOfType("rc", "int32");
        output.SetStringAt(output.AddRows(1), column, std::to_string(rc));
        return true;
    }

private:
    CSqlServerThread& m_thread;
};

TEST(TclOnDatabaseThread, BatchFromAScriptInsideAStatementAnswersInsteadOfHanging)
{
    CTestDatabaseFile file;
    ConfigurationThread thread;
    thread.SetDatabaseFile(file.Path());
    thread.Start();
    SetStoredProcService(std::make_unique<BatchProcedure>(thread));

    CSqlThreadedQuery query;
    query.SetSql("SELECT tclscript('set o [DataTable::Create]; StoredProc p [DataTable::Create] $o;"
                 " DataTable::GetAt $o 0 rc') AS answer");
    CDataTable result;
    ASSERT_EQ(thread.ExecuteQuery(query, &result, false), SQLITE_OK);
    ASSERT_EQ(result.GetRowCount(), 1);
    EXPECT_EQ(result.GetStringAt(0, 0), std::to_string(SQLITE_BUSY))
        << "the statement holds the transaction: the batch is refused at once";

    CSqlThreadedQuery count;
    count.SetSql("SELECT count(*) FROM Tree");
    CDataTable rows;
    ASSERT_EQ(thread.ExecuteQuery(count, &rows, false), SQLITE_OK);
    EXPECT_EQ(rows.GetStringAt(0, 0), "0");

    CStringArrayEx statements;
    statements.push_back("INSERT INTO Tree (TerminalId, ParentId) VALUES (5, 0)");
    EXPECT_EQ(thread.ExecuteBatch(statements, nullptr), SQLITE_OK) << "outside a statement the batch runs";
    SetStoredProcService(nullptr);
    query.Finalize();
    count.Finalize();
}

}  // namespace
