/*
 * Checks the SQL and script methods of the console port: whose name and rights a statement runs
 * under, what each method answers when refused, and where and beside what it runs. Two results are
 * kept apart throughout, the HRESULT for the call and the retcode for the statement, so a
 * statement that SQLite refuses still comes with S_OK. Out values are preset to marks such as
 * "kept" or -1 to show whether a call wrote them. Later tests replace the partner server with a
 * recorder, hold the shared query or run statements on other threads to check routing, concurrency
 * and time limits.
 */
#include "BrevaneFixture.h"
#include "DataTableArray.h"
#include "RecordingSync.h"
#include "SharedQueryScope.h"
#include "SqlVariableArray.h"
#include "SyncServices.h"
#include "testing/TempSettings.h"

#include <atomic>
#include <functional>
#include <future>

namespace {

using namespace std::chrono_literals;

// SQLite's own result codes SQLITE_AUTH and SQLITE_INTERRUPT, as they arrive in retcode.
constexpr int kSqliteAuth = 23;
constexpr int kSqliteInterrupt = 9;

class BrevaneQueries : public BrevaneFixture
{
protected:
    // The first cell of a query through the console port.
    std::string Ask(CBrevaneClient& client, const std::string& sql, uint8_t flags = 0)
    {
        std::string results;
        int32_t retcode = -1;
        EXPECT_EQ(client.SqlQuery(sql, 0, flags, results, retcode), S_OK) << sql;
        EXPECT_EQ(retcode, 0) << sql;
        const CDataTable table = TableFrom(results);
        return table.GetRowCount() > 0 ? table.GetStringAt(0, 0) : "<none>";
    }
};

TEST_F(BrevaneQueries, StatementsRunAsTheCallerUnderItsRights)
{
    EXPECT_EQ(Ask(*root, "SELECT getusername()"), "root");
    EXPECT_EQ(Ask(*nobody, "SELECT getusername()", 0x04), "nobody");

    // The authorizer refuses a reader's write: the method ran, the rows are none.
    std::string results = "kept";
    // Starts at 0, so the refusal below has to be written by the call.
    int32_t retcode = 0;
    EXPECT_EQ(nobody->SqlQuery("INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (1, 'Name', 'x')", 1, 0,
                               results, retcode),
              S_OK);
    EXPECT_EQ(retcode, kSqliteAuth);
    const CDataTable refused = TableFrom(results);
    EXPECT_EQ(refused.GetRowCount(), 0);
    EXPECT_EQ(refused.GetColumnCount(), 0);
    std::string message;
    // The text is asked for separately and belongs to the session, so the order of the calls
    // matters: the checks below depend on which statement ran last in the shared query.
    EXPECT_EQ(nobody->GetLastErrorMsg(message), S_OK);
    EXPECT_NE(message.find("not authorized"), std::string::npos) << message;
    EXPECT_EQ(Value("SELECT count(*) FROM Terminals"), "0");
    // Each session reads the error of its own last shared statement.
    EXPECT_EQ(root->GetLastErrorMsg(message), S_OK);
    EXPECT_EQ(message.find("not authorized"), std::string::npos) << message;

    // A private query's error is its own: the shared one's text stays.
    EXPECT_EQ(nobody->SqlQuery("SELECT * FROM NoSuchTable", 0, 0x04, results, retcode), S_OK);
    // The table does not exist, so this statement fails with an error of its own, which must not
    // replace the stored text.
    EXPECT_NE(retcode, 0);
    EXPECT_EQ(nobody->GetLastErrorMsg(message), S_OK);
    EXPECT_NE(message.find("not authorized"), std::string::npos) << message;

    EXPECT_EQ(root->SqlQuery("INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (1, 'Name', 'x')", 0, 0,
                             results, retcode),
              S_OK);
    EXPECT_EQ(retcode, 0);
    // The newest triggerdata row names the account the insert ran under, here that of the calling
    // session.
    EXPECT_EQ(Value("SELECT [user] FROM triggerdata ORDER BY rowid DESC LIMIT 1"), "root");
    EXPECT_EQ(Ask(*nobody, "SELECT Value FROM Terminals WHERE TerminalId = 1"), "x");
    // The event history is not in the main database; the query below finds it through the history
    // method.
    EXPECT_EQ(Ask(*root, "SELECT count(*) FROM sqlite_master WHERE name = 'EventHistory'"), "0");
    std::string history;
    EXPECT_EQ(root->HistorySqlQuery("SELECT count(*) FROM EventHistory", 0, 0, history, retcode), S_OK);
    EXPECT_EQ(retcode, 0);
    EXPECT_EQ(TableFrom(history).GetStringAt(0, 0), "0");

    // Security groups off: every right, and the statements still carry the session's account.
    SetSecurityGroupsEnabled(false);
    // With no right permitted at all, the calls below succeed only because security groups are
    // off.
    Permit(0);
    EXPECT_EQ(Ask(*nobody, "SELECT getusername()"), "nobody");
    EXPECT_EQ(Ask(*nobody, "UPDATE Terminals SET Value = 'y' WHERE TerminalId = 1"), "<none>");
    EXPECT_EQ(Value("SELECT Value FROM Terminals WHERE TerminalId = 1"), "y");
}

TEST_F(BrevaneQueries, ACallerWithoutTheConnectRightsIsRefusedEverySqlMethodAndRunsNothing)
{
    // This value lacks the rights the SQL methods ask for, so the calls below are turned away
    // before a statement runs.
    Permit(0x1);
    std::string results = "kept";
    int32_t retcode = 77;
    const std::string insert = "INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (1, 'Name', 'x')";
    EXPECT_EQ(nobody->SqlQuery("SELECT 1", 0, 0, results, retcode), BREVANE_S_ACCESSDENIED);
    EXPECT_EQ(nobody->HistorySqlQuery("SELECT 1", 0, 0, results, retcode), BREVANE_S_ACCESSDENIED);
    EXPECT_EQ(nobody->SqlMultipleQueries({"SELECT 1"}, results, retcode), BREVANE_S_ACCESSDENIED);
    EXPECT_EQ(nobody->EvalTcl("return 1", 0, results, retcode), BREVANE_S_ACCESSDENIED);
    EXPECT_EQ(nobody->SqlQueries({insert}, "", retcode), BREVANE_S_ACCESSDENIED);
    // The refused calls shared these two variables, so the presets would show a write by any one
    // of them.
    EXPECT_EQ(results, "kept");
    EXPECT_EQ(retcode, 77);
    EXPECT_EQ(Value("SELECT count(*) FROM Terminals"), "0");
    // Both rights back: the same call runs.
    Permit(kConnect);
    EXPECT_EQ(Ask(*nobody, "SELECT 1"), "1");
}

TEST_F(BrevaneQueries, StatementListsTakeVariablesAndMultipleQueriesAnswerATableEach)
{
    // Bound in order across the statements.
    CSqlVariableArray variables;
    variables.push_back(CSqlVariable("$A", int64_t(7)));
    variables.push_back(CSqlVariable("$B", int64_t(8)));
    std::string vars;
    ASSERT_EQ(variables.ToBytes(vars), 0);
    int32_t retcode = -1;
    // One variable stream serves the whole list: $A gives the first row its id 7 and $B the second
    // its id 8, which the query below reads back as "7,8".
    EXPECT_EQ(root->SqlQueries({"INSERT INTO Tree (TerminalId, ParentId) VALUES ($A, 0)",
                                "INSERT INTO Tree (TerminalId, ParentId) VALUES ($B, 7)"},
                               vars, retcode),
              S_OK);
    EXPECT_EQ(retcode, 0);
    EXPECT_EQ(Value("SELECT group_concat(TerminalId) FROM Tree"), "7,8");

    // Variables the reader refuses run nothing.
    retcode = -1;
    // The unreadable stream is found before the first statement runs, so retcode keeps its preset
    // and both rows stay.
    EXPECT_EQ(root->SqlQueries({"DELETE FROM Tree"}, "not a variable stream", retcode), E_INVALIDARG);
    EXPECT_EQ(retcode, -1);
    EXPECT_EQ(Value("SELECT count(*) FROM Tree"), "2");
    // Without variables; a refused statement undoes the whole list.
    EXPECT_EQ(nobody->SqlQueries({"DELETE FROM Tree"}, "", retcode), S_OK);
    // The call itself was accepted; the refusal of the statement shows only in retcode.
    EXPECT_EQ(retcode, kSqliteAuth);
    EXPECT_EQ(root->HistorySqlQueries({"DELETE FROM EventHistory"}, "", retcode), S_OK);
    EXPECT_EQ(retcode, 0);

    // The same pair of queries goes to the main and to the history database, and both have to
    // answer in the same form.
    for (const bool onHistory : {false, true}) {
        std::string results;
        const std::vector<std::string> queries = {"SELECT 1 AS a", "SELECT 2 AS b, 3 AS c"};
        const HRESULT hr = onHistory ? root->HistorySqlMultipleQueries(queries, results, retcode)
                                     : root->SqlMultipleQueries(queries, results, retcode);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(retcode, 0);
        CDataTable first, second;
        // The array holds pointers, so FromBuffer fills first and second in the order of the
        // queries. Each table keeps its own columns.
        CDataTableArray array{&first, &second};
        ASSERT_EQ(array.FromBuffer(results), 0);
        EXPECT_EQ(Dump(first), (Lines{"a", "1"}));
        EXPECT_EQ(Dump(second), (Lines{"b|c", "2|3"}));
    }

    std::vector<std::string> tables, withTemporary, historyTables;
    EXPECT_EQ(nobody->LoadTableList(tables, 0), S_OK);
    EXPECT_EQ(nobody->LoadTableList(withTemporary, 1), S_OK);
    EXPECT_EQ(nobody->LoadHistoryTableList(historyTables, 0), S_OK);
    const auto has = [](const std::vector<std::string>& names, const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_TRUE(has(tables, "Terminals"));
    // Temporary tables may be absent, so the longer list need only be no shorter.
    EXPECT_GE(withTemporary.size(), tables.size());
    EXPECT_TRUE(has(historyTables, "EventHistory"));
    EXPECT_FALSE(has(historyTables, "Terminals"));
}

// Off the master, what is not "run here only" is offered to the master first; forced statements
// are offered even on the master.
TEST_F(BrevaneQueries, TheFlagsDecideWhatIsOfferedToThePartner)
{
    auto sync = std::make_shared<RecordingSync>();
    // The replaced services are kept and put back at the end of the test, so the recorder does not
    // stay installed.
    const auto previous = InstallSyncServices(sync);
    std::string results;
    int32_t retcode;
    // WHERE 0 matches no row. The statement counts as a write when it is decided where to run it,
    // yet it changes nothing if it does run.
    const std::string kWrite = "DELETE FROM Users WHERE 0";
    const std::string kHistoryWrite = "DELETE FROM EventHistory WHERE 0";
    using Call = std::function<HRESULT()>;
    // Flag 0x01 keeps a call here, and 0x03 offers it even on the master, a plain read included.
    // With neither, a slave offers writes and answers reads itself. One write in a list makes the
    // whole list go to the partner, and a script is offered on a slave although "set a 1" touches
    // no database.
    const struct
    {
        const char* label;
        bool master;
        Call call;
        // The names of the partner calls expected, in order; empty when the call runs here without
        // an offer.
        std::vector<std::string> offers;
    } cases[] = {
        {"SqlQuery 0x01 on a slave", false, [&] { return nobody->SqlQuery("SELECT 1", 0, 0x01, results, retcode); }, {}},
        {"SqlQuery 0x00 on a slave", false, [&] { return nobody->SqlQuery(kWrite, 0, 0x00, results, retcode); },
         {"SubmitQuery"}},
        {"SqlQuery 0x04 on a slave", false, [&] { return nobody->SqlQuery(kWrite, 0, 0x04, results, retcode); },
         {"SubmitQuery"}},
        // A slave reads its own copy.
        {"SqlQuery read on a slave", false, [&] { return nobody->SqlQuery("SELECT 1", 0, 0x00, results, retcode); }, {}},
        {"SqlQueries read on a slave", false, [&] { return nobody->SqlQueries({"SELECT 1"}, "", retcode); }, {}},
        {"SqlQuery 0x00 on the master", true, [&] { return nobody->SqlQuery("SELECT 1", 0, 0, results, retcode); }, {}},
        {"SqlQuery 0x03 on the master", true, [&] { return nobody->SqlQuery("SELECT 1", 0, 0x03, results, retcode); },
         {"SubmitQuery"}},
        {"HistorySqlQuery 0x00 on a slave", false,
         [&] { return nobody->HistorySqlQuery(kHistoryWrite, 0, 0, results, retcode); }, {"SubmitHistoryQuery"}},
        {"SqlQueries on a slave", false, [&] { return nobody->SqlQueries({kWrite}, "", retcode); },
         {"SubmitQueries"}},
        {"HistorySqlQueries on a slave", false, [&] { return nobody->HistorySqlQueries({kHistoryWrite}, "", retcode); },
         {"SubmitHistoryQueries"}},
        {"SqlMultipleQueries on a slave", false,
         [&] { return nobody->SqlMultipleQueries({"SELECT 1", kWrite}, results, retcode); }, {"SubmitMultipleQueries"}},
        {"EvalTcl 0x00 on a slave", false, [&] { return nobody->EvalTcl("set a 1", 0, results, retcode); },
         {"SubmitTcl"}},
        {"EvalTcl 0x01 on a slave", false, [&] { return nobody->EvalTcl("set a 1", 0x01, results, retcode); }, {}},
        {"EvalTcl 0x03 on the master", true, [&] { return nobody->EvalTcl("set a 1", 0x03, results, retcode); },
         {"SubmitTcl"}},
    };
    for (const auto& c : cases) {
        // The recorder is shared by all cases, so its role and its earlier calls are reset before
        // each one.
        sync->SetMaster(c.master);
        sync->Clear();
        retcode = -1;
        EXPECT_EQ(c.call(), S_OK) << c.label;
        // The partner did not take it: it ran here (a write of nobody's is refused here).
        EXPECT_NE(retcode, -1) << c.label;
        EXPECT_EQ(sync->Names(), c.offers) << c.label;
        for (const auto& offer : sync->Calls()) {
            // An offer carries the caller's name and rights, not those of the server that passes
            // it on.
            EXPECT_EQ(offer.userName, "nobody") << c.label;
            EXPECT_EQ(offer.rightsMask, kConnect) << c.label;
        }
    }
    InstallSyncServices(previous);
}

// Counts slowly, with few rows: each row takes many steps of the statement.
constexpr const char* kSlowCount = "SELECT a.rowid FROM sqlite_master a, sqlite_master b, sqlite_master c "
                                   "JOIN (VALUES (1), (2), (3), (4), (5)) d WHERE (a.rowid * 31 + b.rowid * 7 + c.rowid + d.column1) % 997 = 0";

// Runs the query on a thread of its own and returns its retcode, or -1 if none was written. The
// client is held by reference and has to outlive the future; the statement and the flags are
// copied.
std::future<int32_t> QueryLater(CBrevaneClient& client, const std::string& sql, uint8_t flags)
{
    return std::async(std::launch::async, [&client, sql, flags] {
        std::string results;
        int32_t retcode = -1;
        client.SqlQuery(sql, 0, flags, results, retcode);
        return retcode;
    });
}

// While another call's statement runs in the shared query, a call runs its own: waiting there it
// would not be among the writer's requests, and its answer would wait for the other's end.
TEST_F(BrevaneQueries, PrivateQueriesPassTheSharedQueryWhichServesOneCallAtATime)
{
    auto other = Reconnect("nobody");
    // Holds the shared query until the test ends. A call that waited for it would never return, so
    // the three results below also prove that the root call, which does not ask for a private
    // query, found another way.
    const CSharedQueryScope held(brevane);
    auto shared = QueryLater(*root, "SELECT 1", 0);
    auto first = QueryLater(*nobody, "SELECT 2", 0x04);
    auto second = QueryLater(*other, "SELECT 3", 0x04);
    EXPECT_EQ(first.get(), 0);
    EXPECT_EQ(second.get(), 0);
    EXPECT_EQ(shared.get(), 0);
}

TEST_F(BrevaneQueries, APrivateQueryLetsOtherRequestsInBetweenTheSlicesOfItsFetch)
{
    auto slow = QueryLater(*root, kSlowCount, 0x04);
    // Gives the slow query time to begin, so that the next one really arrives in the middle of its
    // fetch.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Ask(*nobody, "SELECT 1", 0x04), "1");
    // Still unfinished after the other answer has come: the short query did not wait for the long
    // one.
    EXPECT_EQ(slow.wait_for(0ms), std::future_status::timeout);
    EXPECT_EQ(slow.get(), 0);
}

TEST_F(BrevaneQueries, AStatementPastTheRequestLimitEndsWithItsErrorAndTheServerGoesOn)
{
    const CTempSettings settings("SqlRequestTimeLimit=1");
    // Joins six copies of the schema table without a condition, so the rows to count grow with the
    // sixth power of its size: 50 entries already make 50^6, over 15 billion.
    const char* const kEndless = "SELECT count(*) FROM sqlite_master a, sqlite_master b, sqlite_master c, "
                                 "sqlite_master d, sqlite_master e, sqlite_master f";
    // The private query goes first. It must leave the session's error text empty, which could not
    // be seen once the shared one had stored "interrupted".
    for (const uint8_t flags : {uint8_t(0x04), uint8_t(0x00)}) {
        std::string results = "kept";
        int32_t retcode = 0;
        EXPECT_EQ(nobody->SqlQuery(kEndless, 0, flags, results, retcode), S_OK);
        EXPECT_EQ(retcode, kSqliteInterrupt);
        EXPECT_EQ(TableFrom(results).GetRowCount(), 0);
        std::string message;
        EXPECT_EQ(nobody->GetLastErrorMsg(message), S_OK);
        EXPECT_EQ(message, flags == 0x00 ? "interrupted" : "");
        // The same kind of query works again at once, so the interruption does not carry over to
        // the next statement.
        EXPECT_EQ(Ask(*root, "SELECT 5", flags), "5");
    }
}

// While the server starts every method here answers 0x80000015 and writes no out value; the
// VMware request alone has no guard.
TEST_F(BrevaneQueries, EveryMethodButTheVMwareRequestWaitsForTheStartToEnd)
{
    // Puts the fixture into the state of a server that has not finished starting; the sessions
    // were opened before that.
    starting = true;
    // These presets are shared by all the calls below, and one check after the loop shows whether
    // any of them was overwritten.
    std::string text = "kept", name = "a.txt";
    int32_t retcode = -7, id = -7;
    uint32_t size = 7, last = 7;
    uint8_t status = 7;
    std::vector<std::string> tables = {"kept"};
    const std::pair<const char*, std::function<HRESULT()>> calls[] = {
        {"SqlQuery", [&] { return root->SqlQuery("SELECT 1", 0, 0, text, retcode); }},
        {"HistorySqlQuery", [&] { return root->HistorySqlQuery("SELECT 1", 0, 4, text, retcode); }},
        {"SqlQueries", [&] { return root->SqlQueries({"SELECT 1"}, "", retcode); }},
        {"HistorySqlQueries", [&] { return root->HistorySqlQueries({"SELECT 1"}, "", retcode); }},
        {"SqlMultipleQueries", [&] { return root->SqlMultipleQueries({"SELECT 1"}, text, retcode); }},
        {"HistorySqlMultipleQueries", [&] { return root->HistorySqlMultipleQueries({"SELECT 1"}, text, retcode); }},
        {"LoadTableList", [&] { return root->LoadTableList(tables, 0); }},
        {"LoadHistoryTableList", [&] { return root->LoadHistoryTableList(tables, 0); }},
        {"execute", [&] { return root->execute("TerminalDefaults", "", text); }},
        {"EvalTcl", [&] { return root->EvalTcl("set a 1", 0, text, retcode); }},
        {"upload_init", [&] { return root->upload_init(name, 1, last, id); }},
        {"upload", [&] { return root->upload(0, 1, "x", status); }},
        {"download_init", [&] { return root->download_init(name, size, last, id); }},
        {"download_init2", [&] { return root->download_init2(name, size, last, id, 1); }},
        {"download", [&] { return root->download(0, 1, text, status); }},
    };
    for (const auto& [method, call] : calls) EXPECT_EQ(call(), BREVANE_E_NOTREADY) << method;
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(name, "a.txt");
    EXPECT_EQ(tables, std::vector<std::string>{"kept"});
    // One sum covers five presets: -7 - 7 + 7 + 7 + 7 = 7. A change to one of them alone would
    // alter it.
    EXPECT_EQ(retcode + id + int(size + last + status), -7 - 7 + 7 + 7 + 7);
    // Comes last because this call does run and writes its answer into text, which the checks
    // above need untouched.
    EXPECT_EQ(root->request_virtualobjectdata(1, "", text), S_OK);
}

}  // namespace
