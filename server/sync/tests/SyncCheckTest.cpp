// The consistency check on two servers joined by the real link: the master compares its
// replicated tables with the slave's and writes its own rows there.
#include "SyncRelay.h"
#include "TwoServers.h"

#include <sqlite3.h>

#include <cctype>
#include <map>

namespace {

using namespace std::chrono_literals;

class ConsistencyCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetLogFile().SetFileNamePattern(logFolder.File("brevane.log"));
        GetLogFile().SetEnabledMask(LOG_SYNC | LOG_THREADS);
        master = std::make_unique<TestServer>("127.0.0.2", [this] {
            ++clockReads;
            return SyncCheckEnvironment::Clock::time_point(std::chrono::seconds(1000000 + fakeSeconds.load()));
        });
        std::this_thread::sleep_for(20ms);
        slave = std::make_unique<TestServer>("127.0.0.3");
        // Both list both, as partner servers do: the slave keeps the master's list after its copy.
        for (TestServer* server : {master.get(), slave.get()})
            server->Exec("Insert into CorvisklineServers (Name, IPAddress) values ('master', '127.0.0.2'), "
                         "('slave', '127.0.0.3')");
        // Two tables with two key columns, the first indexed. The copy carries rows, not the schema.
        for (TestServer* server : {master.get(), slave.get()})
            Schema(*server, "Drop table ObjectIdMap; "
                            "Create table ObjectIdMap (objectid integer, tablename text, primary key (objectid, tablename)); "
                            "Drop table OverlayOwner; "
                            "Create table OverlayOwner (OverlayId integer, GroupId integer, primary key (GroupId, OverlayId))");
        listener = std::make_unique<MasterListener>(*master);
        // The slave reaches the master through the relay, which can hold the link's traffic.
        relay = std::make_unique<syncrelay::CSyncRelay>(std::vector<syncrelay::RelayRoute>{{"127.0.0.2", listener->Port()}});
        Settings("");
        Link();
        master->manager->GetCheckThread().SetDatabase(master->config);
        master->manager->GetCheckThread().StartIfStopped();
    }
    void TearDown() override
    {
        slave.reset();
        relay.reset();
        listener.reset();
        master.reset();
        settings.reset();
        GetLogFile().Close();
        GetLogFile().SetEnabledMask(0);
    }

    void Settings(const std::string& more)
    {
        settings.reset();
        settings = std::make_unique<CTempSettings>("SyncPeerPort=" + std::to_string(relay->Port()) +
                                                   "\nTerminalBindAddress=127.0.0.3\n" + more);
    }
    void Link()
    {
        slave->manager->StartAllLinks(slave->config);
        ASSERT_TRUE(WaitUntil([&] { return slave->manager->GetSyncStatus() == kSyncSynchronized; })) << Log();
        ASSERT_TRUE(WaitUntil([&] { return master->manager->GetSyncStatus() == kSyncSynchronized; }));
    }
    std::string Log()
    {
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(logFolder.File("")))
        {
            std::ifstream in(entry.path());
            text += std::string(std::istreambuf_iterator<char>(in), {});
        }
        return text;
    }
    // A schema change the server's callers may not make, on another connection to its file.
    static void Schema(TestServer& server, const std::string& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(server.folder.File("Corviskline.db").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    // One timer step of the master's check at the given second of its clock, run to its end.
    void Tick(int64_t seconds)
    {
        fakeSeconds = seconds;
        master->manager->GetCheckThread().SendMessage(WM_TIMER, 0, 0);
    }
    // A write on the master that is not replicated: the servers now differ.
    void MasterOnly(const std::string& sql)
    {
        CBrevaneQuery query;
        query.SetSql(sql);
        query.Replicate = false;
        ASSERT_EQ(query.ExecuteOn(master->config, nullptr), 0) << sql << ": " << query.GetErrorText();
    }
    std::vector<std::string> SlaveRows(const std::string& sql) { return slave->Rows(sql); }
    std::vector<std::string> MasterRows(const std::string& sql) { return master->Rows(sql); }
    // Every replicated table's rows, for telling whether anything changed.
    std::map<std::string, std::vector<std::string>> Digest(TestServer& server)
    {
        std::map<std::string, std::vector<std::string>> digest;
        for (const std::string& table : server.Rows("Select name from sqlite_master where type='table'"))
            if (server.config.IsReplicatedTable(table) && table != "triggerdata")
                digest[table] = server.Rows("Select * from [" + table + "] order by rowid");
        return digest;
    }
    bool SystemEventWritten()
    {
        for (const std::string& call : master->core.Calls())
            if (call == "system event System SyncCheck Failed: Database synchronization check failed") return true;
        return false;
    }

    CScratchDir logFolder;
    std::atomic<int64_t> fakeSeconds{0};
    // How often the check thread read its clock: once at the start of every timer step.
    std::atomic<int> clockReads{0};
    std::unique_ptr<TestServer> master;
    std::unique_ptr<TestServer> slave;
    std::unique_ptr<MasterListener> listener;
    std::unique_ptr<syncrelay::CSyncRelay> relay;
    std::unique_ptr<CTempSettings> settings;
};

TEST_F(ConsistencyCheck, RunsAfterEightHoursAsSynchronisedMasterAndPublishesAnEqualResult)
{
    // "%m/%d/%y %H:%M:%S": '9' stands for a digit.
    const auto stamped = [](const std::string& text) {
        const std::string shape = "99/99/99 99:99:99";
        if (text.size() != shape.size()) return false;
        for (size_t i = 0; i < shape.size(); ++i)
            if (shape[i] == '9' ? !isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i]) return false;
        return true;
    };
    // The change rows of each server are its own: they never count as a difference.
    MasterOnly("Insert into triggerdata ([table], rowkey, operation) values ('Terminals', 1, 'INSERT')");

    Tick(28799);
    EXPECT_EQ(master->Property("SyncCheckTime"), "") << "one second early";
    Tick(28800);
    EXPECT_EQ(master->Property("SyncCheck"), "1");
    EXPECT_TRUE(stamped(master->Property("SyncCheckTime"))) << master->Property("SyncCheckTime");
    EXPECT_FALSE(SystemEventWritten());

    master->Exec("Delete from ServerProperties where Property='SyncCheckTime'");
    Tick(57599);
    EXPECT_EQ(master->Property("SyncCheckTime"), "");
    Tick(57600);
    EXPECT_NE(master->Property("SyncCheckTime"), "") << "the next check comes 28800 s after the last";

    // One tick without a synchronised peer starts the count again.
    master->Exec("Delete from ServerProperties where Property='SyncCheckTime'");
    slave->manager->StopAllThreads();
    ASSERT_TRUE(WaitUntil([&] { return master->manager->GetSyncStatus() != kSyncSynchronized; }));
    Tick(60000);
    Link();
    Tick(60000 + 28799);
    EXPECT_EQ(master->Property("SyncCheckTime"), "");
    Tick(60000 + 28800);
    EXPECT_NE(master->Property("SyncCheckTime"), "");
}

