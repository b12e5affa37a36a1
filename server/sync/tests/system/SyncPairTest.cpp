#include "ConsoleSink.h"
#include "InstallFixtures.h"
#include "SyncGroupFixture.h"

#include <signal.h>

namespace {

using namespace std::chrono_literals;

// Two real servers that list each other: the one started first is the older, so the master.
class SyncPair : public SyncGroupFixture
{
protected:
    void SetUp() override { MakeNodes(2); }
    CBrevaneNode& Master() { return Node(0); }
    CBrevaneNode& Slave() { return Node(1); }
    void StartBoth()
    {
        ASSERT_TRUE(Master().Start());
        ASSERT_TRUE(Slave().Start());
    }
    void Pair(bool byName = false)
    {
        ASSERT_TRUE(ListEachOther(byName));
        ASSERT_TRUE(WaitForRole(Master(), "Master", "Synchronized")) << Master().LogTail();
        ASSERT_TRUE(WaitForRole(Slave(), "Slave", "Synchronized")) << Slave().LogTail();
    }
};

TEST_F(SyncPair, TheOlderIsMasterTheSlaveCopiesItAndWritesRunOnceOnTheMaster)
{
    StartBoth();
    ASSERT_EQ(Master().Sql("insert into Users (UserId, Attribute, Value) values (7, 'Shift', 'early')"), 0);
    ASSERT_EQ(Slave().Sql("insert into Users (UserId, Attribute, Value) values (8, 'OnlyHere', 'gone')"), 0);
    Pair();
    EXPECT_EQ(Master().Property("SyncPeers"), Slave().Address());
    EXPECT_EQ(Slave().Property("SyncPeers"), Master().Address());
    EXPECT_EQ(Dump(Slave()), Dump(Master()));
    EXPECT_EQ(Slave().Value("select count(*) from Users where UserId = 8"), "0");

    // A write on the slave runs on the master once and comes back.
    ASSERT_EQ(Slave().Sql("update Users set Value = Value || '+' where UserId = 7"), 0);
    EXPECT_EQ(Master().Value("select Value from Users where UserId = 7"), "early+");
    EXPECT_TRUE(WaitFor([&] { return Slave().Value("select Value from Users where UserId = 7") == "early+"; }, 10s));

    // A write the master refuses gives the slave's console the master's code and error text, and
    // the error stays that console's own.
    auto other = Slave().Connect("root");
    ASSERT_TRUE(other);
    EXPECT_EQ(Slave().Sql("insert into Users (UserId, Attribute, Value) values (7, 'Shift', 'again')"), 19);
    std::string text;
    ASSERT_EQ(Slave().Console().GetLastErrorMsg(text), S_OK);
    EXPECT_NE(text.find("UNIQUE constraint failed"), std::string::npos) << text;
    ASSERT_EQ(other->GetLastErrorMsg(text), S_OK);
    EXPECT_EQ(text, "");

    // A write on the master reaches a console of the slave as a change event.
    auto console = Slave().Connect("nobody");
    ASSERT_TRUE(console);
    auto sink = std::make_shared<ConsoleSink>();
    int32_t cookie = 0;
    ASSERT_EQ(console->Advise(sink, cookie), S_OK);
    ASSERT_EQ(Master().Sql("update Users set Value = 'late' where UserId = 7"), 0);
    // The slave's consoles may first be told to refresh everything after the copy.
    const auto changed = [&] {
        for (const std::string& event : sink->Events())
            if (event.find("Users") != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(WaitFor(changed, 10s));
    EXPECT_EQ(Slave().Value("select Value from Users where UserId = 7"), "late");
    EXPECT_EQ(Dump(Slave()), Dump(Master()));
}

// The same writes sent again and again, through each of the three statement calls, on the master
// and from the slave (which hands them to its master): the master runs them once each, and every
// run reaches the slave, rows and ids as on the master, and the master's journal, as the first did.
TEST_F(SyncPair, WritesSentAgainReachTheSlaveAndTheJournalEveryTime)
{
    StartBoth();
    Pair();
    ASSERT_EQ(Master().Sql("insert into Users (UserId, Attribute, Value) values (47000000, 'counter', '0')"), 0);
    enum class Call { Query, Queries, Multiple };
    const auto send = [](CBrevaneNode& node, Call call, const std::string& text) {
        int32_t retcode = -1;
        std::string results;
        switch (call) {
        case Call::Query: return node.Sql(text);
        case Call::Queries: return node.Console().SqlQueries({text}, "", retcode) == S_OK ? retcode : -1;
        case Call::Multiple: return node.Console().SqlMultipleQueries({text}, results, retcode) == S_OK ? retcode : -1;
        }
        return -1;
    };
    // The place of the master's last journalled write: it grows by one with each, whatever is
    // trimmed once the slave has it.
    const auto journalled = [&] {
        return std::stoi(QueryScalar(Master().File("SyncJournal.db"), "select seq from sqlite_sequence where name = 'Writes'"));
    };
    const struct
    {
        const char* name;
        Call call;
        bool fromSlave;
    } cases[] = {
        {"SqlQuery on the master", Call::Query, false},
        {"SqlQueries on the master", Call::Queries, false},
        {"SqlMultipleQueries on the master", Call::Multiple, false},
        {"SqlQuery from the slave", Call::Query, true},
        {"SqlQueries from the slave", Call::Queries, true},
        {"SqlMultipleQueries from the slave", Call::Multiple, true},
    };
    const std::string counter = "select Value from Users where UserId = 47000000 and Attribute = 'counter'";
    int runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string probe = "probe" + std::to_string(&c - cases);
        const std::string texts[] = {
            "update Users set Value = cast(Value as integer) + 1 where UserId = 47000000 and Attribute = 'counter'",
            "insert into ScheduledEvents (ObjectType, ObjectId, EventType, SqlQuery) values ('" + probe +
                "', 1, 'x', 'select 1')"};
        const int before = journalled();
        for (int run = 0; run < 3; ++run)
            for (const std::string& text : texts) ASSERT_EQ(send(c.fromSlave ? Slave() : Master(), c.call, text), 0);
        runs += 3;
        const std::string ids = "select id from ScheduledEvents where ObjectType = '" + probe + "' order by id";
        EXPECT_EQ(Master().Rows(ids).size(), 3u);
        EXPECT_EQ(Master().Value(counter), std::to_string(runs));
        EXPECT_TRUE(WaitFor([&] { return Slave().Rows(ids) == Master().Rows(ids); }, 10s))
            << Slave().Rows(ids).size() << " rows on the slave";
        EXPECT_TRUE(WaitFor([&] { return Slave().Value(counter) == std::to_string(runs); }, 10s))
            << Slave().Value(counter);
        EXPECT_EQ(journalled(), before + 6);
    }
}

// Each server lists only the other, as one would guess: the master adds itself to the list its
// slave copies, so the slave still finds its master after a restart.
TEST_F(SyncPair, ServersThatEachListOnlyTheOtherStayPairedAcrossTheSlavesRestart)
{
    StartBoth();
    ASSERT_TRUE(ListPartners(Master(), {Slave().Address()}, false, false));
    ASSERT_TRUE(ListPartners(Slave(), {Master().Address()}, false, false));
    ASSERT_EQ(Master().Sql("update BrevaneConfig set AutoSync = 1"), 0);
    ASSERT_EQ(Slave().Sql("update BrevaneConfig set AutoSync = 1"), 0);
    ASSERT_TRUE(WaitForRole(Slave(), "Slave", "Synchronized")) << Slave().LogTail();

    ASSERT_EQ(Slave().Stop(), std::optional<int>(0));
    ASSERT_TRUE(Slave().Start());
    ASSERT_TRUE(WaitForRole(Slave(), "Slave", "Synchronized")) << Slave().LogTail();
    const std::vector<std::string> both = {Master().Address(), Slave().Address()};
    for (CBrevaneNode* node : {&Master(), &Slave()})
        EXPECT_EQ(node->Rows("select IPAddress from CorvisklineServers order by IPAddress"), both) << node->Address();
}

// Partners with different link keys never pair: each refuses the other once in its log and shows
// the mismatch, and no copy replaces anything.
TEST_F(SyncPair, PartnersWithDifferentKeysAreRefusedAndNothingIsCopied)
{
    Master().SetExtraSettings("SyncKey128=abcdefghijklmnop\n");
    StartBoth();
    ASSERT_EQ(Slave().Sql("insert into Users (UserId, Attribute, Value) values (8, 'OnlyHere', 'kept')"), 0);
    ASSERT_TRUE(ListEachOther());
    const std::string mismatch = "Synchronization Failed: key mismatch";
    const auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    for (CBrevaneNode* node : {&Master(), &Slave()})
        EXPECT_TRUE(WaitFor([&] { return node->Property("SyncState") == mismatch; }, 30s)) << node->LogTail();
    // Several attempts later the refusal is still logged once, on either side, however many
    // sessions the partner begins (each taken by the connection thread, which says so).
    const auto sessions = [&] {
        return count(Master().LogText(), "Starting Synchronization thread") +
               count(Slave().LogText(), "Starting Synchronization thread");
    };
    EXPECT_TRUE(WaitFor([&] { return sessions() >= 8; }, 90s)) << sessions() << " sessions";
    for (CBrevaneNode* node : {&Master(), &Slave()}) {
        EXPECT_EQ(count(node->LogText(), "refused: its link key differs"), 1u) << node->Address();
        // The first session each way may end declined before the other has.
        EXPECT_LE(count(node->LogText(), "takes no part"), 2u) << node->Address();
        EXPECT_EQ(node->Property("SyncMode"), "Master");
        EXPECT_EQ(node->Property("SyncState"), mismatch);
    }
    EXPECT_EQ(Slave().Value("select Value from Users where UserId = 8"), "kept");
}

// A slave paused while its master writes shows "Catching up" until the backlog is applied: once
// it reads "Synchronized" again it holds every row.
TEST_F(SyncPair, APausedSlaveCatchesUpBeforeItReadsSynchronized)
{
    StartBoth();
    Pair();
    Slave().Process().Signal(SIGSTOP);
    for (int batch = 0; batch < 60; ++batch) {
        std::vector<std::string> inserts;
        for (int i = 0; i < 50; ++i)
            inserts.push_back("insert into Users (UserId, Attribute, Value) values (" + std::to_string(1000 + batch * 50 + i) +
                              ", 'Backlog', 'x')");
        int32_t rc = -1;
        ASSERT_EQ(Master().Console().SqlQueries(inserts, "", rc), S_OK);
        ASSERT_EQ(rc, 0);
    }
    Slave().Process().Signal(SIGCONT);
    ASSERT_TRUE(WaitFor([&] { return Slave().LogText().find("Catching up with the master") != std::string::npos; }, 30s))
        << Slave().LogTail();
    ASSERT_TRUE(WaitForRole(Slave(), "Slave", "Synchronized")) << Slave().LogTail();
    EXPECT_EQ(Slave().Value("select count(*) from Users where Attribute = 'Backlog'"), "3000");
    EXPECT_EQ(Dump(Slave()), Dump(Master()));
}

// Synchronisation switched off through a console (the setting reaches both): each server ends its
// link and works alone. Switched on again, the link starts again, the older is master once more
// and the slave catches up with what the master wrote meanwhile; what the slave's own consoles
// wrote meanwhile is not lost, whether or not the slave was restarted while off.
TEST_F(SyncPair, SynchronisationSwitchedOffAndOnAgainEndsTheLinkThenTheSlaveCatchesUp)
{
    StartBoth();
    Pair();
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "slave restarted while off" : "slave running throughout");
        const std::string id = restarted ? "2" : "1";
        ASSERT_EQ(Slave().Sql("update BrevaneConfig set AutoSync = 0"), 0);
        for (CBrevaneNode* node : {&Master(), &Slave()}) {
            ASSERT_TRUE(WaitForRole(*node, "Master", "Synchronization Off", 30s)) << node->LogTail();
            EXPECT_EQ(node->Property("SyncPeers"), "");
        }
        if (restarted) {
            ASSERT_EQ(Slave().Stop(), std::optional<int>(0));
            ASSERT_TRUE(Slave().Start());
            ASSERT_TRUE(WaitForRole(Slave(), "Master", "Synchronization Off", 30s)) << Slave().LogTail();
        }
        ASSERT_EQ(Master().Sql("insert into Users (UserId, Attribute, Value) values (2" + id + ", 'Off', 'master')"), 0);
        ASSERT_EQ(Slave().Sql("insert into Users (UserId, Attribute, Value) values (3" + id + ", 'Off', 'slave')"), 0);
        EXPECT_EQ(Slave().Value("select count(*) from Users where UserId = 2" + id), "0");

        for (CBrevaneNode* node : {&Master(), &Slave()}) ASSERT_EQ(node->Sql("update BrevaneConfig set AutoSync = 1"), 0);
        ASSERT_TRUE(WaitForRole(Slave(), "Slave", "Synchronized")) << Slave().LogTail();
        ASSERT_TRUE(WaitForRole(Master(), "Master", "Synchronized")) << Master().LogTail();
        EXPECT_EQ(Master().Property("SyncPeers"), Slave().Address());
        const std::vector<std::string> offRows = {"2" + id + "|master", "3" + id + "|slave"};
        const auto written = [&](CBrevaneNode& node) {
            return node.Rows("select UserId, Value from Users where Attribute = 'Off' and UserId in (2" + id + ", 3" + id +
                             ") order by UserId");
        };
        EXPECT_TRUE(WaitFor([&] { return written(Master()) == offRows && written(Slave()) == offRows; }, 10s))
            << written(Master()).size() << "/" << written(Slave()).size() << "\n" << Slave().LogTail();
        EXPECT_TRUE(WaitFor([&] { return Dump(Slave()) == Dump(Master()); }, 10s));

        // The link works again both ways.
        ASSERT_EQ(Slave().Sql("update Users set Value = Value || '+' where UserId = 2" + id), 0);
        EXPECT_EQ(Master().Value("select Value from Users where UserId = 2" + id), "master+");
        EXPECT_TRUE(WaitFor([&] { return Slave().Value("select Value from Users where UserId = 2" + id) == "master+"; }, 10s));
    }
}

