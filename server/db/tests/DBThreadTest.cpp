/*
 * Drives the database threads with requests from one or several client threads, and checks what
 * each returns, what it notifies and what is sent to other servers. A request comes in as a
 * CBrevaneQuery or as a direct call on the thread. It may first be offered to another server; if
 * the offer is not taken it runs here, and a change made here is notified and may be replicated.
 * The tests read these effects through sync, which records the calls, through Notifications, and
 * through Value, which reads one cell back. Recorded calls pile up until sync is cleared, so tests
 * with several cases clear it before each.
 */
#include "DatabaseThreadFixture.h"
#include "CallerContext.h"
#include "HistoryDBThread.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

using DatabaseThreads = DatabaseThreadFixture;

TEST_F(DatabaseThreads, ClientThreadsGetTheirOwnRowsAtTheSameTime)
{
    constexpr int kClients = 4;
    constexpr int kRows = 10;
    // Sized before the threads start: each client appends to its own inner vector only, so no lock
    // is needed.
    std::vector<std::vector<std::string>> seen(kClients);
    std::vector<std::thread> clients;
    for (int client = 0; client < kClients; ++client)
        clients.emplace_back([this, client, &seen] {
            for (int row = 0; row < kRows; ++row) {
                CBrevaneQuery insert;
                insert.UserName = "user" + std::to_string(client);
                insert.SetSql("INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (" + std::to_string(client) +
                              ", 'a" + std::to_string(row) + "', '" + insert.UserName + "')");
                EXPECT_EQ(insert.Execute(config), 0) << insert.GetErrorText();
            }
            CBrevaneQuery select;
            select.SetSql("SELECT Value FROM Terminals WHERE TerminalId=" + std::to_string(client));
            CDataTable result;
            EXPECT_EQ(select.ExecuteInto(config, result), 0);
            for (int64_t row = 0; row < result.GetRowCount(); ++row) seen[client].push_back(result.GetStringAt(row, 0));
        });
    for (std::thread& client : clients) client.join();

    // Client 2 must see "user2" ten times; a row that strayed in from another client's result
    // would break the equality.
    for (int client = 0; client < kClients; ++client)
        EXPECT_EQ(seen[client], std::vector<std::string>(kRows, "user" + std::to_string(client)));
    // Each caller's own user name reached the change triggers.
    CDataTable changes;
    ASSERT_EQ(config.GetTriggerData(changes), 0);
    ASSERT_EQ(changes.GetRowCount(), kClients * kRows);
    // Each insert left one change row, 4 x 10 = 40 in all. DataColumnValue_0 holds the inserted
    // TerminalId, so a change with 2 there must carry the user "user2".
    for (int64_t row = 0; row < changes.GetRowCount(); ++row)
        EXPECT_EQ(changes.GetString(row, "user"), "user" + changes.GetString(row, "DataColumnValue_0"));
}

TEST_F(DatabaseThreads, ATimeSlicedSelectLetsOtherRequestsThroughBetweenSlices)
{
    CStringArrayEx inserts;
    for (int i = 0; i < 200; ++i)
        inserts.push_back("INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (" + std::to_string(i) +
                          ", 'Name', 'terminal " + std::to_string(i) + "')");
    ASSERT_EQ(config.ExecuteQueriesAsSystem(inserts, nullptr, 0), 0);

    // These two flags bracket the long fetch: the other thread starts reading once the first is
    // set and stops when the second is.
    std::atomic<bool> longRunning{false};
    std::atomic<bool> longDone{false};
    std::atomic<int> servedMeanwhile{0};
    std::thread other([&] {
        while (!longRunning) std::this_thread::yield();
        while (!longDone) {
            const std::string name = Value("SELECT Value FROM Terminals WHERE TerminalId=7");
            // Looked at again after the read, because an answer that arrived once the fetch was
            // over says nothing about the gaps between slices. Such a read is neither checked nor
            // counted.
            if (!longDone) {
                EXPECT_EQ(name, "terminal 7");
                ++servedMeanwhile;
            }
        }
    });

    CBrevaneQuery longQuery;
    // There is no join condition, so 200 rows give 200 x 200 = 40,000 result rows, enough work to
    // spread over several slices.
    longQuery.SetSql("SELECT a.Value, b.Value FROM Terminals a, Terminals b");
    longQuery.SetTimeSlice(CSqlQuery::kSliceMs);
    CDataTable result;
    longRunning = true;
    const int rc = longQuery.ExecuteInto(config, result);
    longDone = true;
    other.join();

    EXPECT_EQ(rc, 0);
    EXPECT_EQ(result.GetRowCount(), 200 * 200);
    // longRunning is set before the fetch begins, so a single read could have been served ahead of
    // it; at least two are asked for.
    EXPECT_GE(servedMeanwhile.load(), 2);
}