struct Difference
{
    const char* what;
    std::vector<std::string> masterWrites;
    std::vector<std::string> slaveWrites;
    // The rows that tell the difference; equal on both servers once repaired.
    std::string select;
};

TEST_F(ConsistencyCheck, RowsThatStayDifferentAreWrittenOnThePeerAfterTheirThirdFinding)
{
    const std::vector<Difference> differences = {
        {"one integer key, row only on the master",
         {"Insert into ArpTable (TerminalId, IPAddress) values (7, '10.0.0.7')"},
         {},
         "Select TerminalId, IPAddress from ArpTable where TerminalId=7"},
        {"key named id, row only on the peer",
         {},
         {"Insert into Terminals (id, TerminalId, Attribute, Value) values (900, 5, 'Color', 'red')"},
         "Select id, TerminalId, Attribute, Value from Terminals where id=900"},
        {"text key, a cell differs",
         {"Insert into SystemConfig (Property, Value) values ('CheckMe', 'master')"},
         {"Insert into SystemConfig (Property, Value) values ('CheckMe', 'slave')"},
         "Select Property, Value from SystemConfig where Property='CheckMe'"},
        {"two keys, the second differs in letter case only",
         {"Insert into ObjectIdMap (tablename, objectid) values ('Widgets', 5)"},
         {"Insert into ObjectIdMap (tablename, objectid) values ('widgets', 5)"},
         "Select tablename, objectid from ObjectIdMap"},
        {"two keys, row only on the master",
         {"Insert into OverlayOwner (OverlayId, GroupId) values (3, 4)"},
         {},
         "Select OverlayId, GroupId from OverlayOwner"},
        {"no key column, row only on the master",
         {"Insert into TerminalData (TerminalId, Attribute, Data) values (8, 'Notes', x'0102')"},
         {},
         "Select rowid, TerminalId, Attribute, hex(Data) from TerminalData"},
    };
    for (const Difference& difference : differences)
    {
        for (const std::string& sql : difference.masterWrites) MasterOnly(sql);
        for (const std::string& sql : difference.slaveWrites) slave->Exec(sql);
        ASSERT_NE(MasterRows(difference.select), SlaveRows(difference.select)) << difference.what;
    }
    const auto expectRepaired = [&](bool repaired, const char* when) {
        for (const Difference& difference : differences)
            EXPECT_EQ(MasterRows(difference.select) == SlaveRows(difference.select), repaired)
                << difference.what << ", " << when;
    };

    Tick(28800);
    EXPECT_EQ(master->Property("SyncCheck"), "1") << "no row reached four findings";
    EXPECT_FALSE(SystemEventWritten());
    expectRepaired(false, "first finding");
    Tick(28805);
    expectRepaired(false, "re-check comes 10 s later");
    Tick(28810);
    expectRepaired(false, "second finding");
    Tick(28820);
    expectRepaired(true, "third finding");
    // The rows are equal now: the next re-check clears them and nothing more is written.
    const auto slaveAfterRepair = Digest(*slave);
    Tick(28830);
    Tick(28840);
    EXPECT_EQ(Digest(*slave), slaveAfterRepair);
    Tick(57600);
    EXPECT_EQ(master->Property("SyncCheck"), "1");
    EXPECT_EQ(Digest(*slave), Digest(*master));
}