// A write the slave kept while off that its master refuses when it is replayed (the master wrote
// the same key meanwhile) does not hold the replay up, and is reported.
TEST_F(SyncPair, AKeptWriteTheMasterRefusesIsReportedAndTheReplayGoesOnAtOnce)
{
    StartBoth();
    Pair();
    ASSERT_EQ(Master().Sql("insert into Users (UserId, Attribute, Value) values (40, 'Doomed', 'x')"), 0);
    ASSERT_EQ(Master().Sql("update BrevaneConfig set AutoSync = 0"), 0);
    for (CBrevaneNode* node : {&Master(), &Slave()})
        ASSERT_TRUE(WaitForRole(*node, "Master", "Synchronization Off", 30s)) << node->LogTail();
    ASSERT_NO_FATAL_FAILURE(WriteApartWithAConflict(Master(), Slave()));
    for (CBrevaneNode* node : {&Master(), &Slave()}) ASSERT_EQ(node->Sql("update BrevaneConfig set AutoSync = 1"), 0);
    ExpectTheRefusedWriteReportedAndTheRestReplayed(Master(), Slave(), 60s);
}

TEST_F(SyncPair, PartnersListedOnlyByNameAreAcceptedWhenTheServersUseNames)
{
    StartBoth();
    Pair(true);
    EXPECT_EQ(Dump(Slave()), Dump(Master()));
    EXPECT_EQ(Master().Property("SyncPeers"), Slave().Address());
}