TEST_F(DatabaseThreads, WritesSentDuringAPausedFetchAreRepeatedUntilItHasFinished)
{
    CStringArrayEx inserts;
    for (int i = 0; i < 200; ++i)
        inserts.push_back("INSERT INTO Terminals (TerminalId, Attribute) VALUES (" + std::to_string(i) + ", 'a')");
    ASSERT_EQ(config.ExecuteQueriesAsSystem(inserts, nullptr, 0), 0);

    std::atomic<bool> longRunning{false};
    std::thread writer([&] {
        while (!longRunning) std::this_thread::yield();
        // Well inside the fetch, which takes many slices.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        CDataTable table;
        EXPECT_EQ(config.LoadTableSchema(table, "Terminals"), 0);
        table.SetInt(table.AddRows(1), "TerminalId", 1000);
        // One write goes in as SQL text and the other as a saved table, so both ways are tried
        // against the open fetch. Each must return 0: a busy result may not reach the caller.
        EXPECT_EQ(config.ExecuteQueries(List({"INSERT INTO Terminals (TerminalId) VALUES (999)"}), nullptr, nullptr,
                                        "gina", kAllRights, 0),
                  0);
        EXPECT_EQ(config.SaveDataTableChanges(table, "Terminals", false, "gina", kAllRights, 0), 0);
    });

    CBrevaneQuery longQuery;
    longQuery.SetSql("SELECT a.TerminalId, b.TerminalId FROM Terminals a, Terminals b");
    longQuery.SetTimeSlice(CSqlQuery::kSliceMs);
    CDataTable result;
    longRunning = true;
    EXPECT_EQ(longQuery.ExecuteInto(config, result), 0);
    writer.join();

    // The fetch reads one state of the table, from before the writes when it runs on the writer
    // between them, or the one a reader beside the writer began with: a row written while it ran
    // never joins it halfway.
    const int64_t rows = result.GetRowCount();
    // The join of one state with itself is a square: 40,000 rows, 40,401 with one new row or
    // 40,804 with both. Something like 200 x 201 would mean that the two sides of the join saw
    // different tables.
    EXPECT_TRUE(rows == 200 * 200 || rows == 201 * 201 || rows == 202 * 202) << rows;
    // Whichever state the fetch read, both writes must be in the table in the end.
    EXPECT_EQ(Value("SELECT count(*) FROM Terminals WHERE TerminalId IN (999, 1000)"), "2");
}

TEST_F(DatabaseThreads, AWriteNotifiesOnceAndASelectNothing)
{
    struct Case
    {
        const char* sql;
        size_t notifications;
    };
    // What counts is whether rows changed, not the kind of statement: an UPDATE that matches no
    // row stays silent, and two inserts in one text notify once.
    const Case cases[] = {
        {"INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (1, 'Name', 'x')", 1},
        {"UPDATE Terminals SET Value='y'", 1},
        {"SELECT * FROM Terminals", 0},
        {"UPDATE Terminals SET Value='z' WHERE TerminalId=99", 0},
        {"INSERT INTO Terminals (TerminalId, Attribute) VALUES (2, 'a'); INSERT INTO Terminals (TerminalId, Attribute) VALUES (2, 'b')", 1},
        {"SELECT nosuchcolumn FROM Terminals", 0},
    };
    for (const Case& c : cases) {
        CBrevaneQuery query;
        query.SetSql(c.sql);
        CDataTable result;
        // The return code is not checked, since the last case is meant to fail.
        query.ExecuteInto(config, result);
        const std::vector<WPARAM> notes = Notifications();
        EXPECT_EQ(notes.size(), c.notifications) << c.sql;
        // The index 0 stands for this thread's database; the history thread sends 1.
        for (WPARAM index : notes) EXPECT_EQ(index, 0u);
    }
    // Six cases give three calls: the insert, the matching update and the double insert. The
    // update without a match is not replicated either.
    EXPECT_TRUE(sync->Names() == std::vector<std::string>({"ReplicateQuery", "ReplicateQuery", "ReplicateQuery"}));
}