TEST_F(ConsistencyCheck, ARowFoundFourTimesFailsTheCheckAndWritesTheEvent)
{
    MasterOnly("Insert into ArpTable (TerminalId, IPAddress) values (7, '10.0.0.7')");
    // The peer refuses the repair, so the row stays missing there.
    Schema(*slave, "Create trigger RefuseArp before insert on ArpTable begin select raise(abort, 'refused'); end");
    Tick(28800);
    Tick(28810);
    Tick(28820);
    EXPECT_EQ(SlaveRows("Select 1 from ArpTable where TerminalId=7").size(), 0u);
    EXPECT_FALSE(SystemEventWritten());
    Tick(57600);
    EXPECT_EQ(master->Property("SyncCheck"), "-1");
    EXPECT_TRUE(SystemEventWritten());
}

TEST_F(ConsistencyCheck, ManyDifferentRowsOfOneTableAreReadAsTheirRangeWithoutTheRowsBetween)
{
    for (int i = 0; i < 25; ++i)
        MasterOnly("Insert into Terminals (id, TerminalId, Attribute, Value) values (" + std::to_string(1000 + 2 * i) +
                   ", " + std::to_string(100 + i) + ", 'Color', 'red')");
    Tick(28800);
    // A row inside the range that the check did not find different is left alone.
    slave->Exec("Insert into Terminals (id, TerminalId, Attribute, Value) values (1001, 99, 'Color', 'blue')");
    Tick(28810);
    EXPECT_EQ(SlaveRows("Select count(*) from Terminals where id between 1000 and 1048 and id % 2 = 0"),
              std::vector<std::string>{"25"})
        << "each of the 25 rows is found once per entry of its table: all are written at once";
    EXPECT_EQ(SlaveRows("Select Value from Terminals where id=1001"), std::vector<std::string>{"blue"});
}

TEST_F(ConsistencyCheck, APeerThatDoesNotAnswerIsNotComparedWithTheMastersOwnRows)
{
    MasterOnly("Insert into ArpTable (TerminalId, IPAddress) values (7, '10.0.0.7')");
    const auto masterBefore = Digest(*master);
    Settings("SyncRequestTimeout=300");
    // The slave takes the check's first request and answers nothing until the request limit has
    // passed (its database readers do not wait on another connection's lock, so the link stands still).
    relay->Stall();
    Tick(28800);
    relay->Restore();
    EXPECT_EQ(master->Property("SyncCheck"), "") << "nothing is published";
    EXPECT_EQ(master->Property("SyncCheckTime"), "");
    EXPECT_EQ(Digest(*master), masterBefore);
    Settings("");
    ASSERT_TRUE(WaitUntil([&] { return master->manager->GetSyncStatus() == kSyncSynchronized; }));

    // The next tick checks; the unanswered pass counted nothing, so the repair still takes three findings.
    Tick(28805);
    EXPECT_EQ(master->Property("SyncCheck"), "1");
    Tick(28815);
    EXPECT_TRUE(SlaveRows("Select 1 from ArpTable where TerminalId=7").empty());
    Tick(28825);
    EXPECT_EQ(SlaveRows("Select IPAddress from ArpTable where TerminalId=7"), std::vector<std::string>{"10.0.0.7"});
}

// The peer stops in the middle of a check, as a paused process does: its connection stays open
// and takes bytes, and nothing comes back until it runs again.
TEST_F(ConsistencyCheck, APeerPausedDuringACheckLeavesTheMasterAsItWasAndIsCheckedWhenItRunsAgain)
{
    MasterOnly("Insert into ArpTable (TerminalId, IPAddress) values (7, '10.0.0.7')");
    const auto masterBefore = Digest(*master);
    Settings("SyncRequestTimeout=2000");
    const int readsBefore = clockReads;
    std::thread tick([&] { Tick(28800); });
    const bool started = WaitUntil([&] { return clockReads > readsBefore; });
    relay->Stall();
    tick.join();
    ASSERT_TRUE(started);
    EXPECT_EQ(master->Property("SyncCheck"), "") << "nothing is published";
    EXPECT_EQ(master->Property("SyncCheckTime"), "");
    EXPECT_EQ(Digest(*master), masterBefore);

    relay->Restore();
    Settings("");
    ASSERT_TRUE(WaitUntil([&] { return master->manager->GetSyncStatus() == kSyncSynchronized; }));
    Tick(28805);
    EXPECT_EQ(master->Property("SyncCheck"), "1");
    EXPECT_NE(master->Property("SyncCheckTime"), "");
    EXPECT_EQ(Digest(*master), masterBefore);
}

}  // namespace