// The first copy brings the installed files level: the newer firmware wins either way, modules
// the slave lacks and every report come from the master, a module only the slave has stays.
TEST_F(SyncPair, TheFirstCopyBringsTheInstalledFilesLevel)
{
    struct Case
    {
        const char* name;
        const char* masterFirmware;
        const char* slaveFirmware;
    };
    for (const Case& c : {Case{"master newer", "V1.0.2", "V1.0.1"}, Case{"slave newer", "V1.0.1", "V1.0.2"}}) {
        SCOPED_TRACE(c.name);
        if (Master().Process().Running()) {
            // A fresh pair for the second case.
            TearDown();
            nodes.clear();
            MakeNodes(2);
        }
        const std::string masterFolder = Master().File(""), slaveFolder = Slave().File("");
        WriteFirmware(masterFolder, c.masterFirmware);
        WriteFirmware(slaveFolder, c.slaveFirmware);
        WriteModule(masterFolder, "alpha", "1.0");
        WriteModule(slaveFolder, "beta", "2.0");
        WriteReport(masterFolder, "Audit");
        StartBoth();
        ASSERT_EQ(Slave().Value("select count(*) from Modules where ModId = 'alpha'"), "0");
        Pair();

        const std::string newer = ReadBytes(std::string(c.masterFirmware) > c.slaveFirmware ? masterFolder + "firmware.vyx"
                                                                                            : slaveFolder + "firmware.vyx");
        for (CBrevaneNode* node : {&Master(), &Slave()}) {
            SCOPED_TRACE(node->Address());
            EXPECT_TRUE(WaitFor([&] { return node->Property("FirmwareVersion") == "V1.0.2"; }, 20s))
                << node->Property("FirmwareVersion");
            EXPECT_EQ(ReadBytes(node->File("firmware.vyx")), newer);
        }
        EXPECT_EQ(ReadBytes(slaveFolder + "alpha.mod"), ReadBytes(masterFolder + "alpha.mod"));
        EXPECT_EQ(Slave().Rows("select ModId, Version from Modules order by ModId"),
                  (std::vector<std::string>{"alpha|1.0", "beta|2.0"}));
        EXPECT_FALSE(std::filesystem::exists(masterFolder + "beta.mod"));
        for (const char* file : {"ReportTemplates/AuditTemplate.html", "ReportTemplates/Audit.sql"})
            EXPECT_EQ(ReadBytes(slaveFolder + file), ReadBytes(masterFolder + file)) << file;
        EXPECT_EQ(Slave().Rows("select Template from Reports"), std::vector<std::string>{"AuditTemplate.html"});
        EXPECT_EQ(Slave().Rows("select File from ReportQuery"), std::vector<std::string>{"Audit.sql"});
    }
}

}  // namespace