// A console's write keeps pace with the slaves once its change is made; a console's read, the
// server's own writes and a partner server's (a caller without a console session) do not.
TEST_F(DatabaseThreads, OnlyAConsolesWriteKeepsPaceWithTheSlaves)
{
    const auto run = [this](const char* sql) {
        CBrevaneQuery query;
        query.SetSql(sql);
        CDataTable result;
        query.ExecuteInto(config, result);
    };
    run("INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (1, 'Name', 'server')");
    {
        // This identity has the same name and number as the console's below but no session, and it
        // lasts just until the end of the block.
        CCallerScope partner({"admin", 0});
        run("INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (2, 'Name', 'partner')");
    }
    EXPECT_EQ(sync->paces, 0);
    CCallerIdentity console("admin", 0);
    // The session is what makes this caller a console; without it the update below would not be
    // paced.
    console.session = std::make_shared<CCallerSession>(1);
    CCallerScope scope(console);
    run("SELECT * FROM Terminals");
    EXPECT_EQ(sync->paces, 0);
    run("UPDATE Terminals SET Value='console' WHERE TerminalId=1");
    EXPECT_EQ(sync->paces, 1);
}

TEST_F(DatabaseThreads, SavingATableAlwaysNotifies)
{
    CDataTable unchanged;
    ASSERT_EQ(config.LoadTableSchema(unchanged, "Terminals"), 0);
    // The table has its columns but no rows, and still the save notifies and is replicated. An SQL
    // statement that changes nothing does neither.
    EXPECT_EQ(config.SaveDataTableChanges(unchanged, "Terminals", false, "alice", kAllRights, 0), 0);
    EXPECT_EQ(Notifications().size(), 1u);

    CDataTable terminals;
    ASSERT_EQ(config.LoadTableSchema(terminals, "Terminals"), 0);
    const int64_t row = terminals.AddRows(1);
    terminals.SetInt(row, "TerminalId", 5);
    terminals.SetString(row, "Attribute", "Name");
    terminals.SetString(row, "Value", "saved");
    EXPECT_EQ(config.SaveDataTableChanges(terminals, "Terminals", false, "alice", kAllRights, 0), 0);
    EXPECT_EQ(Notifications().size(), 1u);
    EXPECT_EQ(Value("SELECT Value FROM Terminals WHERE TerminalId=5"), "saved");
    // The user name passed with the save has to reach the change record, as it does for a query.
    EXPECT_EQ(Value("SELECT user FROM triggerdata WHERE [table]='Terminals'"), "alice");
    // Two calls, because the save of the empty table was sent out as well.
    EXPECT_TRUE(sync->Names() == std::vector<std::string>({"ReplicateSaveTable", "ReplicateSaveTable"}));
}

TEST_F(DatabaseThreads, TheServersOwnWritesAreRecordedAsSystemWithEveryRight)
{
    // With kForwardToMaster a request is offered only by a server that is not the master itself.
    sync->SetMaster(false);
    CDataTable result;
    const CStringArrayEx statements = List({"INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (7, 'Name', 't7')",
                                            "SELECT last_insert_rowid()"});
    EXPECT_EQ(config.ExecuteQueriesAsSystem(statements, &result, kForwardToMaster), 0);

    // Offered to the master first, as the server itself; the offer failed, so it ran here.
    const std::vector<RecordingSync::Call> calls = sync->Calls();
    // Just the offer: a server that is not the master does not replicate what it then runs itself.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "SubmitQueries");
    EXPECT_EQ(calls[0].userName, "System");
    EXPECT_EQ(calls[0].rightsMask, kAllRights);
    // The insert yields no rows, so this one row belongs to the second statement.
    ASSERT_EQ(result.GetRowCount(), 1);
    // SQLite keeps last_insert_rowid per connection. The match shows that both statements ran on
    // the same one, with no other insert in between.
    EXPECT_EQ(result.GetStringAt(0, 0), Value("SELECT rowid FROM Terminals WHERE TerminalId=7"));
    EXPECT_EQ(Value("SELECT user FROM triggerdata WHERE [table]='Terminals'"), "System");
    EXPECT_EQ(Notifications().size(), 1u);
}

