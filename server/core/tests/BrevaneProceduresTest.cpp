/*
 * Calls the server's named procedures, Tcl scripts and virtual object requests through client
 * sessions, as an account with few rights and as root. Execute and Eval check that the call itself
 * succeeded and turn the returned bytes into a table, which the tests compare as text. What a call
 * changed is then read back through Value or from the fixture's backend, so a refusal shows both
 * in its answer and in its lack of effect.
 */
#include "BrevaneFixture.h"
#include "testing/TempSettings.h"

#include <future>

namespace {

using namespace std::chrono_literals;

constexpr const char* kScratchExists = "SELECT count(*) FROM sqlite_master WHERE name = 'Scratch'";

class BrevaneProcedures : public BrevaneFixture
{
protected:
    CDataTable Execute(CBrevaneClient& client, const std::string& name, const std::string& inparams = "")
    {
        std::string result = "kept";
        EXPECT_EQ(client.execute(name, inparams, result), S_OK) << name;
        return TableFrom(result);
    }
    CDataTable Eval(CBrevaneClient& client, const std::string& script)
    {
        std::string results;
        // Set to -1 so that a call which answers S_OK without writing the code fails the check for
        // 0.
        int32_t retcode = -1;
        EXPECT_EQ(client.EvalTcl(script, 0, results, retcode), S_OK) << script;
        EXPECT_EQ(retcode, 0) << script;
        return TableFrom(results);
    }
    // Builds the input stream of DelTable: one TableName column and one row. The column has to
    // exist before its cell is set.
    static std::string OneTable(const std::string& name)
    {
        CDataTable input;
        input.AddColumn("TableName", 1);
        input.SetString(input.AddRows(1), "TableName", name);
        return BytesOf(input);
    }
};

TEST_F(BrevaneProcedures, ExecuteRunsTheNamedProcedureUnderTheCallersRights)
{
    // No input at all: the procedure gets an empty table.
    const CDataTable defaults = Execute(*nobody, "TerminalDefaults");
    EXPECT_GT(defaults.GetRowCount(), 10);
    EXPECT_GE(defaults.FindColumnIndex("Attribute"), 0);

    ASSERT_EQ(Value("CREATE TABLE Scratch (a)"), "<none>");
    // A refused procedure still answers S_OK, which Execute checks; the refusal is a row of the
    // result table, here with an empty Error cell.
    EXPECT_EQ(Dump(Execute(*nobody, "DelTable", OneTable("Scratch"))), (Lines{"Result|Error", "Access Denied|"}));
    EXPECT_EQ(Value(kScratchExists), "1");
    Execute(*root, "DelTable", OneTable("Scratch"));
    EXPECT_EQ(Value(kScratchExists), "0");

    // An unknown name leaves the output as it was: an empty table.
    const CDataTable unknown = Execute(*root, "NoSuchProcedure", OneTable("Scratch"));
    EXPECT_EQ(unknown.GetColumnCount(), 0);
    EXPECT_EQ(unknown.GetRowCount(), 0);

    std::string result = "kept";
    // Called directly because Execute expects S_OK. Input that is no table stream is refused
    // before the output is touched.
    EXPECT_EQ(root->execute("DelTable", "not a table stream", result), E_INVALIDARG);
    EXPECT_EQ(result, "kept");
}

TEST_F(BrevaneProcedures, AScriptsStoredProcReachesTheSameProceduresWithTheSameRights)
{
    ASSERT_EQ(Value("CREATE TABLE Scratch (a)"), "<none>");
    // The closing "set o" makes the output table the script's result, which is what Eval reads
    // back.
    const std::string delTable = "set i [DataTable::Create]; DataTable::AddCol $i TableName text; "
                                 "DataTable::AddRow $i {Scratch}; set o [DataTable::Create]; "
                                 "StoredProc DelTable $i $o; set o";
    EXPECT_EQ(Dump(Eval(*nobody, delTable)), (Lines{"Result|Error", "Access Denied|"}));
    EXPECT_EQ(Value(kScratchExists), "1");
    Eval(*root, delTable);
    EXPECT_EQ(Value(kScratchExists), "0");
    EXPECT_EQ(Dump(Eval(*nobody, "set o [DataTable::Create]; StoredProc TerminalDefaults [DataTable::Create] $o; set o")),
              Dump(Execute(*nobody, "TerminalDefaults")));
}

TEST_F(BrevaneProcedures, ScriptsRunInTheSafeInterpreterUnderTheCallersRights)
{
    Permit(kConnect);
    // The insert adds no row, yet Eval still sees retcode 0: a statement refused inside a script
    // does not fail the script.
    Eval(*nobody, "SqlQuery {INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (1, 'Name', 'x')}");
    EXPECT_EQ(Value("SELECT count(*) FROM Terminals"), "0");
    // A Tcl safe interpreter has no exec command. The error text comes back as the result cell,
    // again with retcode 0.
    EXPECT_EQ(Dump(Eval(*nobody, "exec id")), (Lines{"result", "invalid command name \"exec\""}));
    EXPECT_EQ(Dump(Eval(*nobody, "DataTable::RowCount [SqlQuery {SELECT getusername()}]")), (Lines{"result", "1"}));

    Eval(*root, "SqlQuery {INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (1, 'Name', 'x')}");
    EXPECT_EQ(Value("SELECT count(*) FROM Terminals"), "1");
}

TEST_F(BrevaneProcedures, AnEndlessScriptEndsAtItsLimitWhileOtherCallersAreServed)
{
    const CTempSettings settings("TclTimeLimit=2");
    auto endless = std::async(std::launch::async, [this] { return Dump(Eval(*nobody, "while 1 {}")); });
    std::this_thread::sleep_for(300ms);
    std::string results;
    int32_t retcode = -1;
    EXPECT_EQ(root->SqlQuery("SELECT 1", 0, 0, results, retcode), S_OK);
    EXPECT_EQ(retcode, 0);
    // The query above was answered while the script was still running; get then waits until the
    // limit ends it.
    EXPECT_EQ(endless.wait_for(0ms), std::future_status::timeout);
    EXPECT_EQ(endless.get(), (Lines{"result", "time limit exceeded"}));
}

TEST_F(BrevaneProcedures, VirtualObjectDataNeedsTheConnectRightAndAnswersNoRowsWithoutAVCenter)
{
    CDataTable request;
    request.AddColumn("Data", 7);
    // The zero byte in the middle shows that the blob travels by its length: read as a C string it
    // would end after the "a".
    request.SetBlob(request.AddRows(1), "Data", CBlob("a\0b", 3));
    std::string results = "kept";
    // Neither value is enough for the call, so the backend must not see the request and its
    // lastServer stays -1.
    for (const int64_t without : {0, 1}) {
        Permit(without);
        EXPECT_EQ(nobody->request_virtualobjectdata(4, BytesOf(request), results), BREVANE_S_ACCESSDENIED);
        EXPECT_EQ(results, "kept");
        EXPECT_EQ(backend.lastServer, -1);
    }

    Permit(kConnect);
    EXPECT_EQ(nobody->request_virtualobjectdata(4, BytesOf(request), results), S_OK);
    EXPECT_EQ(TableFrom(results).GetColumnCount(), 0);
    EXPECT_EQ(backend.lastServer, 4);
    EXPECT_EQ(backend.lastRequest.GetBlob(0, "Data").GetBytes(), std::string_view("a\0b", 3));
    EXPECT_EQ(nobody->request_virtualobjectdata(4, "not a table stream", results), E_INVALIDARG);
}

}  // namespace
