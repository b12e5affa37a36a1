/*
 * Checks how a query object carries its user, rights and replication mark into a database thread.
 * A test fills in the text and the caller, runs the query on the fixture's `config` thread or
 * another one, then reads the outcome from the query's own flags, the calls recorded in `sync` and
 * the database tables. One query object may serve many runs, so much of the code is about what
 * survives from one text, caller or thread to the next.
 */
#include "DatabaseThreadFixture.h"
#include "HistoryDBThread.h"

namespace {

using ServerQuery = DatabaseThreadFixture;

TEST_F(ServerQuery, ANewQueryRunsWithEveryRightAndAnEmptyUser)
{
    CBrevaneQuery query;
    EXPECT_EQ(query.RightsMask, kAllRights);
    EXPECT_TRUE(query.UserName.empty());
    EXPECT_TRUE(query.Replicate);
    query.SetSql("INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (1, 'Name', 'n')");
    EXPECT_EQ(query.Execute(config), 0);
    EXPECT_TRUE(query.Replicable);
    EXPECT_EQ(sync->Names(), std::vector<std::string>{"ReplicateQuery"});
    EXPECT_EQ(Value("SELECT getusername()"), "");
    EXPECT_EQ(Value("SELECT user FROM triggerdata WHERE [table]='Terminals'"), "");
}

TEST_F(ServerQuery, ResetKeepsTheUserAndTheReplicateFlagOnly)
{
    CBrevaneQuery query;
    query.UserName = "frank";
    query.Replicate = false;
    query.RightsMask = 0x3;
    query.ForwardToMaster = true;
    query.ForwardAlways = true;
    query.SetSql("INSERT INTO Terminals (TerminalId) VALUES (1)");
    query.SetTimeSlice(10);
    // Set by hand because no Execute runs here, so that Reset has a mark to clear.
    query.Replicable = true;
    query.Reset();
    EXPECT_EQ(query.UserName, "frank");
    EXPECT_FALSE(query.Replicate);
    EXPECT_EQ(query.RightsMask, kAllRights);
    EXPECT_FALSE(query.ForwardToMaster);
    EXPECT_FALSE(query.ForwardAlways);
    EXPECT_FALSE(query.Replicable);
    EXPECT_EQ(query.GetSql(), "");
    EXPECT_EQ(query.GetTimeSlice(), 0u);
}

TEST_F(ServerQuery, TheReplicableMarkCoversEveryStatementOfTheText)
{
    struct Case
    {
        const char* sql;
        bool replicable;
    };
    // One statement that reads or writes Version takes the mark from the whole text, wherever it
    // stands; the last case shows that two statements on other tables keep it.
    const Case cases[] = {
        {"INSERT INTO Terminals (Value) VALUES ('a')", true},
        {"INSERT INTO Version (Version) VALUES (9)", false},
        {"INSERT INTO Version (Version) VALUES (9); INSERT INTO Terminals (Value) VALUES ('b')", false},
        {"INSERT INTO Terminals (Value) VALUES ('c'); INSERT INTO Version (Version) VALUES (9)", false},
        {"SELECT count(*) FROM Version; INSERT INTO Terminals (Value) VALUES ('d')", false},
        {"INSERT INTO Terminals (Value) VALUES ('e'); INSERT INTO Tree (ParentId) VALUES (0)", true},
    };
    for (const Case& c : cases) {
        CBrevaneQuery query;
        query.SetSql(c.sql);
        // The second run may reuse the prepared statement; its mark must stand.
        for (int run = 0; run < 2; ++run) {
            // Drops the calls of earlier runs, so each run is judged on its own.
            sync->Clear();
            EXPECT_EQ(query.Execute(config), 0) << c.sql;
            EXPECT_EQ(query.Replicable, c.replicable) << c.sql << " run " << run;
            EXPECT_EQ(sync->Names(), c.replicable ? std::vector<std::string>{"ReplicateQuery"} : std::vector<std::string>{})
                << c.sql << " run " << run;
            // A text of two statements still gives one notification per run, replicated or not.
            // The second run expects one again, so Notifications has to hand over just what came
            // since its last call.
            EXPECT_EQ(Notifications().size(), 1u) << c.sql << " run " << run;
        }
    }
}

// The server runs many callers' statements on one query, which keeps its prepared statement for
// the same text: the next caller's rights are checked all the same.
TEST_F(ServerQuery, AStatementKeptFromOneCallerIsCheckedAgainstTheNextCallersRights)
{
    ASSERT_EQ(config.ExecuteQueriesAsSystem(
                  List({"INSERT INTO TerminalServers (id, Name, Password) VALUES (1, 'ts1', 'x1')"}), nullptr, 0),
              0);
    // 0x1 is refused and 0x200001 allowed, so the bit 0x200000 decides. The refused mask follows
    // an allowed one both times, when a check made at preparation alone would let it through.
    const struct
    {
        int64_t rights;
        bool allowed;
    } callers[] = {{kAllRights, true}, {0x1, false}, {0x200001, true}, {0x1, false}};
    CBrevaneQuery shared;
    for (const auto& caller : callers) {
        shared.Reset();
        shared.SetSql("UPDATE TerminalServers SET Name = 'renamed' WHERE id = 1");
        // Set after Reset, which puts the mask back to kAllRights; in the other order the caller
        // would run with full rights.
        shared.RightsMask = caller.rights;
        EXPECT_EQ(shared.Execute(config) == 0, caller.allowed) << std::hex << caller.rights;
    }
}

TEST_F(ServerQuery, AQueryMovesToTheHistoryThreadAndBack)
{
    CHistoryDBThread other;
    other.SetDatabaseFile(folder.File("CKHistory.db"));
    ASSERT_TRUE(other.StartThread());
    ASSERT_EQ(config.ExecuteQueriesAsSystem(List({"INSERT INTO Terminals (TerminalId, Attribute) VALUES (1, 'here')"}),
                                            nullptr, 0),
              0);

    // Lives across the three runs, so a statement prepared on one database may not be used on the
    // other: a stale one would count 1 where 0 is expected.
    CBrevaneQuery query;
    // Both databases have a change table; only the configuration database's holds a record.
    query.SetSql("SELECT count(*) FROM triggerdata");
    const struct
    {
        CDBThread* thread;
        const char* count;
    } runs[] = {{&config, "1"}, {&other, "0"}, {&config, "1"}};
    for (const auto& run : runs) {
        CDataTable result;
        ASSERT_EQ(query.ExecuteInto(*run.thread, result), 0);
        EXPECT_EQ(result.GetStringAt(0, 0), run.count);
    }
    other.Stop(0);
}

}  // namespace