TEST_F(DatabaseThreads, TheCallersRightsMaskDecidesWhatRuns)
{
    struct Case
    {
        int64_t rights;
        const char* sql;
        int result;
    };
    // The mask 0x3 lets a caller read but not insert, and 0 refuses even the read. The same insert
    // is tried with and without the right, so exactly one row must be left at the end.
    const Case cases[] = {
        {0x3, "SELECT count(*) FROM Terminals", SQLITE_OK},
        {0x3, "INSERT INTO Terminals (TerminalId, Attribute) VALUES (1, 'a')", SQLITE_AUTH},
        {kAllRights, "INSERT INTO Terminals (TerminalId, Attribute) VALUES (1, 'a')", SQLITE_OK},
        {0, "SELECT count(*) FROM Terminals", SQLITE_AUTH},
    };
    for (const Case& c : cases) {
        CBrevaneQuery query;
        query.RightsMask = c.rights;
        query.SetSql(c.sql);
        EXPECT_EQ(query.Execute(config), c.result) << c.sql << " with " << c.rights;
    }
    // A refused statement changed nothing and told nobody.
    EXPECT_EQ(Value("SELECT count(*) FROM Terminals"), "1");
}

// A REPLACE deletes the rows in its way, which SQLite's authorizer reports as the insert or update
// alone: an Edit-Terminals caller (no delete right) deletes no row however the text is spelled,
// through any of the three calls, and an administrator's REPLACE still replaces.
TEST_F(DatabaseThreads, AReplaceDeletesRowsOnlyForACallerWithTheDeleteRight)
{
    // The move gives the Note row of 4502 the key 4501 and MAC, which the row with value "m"
    // already holds. REPLACE deletes that row to make way, and this is the delete that needs the
    // right.
    const std::string moveNote = "UPDATE OR REPLACE Terminals SET TerminalId = 4501, Attribute = 'MAC' "
                                 "WHERE TerminalId = 4502 AND Attribute = 'Note'";
    const std::string forms[] = {
        moveNote,
        ";" + moveNote,
        "SELECT 1;;" + moveNote,
        "WITH x AS (SELECT $v(;)) " + moveNote,
        "WITH x AS (SELECT :v(()) " + moveNote,
        "WITH x AS (SELECT @v(/*)) " + moveNote,
        "WITH x AS (SELECT $v([)) REPLACE INTO Terminals (TerminalId, Attribute, Value) VALUES (4501, 'MAC', 'x')",
    };
    // Restores the two starting rows, as the administrator's run at the end of each round changes
    // them. It runs as the system, so the rights under test play no part.
    const auto reset = [&] {
        ASSERT_EQ(config.ExecuteQueriesAsSystem(
                      List({"DELETE FROM Terminals",
                            "INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (4501, 'MAC', 'm'), "
                            "(4502, 'Note', 'n')"}),
                      nullptr, 0),
                  0);
    };
    // Gives "m" as long as the old row stands. After an allowed replacement it gives "n" from the
    // moved row, or "x" from the REPLACE INTO form.
    const std::string mac = "SELECT group_concat(Value) FROM Terminals WHERE TerminalId = 4501 AND Attribute = 'MAC'";
    const CCallerScope caller({"eve", 0});
    constexpr int64_t kEditTerminals = 0x203;
    for (const std::string& form : forms) {
        SCOPED_TRACE(form);
        reset();
        CBrevaneQuery query;
        query.RightsMask = kEditTerminals;
        query.SetSql(form);
        EXPECT_EQ(query.Execute(config), SQLITE_AUTH);
        EXPECT_EQ(query.GetErrorText(), "not authorized");
        // The empty statement in front must not keep the one behind it from being checked.
        EXPECT_EQ(config.ExecuteQueries(List({"", form.c_str()}), nullptr, nullptr, "eve", kEditTerminals, 0),
                  SQLITE_AUTH);
        EXPECT_EQ(config.ExecuteMultipleQueries(List({form.c_str()}), nullptr, "eve", kEditTerminals, 0), SQLITE_AUTH);
        // Read after all three refusals, so none of the calls may have removed the row before it
        // failed.
        EXPECT_EQ(Value(mac), "m");
        // The same text with every right must run, which shows that the refusals came from the
        // mask and not from the SQL.
        EXPECT_EQ(config.ExecuteQueries(List({form.c_str()}), nullptr, nullptr, "root", kAllRights, 0), SQLITE_OK);
        EXPECT_NE(Value(mac), "m");
    }
    // A REPLACE with nothing in its way deletes nothing: it is no refusal.
    reset();
    // Only Value is set, so no key moves and no other row is in the way. The same mask that was
    // refused above is enough here.
    EXPECT_EQ(config.ExecuteQueries(List({"UPDATE OR REPLACE Terminals SET Value = 'v' WHERE TerminalId = 4502"}),
                                    nullptr, nullptr, "eve", kEditTerminals, 0),
              SQLITE_OK);
    EXPECT_EQ(Value("SELECT count(*) FROM Terminals"), "2");
}

// A console's statement run again is kept prepared: every run of it is replicated as its first
// was, or not, as the tables it touches say; a fetch in slices replicates what it changed once,
// when its last slice ran.
TEST_F(DatabaseThreads, EveryRunOfAKeptStatementIsReplicatedAsTheFirst)
{
    ASSERT_EQ(config.ExecuteQueriesAsSystem(
                  List({"INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (1, 'counter', '0')"}), nullptr, 0),
              0);
    const struct
    {
        const char* sql;
        uint32_t slice;
        // The calls expected from each single run. TerminalStats is not a replicated table, so its
        // list stays empty on the first run and on the repeats.
        std::vector<std::string> calls;
    } cases[] = {
        {"UPDATE Terminals SET Value = Value + 1 WHERE TerminalId = 1", 0, {"ReplicateQuery"}},
        {"INSERT INTO TerminalStats (Mac) VALUES ('m')", 0, {}},
        {"INSERT INTO Locks (object) VALUES ('lock')", 0, {"ReplicateQuery"}},
        // Each slice of the fetch takes longer than a slice: it pauses after the write.
        {"UPDATE Terminals SET Value = Value + 1 WHERE TerminalId = 1; "
         "SELECT tclscript('after 15') FROM (VALUES (1), (2), (3))",
         CSqlQuery::kSliceMs,
         {"ReplicateQuery"}},
    };
    // As a console's shared query: made ready for each call, its statement kept between them.
    CBrevaneQuery shared;
    for (const auto& c : cases)
        for (int run = 1; run <= 3; ++run) {
            SCOPED_TRACE(std::string(c.sql) + ", run " + std::to_string(run));
            // Cleared for every run, so a call that is missing or doubled on a later run shows up
            // in that run.
            sync->Clear();
            // Followed by setting the text, user, rights and slice again, so a run does not lean
            // on what the case before it had set.
            shared.Reset();
            shared.SetSql(c.sql);
            shared.UserName = "frank";
            shared.RightsMask = kAllRights;
            shared.SetTimeSlice(c.slice);
            CDataTable result;
            EXPECT_EQ(shared.ExecuteInto(config, result), 0) << shared.GetErrorText();
            EXPECT_EQ(sync->Names(), c.calls);
        }
    // Two of the cases add 1 to the counter and each runs three times: 2 x 3 = 6. A kept statement
    // that was skipped or stepped twice would give another number.
    EXPECT_EQ(Value("SELECT Value FROM Terminals WHERE TerminalId = 1"), "6");
}

TEST_F(DatabaseThreads, AMultipleRequestReportsItsFirstFailureAndRunsTheRest)
{
    CDataTable first;
    CDataTable third;
    // One entry per statement, in the same order; null stands where no result is wanted, here for
    // the statement that fails.
    const DataTableList results{&first, nullptr, &third};
    const CStringArrayEx statements = List({"INSERT INTO Terminals (TerminalId, Attribute) VALUES (1, 'a')",
                                            "INSERT INTO NoSuchTable VALUES (1)",
                                            "SELECT count(*) FROM Terminals"});
    EXPECT_EQ(config.ExecuteMultipleQueries(statements, &results, "bob", kAllRights, 0), SQLITE_ERROR);
    ASSERT_EQ(third.GetRowCount(), 1);
    // The count sees the first insert, so the failure in between neither stopped the request nor
    // undid what came before it.
    EXPECT_EQ(third.GetStringAt(0, 0), "1");
    // One notification for the whole request, even though one of its statements failed.
    EXPECT_EQ(Notifications().size(), 1u);

    EXPECT_EQ(config.ExecuteMultipleQueries(List({"SELECT 1", "SELECT 2"}), nullptr, "bob", kAllRights, 0), SQLITE_OK);
    EXPECT_TRUE(Notifications().empty());
}

TEST_F(DatabaseThreads, ForwardingAndReplicationFollowTheMasterFlagAndTheRequestsFlags)
{
    struct Case
    {
        const char* name;
        bool master;
        bool forwardToMaster;
        bool forwardAlways;
        bool replicate;
        // What sync replies to an offer. With 0 the offer is taken and the request ends there;
        // with -1 it failed and the request runs here instead.
        int64_t answer;
        const char* table;
        const char* column;
        std::vector<std::string> calls;
        bool ranHere;
    };
    // An offer is made with ForwardAlways, or with ForwardToMaster on a server that is not the
    // master. Replication takes four things together: the request ran here, this server is the
    // master, Replicate is set and the table is a replicated one. So a master whose offer fails
    // shows both calls, SubmitQuery and then ReplicateQuery.
    const Case cases[] = {
        {"lone master", true, false, false, true, -1, "Terminals", "id", {"ReplicateQuery"}, true},
        {"master ignores forward-to-master", true, true, false, true, 0, "Terminals", "id", {"ReplicateQuery"}, true},
        {"master forwards always", true, false, true, true, 0, "Terminals", "id", {"SubmitQuery"}, false},
        {"master, link not ready", true, false, true, true, -1, "Terminals", "id", {"SubmitQuery", "ReplicateQuery"}, true},
        {"not master, forwarded", false, true, false, true, 0, "Terminals", "id", {"SubmitQuery"}, false},
        {"not master, master unreachable", false, true, false, true, -1, "Terminals", "id", {"SubmitQuery"}, true},
        {"not master, local", false, false, false, true, -1, "Terminals", "id", {}, true},
        {"not replicated table", true, false, false, true, -1, "Version", "Version", {}, true},
        {"not replicated runtime table", true, false, false, true, -1, "TerminalStats", "id", {}, true},
        {"replication switched off", true, false, false, false, -1, "Terminals", "id", {}, true},
    };
    // Each case inserts its own number, from 101 on, so the count below cannot pick up a row from
    // another case.
    int id = 100;
    for (const Case& c : cases) {
        sync->Clear();
        sync->SetMaster(c.master);
        sync->answer = c.answer;
        ++id;
        CBrevaneQuery query;
        query.UserName = "carol";
        query.RightsMask = kAllRights;
        query.ForwardToMaster = c.forwardToMaster;
        query.ForwardAlways = c.forwardAlways;
        query.Replicate = c.replicate;
        query.SetSql(std::string("INSERT INTO ") + c.table + " (" + c.column + ") VALUES (" + std::to_string(id) + ")");
        EXPECT_EQ(query.Execute(config), 0) << c.name;
        EXPECT_EQ(sync->Names(), c.calls) << c.name;
        // The caller's name and rights travel with the request, whether it is offered or
        // replicated.
        for (const RecordingSync::Call& call : sync->Calls()) {
            EXPECT_EQ(call.userName, "carol") << c.name;
            EXPECT_EQ(call.rightsMask, kAllRights) << c.name;
        }
        const std::string count =
            Value(std::string("SELECT count(*) FROM ") + c.table + " WHERE " + c.column + "=" + std::to_string(id));
        EXPECT_EQ(count, c.ranHere ? "1" : "0") << c.name;
        // A change made here is notified, replicated or not.
        EXPECT_EQ(Notifications().size(), c.ranHere ? 1u : 0u) << c.name;
    }
}

TEST_F(DatabaseThreads, StatementListsAreReplicatedOnlyWhenEveryStatementMayBe)
{
    struct Case
    {
        CStringArrayEx statements;
        std::vector<std::string> calls;
    };
    // A list goes out whole or not at all: one insert into Version, first or last, also holds back
    // the insert into Terminals beside it. A list that only reads is not sent.
    const Case cases[] = {
        {List({"INSERT INTO Terminals (TerminalId) VALUES (1)", "INSERT INTO Tree (ParentId) VALUES (0)"}),
         {"ReplicateQueries"}},
        {List({"INSERT INTO Terminals (TerminalId) VALUES (2)", "INSERT INTO Version (Version) VALUES (2)"}), {}},
        {List({"INSERT INTO Version (Version) VALUES (3)", "INSERT INTO Terminals (TerminalId) VALUES (3)"}), {}},
        {List({"SELECT * FROM Terminals"}), {}},
    };
    for (const Case& c : cases) {
        sync->Clear();
        EXPECT_EQ(config.ExecuteQueries(c.statements, nullptr, nullptr, "dave", kAllRights, 0), 0) << c.statements[0];
        EXPECT_EQ(sync->Names(), c.calls) << c.statements[0];
        sync->Clear();
        // Each list runs a second time through the other call, so its inserts must be able to
        // succeed twice.
        EXPECT_EQ(config.ExecuteMultipleQueries(c.statements, nullptr, "dave", kAllRights, 0), 0) << c.statements[0];
        // As many calls as ExecuteQueries made, one or none, but under the name that belongs to
        // this request.
        const std::vector<std::string> multiple(c.calls.size(), "ReplicateMultipleQueries");
        EXPECT_EQ(sync->Names(), multiple) << c.statements[0];
    }
}

TEST_F(DatabaseThreads, TheOtherRequestsAreOfferedByTheirForwardFlags)
{
    // Every offer is taken, so an offered request does not go on to run here.
    sync->answer = 0;
    CDataTable table;
    ASSERT_EQ(config.LoadTableSchema(table, "Terminals"), 0);
    const CStringArrayEx statements = List({"INSERT INTO Terminals (TerminalId) VALUES (1)"});
    // kForwardAlways makes even the master offer, while kForwardToMaster counts only when this
    // server is not the master. Without a flag nothing is offered.
    const struct
    {
        bool master;
        int forward;
        bool offered;
    } cases[] = {{true, 0, false}, {true, kForwardToMaster, false}, {true, kForwardAlways, true},
                 {false, 0, false}, {false, kForwardToMaster, true}};
    for (const auto& c : cases) {
        sync->Clear();
        sync->SetMaster(c.master);
        // The three return codes are left unchecked, as this test is about the offers alone.
        config.ExecuteQueries(statements, nullptr, nullptr, "erin", kAllRights, c.forward);
        config.ExecuteMultipleQueries(statements, nullptr, "erin", kAllRights, c.forward);
        config.SaveDataTableChanges(table, "Terminals", false, "erin", kAllRights, c.forward);
        const std::vector<std::string> offers = {"SubmitQueries", "SubmitMultipleQueries", "SubmitSaveTable"};
        std::vector<std::string> names = sync->Names();
        // A request that was not offered runs here and may be replicated when this server is the
        // master. Those names are taken out, so that only the offers are compared.
        std::erase_if(names, [](const std::string& name) { return name.starts_with("Replicate"); });
        EXPECT_EQ(names, c.offered ? offers : std::vector<std::string>{}) << c.master << " " << c.forward;
    }
}

TEST_F(DatabaseThreads, TableChecksAndNewDatabase)
{
    // The database was made by this first start, so it counts as new; after the restart below the
    // same file is found again and no longer does.
    EXPECT_TRUE(config.IsNewDatabase());
    EXPECT_TRUE(config.IsReplicatedTable("Terminals"));
    EXPECT_FALSE(config.IsReplicatedTable("Version"));
    // An unknown table is answered like one that is not replicated, not with an error.
    EXPECT_FALSE(config.IsReplicatedTable("NoSuchTable"));

    config.Stop(0);
    // A thread without its connection counts as new and knows no replicated table.
    EXPECT_TRUE(config.IsNewDatabase());
    EXPECT_FALSE(config.IsReplicatedTable("Terminals"));
    ASSERT_TRUE(config.StartThread());
    EXPECT_FALSE(config.IsNewDatabase());
}

TEST_F(DatabaseThreads, ARestoreTakesTheRowsOfAnotherFileUnderTheCallersRights)
{
    // Restores read from the staging folder beside the database.
    std::filesystem::create_directories(folder.File("tmp"));
    const std::string backup = folder.File("tmp/Backup.db");
    {
        // Lives only in this block, so the second thread object is gone before the restore reads
        // its file.
        CDBThread other;
        other.SetDatabaseFile(backup);
        ASSERT_TRUE(other.StartThread());
        ASSERT_EQ(other.ExecuteQueriesAsSystem(List({"INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (3, 'Name', 'restored')"}),
                                               nullptr, 0),
                  0);
    }
    ASSERT_EQ(config.ExecuteQueriesAsSystem(List({"INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (1, 'Name', 'current')"}),
                                            nullptr, 0),
              0);

    // The mask 0x3 is not enough for a restore, and a refused one must leave the current rows in
    // place.
    EXPECT_NE(config.RestoreDatabase(backup, 0x3), 0);
    EXPECT_EQ(Value("SELECT group_concat(Value) FROM Terminals"), "current");
    EXPECT_EQ(config.RestoreDatabase(backup, kAllRights), 0);
    // Only the backup's row is left: the restore replaces the rows and does not merge them, or
    // "current" would be listed too.
    EXPECT_EQ(Value("SELECT group_concat(Value) FROM Terminals"), "restored");
}

TEST_F(DatabaseThreads, TheHistoryThreadUsesTheHistoryFormsAndNotifiesWithIndexOne)
{
    CHistoryDBThread history;
    history.SetDatabaseFile(folder.File("CKHistory.db"));
    ASSERT_TRUE(history.StartThread());
    struct Case
    {
        const char* sql;
        bool forwardAlways;
        int64_t answer;
        std::vector<std::string> calls;
        // The wParam of each message expected: 1 marks the history database, where the
        // configuration thread sends 0.
        std::vector<WPARAM> notifications;
    };
    // Being notified and being replicated are separate: a HistoricalData row is notified but stays
    // on this server. The last case is taken by the other server, so nothing runs or is notified
    // here.
    const Case cases[] = {
        {"INSERT INTO EventHistory (Parameter) VALUES ('e')", false, -1, {"ReplicateHistoryQuery"}, {1}},
        {"INSERT INTO HistoricalData (Parameter) VALUES ('h')", false, -1, {}, {1}},
        {"INSERT INTO EventHistory (Parameter) VALUES ('f')", true, 0, {"SubmitHistoryQuery"}, {}},
    };
    for (const Case& c : cases) {
        sync->Clear();
        sync->answer = c.answer;
        CBrevaneQuery query;
        query.ForwardAlways = c.forwardAlways;
        query.SetSql(c.sql);
        EXPECT_EQ(query.ExecuteHistory(history), 0) << c.sql;
        EXPECT_EQ(sync->Names(), c.calls) << c.sql;
        EXPECT_EQ(Notifications(), c.notifications) << c.sql;
    }
    sync->Clear();
    // sync still answers 0 from the last case, but no forward flag is given, so the insert runs
    // here and is replicated under the name for lists.
    EXPECT_EQ(history.ExecuteQueriesAsSystem(List({"INSERT INTO EventHistory (Parameter) VALUES ('g')"}), nullptr, 0), 0);
    EXPECT_EQ(sync->Names(), std::vector<std::string>{"ReplicateHistoryQueries"});
    // "e" and "g" were written here; "f" went to the other server, which leaves two rows.
    EXPECT_EQ(Value(history, "SELECT count(*) FROM EventHistory"), "2");
    EXPECT_FALSE(history.IsReplicatedTable("HistoricalData"));
    EXPECT_TRUE(history.IsReplicatedTable("EventHistory"));
    history.Stop(0);
}

TEST(DatabaseThreadRetry, AQueryWithoutTimeSliceWaitsOneSliceBeforeItTriesAgain)
{
    const struct
    {
        uint32_t slice;
        // Without a slice the wait is a full kSliceMs. Otherwise it is one less than the slice but
        // at least 1: 10 gives 9, 2 gives 1, and 1 stays 1 where the subtraction would leave no
        // wait at all.
        int pause;
    } cases[] = {{0, CSqlQuery::kSliceMs}, {1, 1}, {2, 1}, {10, 9}};
    for (const auto& c : cases) EXPECT_EQ(QueryRetryMs(c.slice), c.pause) << c.slice;
}

}  // namespace
