#include "CallerContext.h"
#include "DatabaseBackup.h"
#include "SqlQuery.h"
#include "SqliteHandles.h"
#include "SyncJournalMarks.h"
#include "TwoServers.h"
#include "testing/TestTime.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>
#include <fstream>

namespace {

using syncpeer::CPeerPayload;
using syncpeer::CPeerReader;

constexpr int64_t kAll = 0x7FFFFFFFFFFFFFFF;

class InitialSyncLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetLogFile().SetFileNamePattern(logFolder.File("brevane.log"));
        GetLogFile().SetEnabledMask(LOG_SYNC | LOG_THREADS);
    }
    void TearDown() override
    {
        GetLogFile().Close();
        GetLogFile().SetEnabledMask(0);
    }
    // The two list each other; the slave, cut off and so master of its own, keeps the writes.
    static void KeepWritesWhileCut(TestServer& master, TestServer& slave, const std::vector<std::string>& writes)
    {
        master.Exec("Insert into CorvisklineServers (Name, IPAddress) values ('slave', '127.0.0.3')");
        slave.Exec("Insert into CorvisklineServers (Name, IPAddress) values ('master', '127.0.0.2')");
        // The master's links would make it when they start: where each server's writes reached it.
        CreateJournalMarks(master.config);
        const uint16_t unanswered = [] {
            syncpeer::CPeerListener closed("127.0.0.2");
            return closed.Port();
        }();
        CTempSettings cut("SyncPeerPort=" + std::to_string(unanswered) + "\nTerminalBindAddress=127.0.0.3");
        slave.manager->StartAllLinks(slave.config);
        for (const std::string& sql : writes)
        {
            CSqlQuery write;
            write.SetSql(sql);
            slave.manager->ReplicateQuery(write, "System", kAll, false);
        }
        ASSERT_EQ(slave.manager->JournalSize(), writes.size());
        slave.manager->StopAllThreads();
    }
    CScratchDir logFolder;
};

TEST_F(InitialSyncLink, TheYoungerServerCopiesTheOlderAndBothThenWorkThroughTheLink)
{
    TestServer master("127.0.0.2");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    TestServer slave("127.0.0.3");
    master.Exec("Insert into CorvisklineServers (Name, IPAddress) values ('slave', '127.0.0.3')");
    slave.Exec("Insert into CorvisklineServers (Name, IPAddress) values ('master', '127.0.0.2')");
    master.Exec("Insert into SystemConfig (Property, Value) values ('Marker', 'from the master')");
    slave.Exec("Insert into SystemConfig (Property, Value) values ('Orphan', 'written while cut off')");
    // Object locks are live rows: the slave's are made equal to the master's.
    master.Exec("Insert into Locks (id, [table], object, LockedBy) values (1, 'Terminals', '5', 1)");
    master.Exec("Insert into Locks (id, [table], object, LockedBy) values (2, 'Users', '7', 3)");
    slave.Exec("Insert into Locks (id, [table], object, LockedBy) values (2, 'Users', '7', 4)");
    slave.Exec("Insert into Locks (id, [table], object, LockedBy) values (3, 'Users', '9', 2)");

    MasterListener listener(master);
    CTempSettings settings("SyncPeerPort=" + std::to_string(listener.Port()) + "\nTerminalBindAddress=127.0.0.3");
    slave.manager->StartAllLinks(slave.config);

    ASSERT_TRUE(WaitUntil([&] { return slave.manager->GetSyncStatus() == kSyncSynchronized; }));
    ASSERT_TRUE(WaitUntil([&] { return master.manager->GetSyncStatus() == kSyncSynchronized; }));
    EXPECT_TRUE(master.manager->IsMaster());
    EXPECT_FALSE(slave.manager->IsMaster());
    EXPECT_EQ(master.Property("SyncMode"), "Master");
    EXPECT_EQ(slave.Property("SyncMode"), "Slave");
    EXPECT_EQ(slave.Property("SyncState"), "Synchronized");
    EXPECT_EQ(slave.Property("SyncPeers"), "127.0.0.2");

    EXPECT_EQ(slave.Rows("Select Value from SystemConfig where Property='Marker'"), std::vector<std::string>{"from the master"});
    EXPECT_TRUE(slave.Rows("Select Value from SystemConfig where Property='Orphan'").empty());
    EXPECT_EQ(slave.Rows("Select id, [table], object, LockedBy from Locks order by id"),
              (std::vector<std::string>{"1|Terminals|5|1", "2|Users|7|3"}));

    // The replaced configuration is kept, readable by the server alone, and named in an event.
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(slave.Install()))
        if (entry.path().filename().string().rfind("Corviskline.db.replaced-", 0) == 0) kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    struct stat info{};
    ASSERT_EQ(stat(kept.front().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    bool named = false;
    for (const std::string& call : slave.core.Calls())
        named = named || call.find("kept as " + kept.front().filename().string()) != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_FALSE(std::filesystem::exists(slave.Install() + "tmp/Corviskline.db")) << "the staged copy is removed";

    // A write offered by the slave runs on the master; the master's change reaches the slave.
    CStringArrayEx forwarded;
    forwarded.push_back("Insert into SystemConfig (Property, Value) values ('Forwarded', 'yes')");
    EXPECT_EQ(slave.manager->SubmitQueries(forwarded, nullptr, nullptr, "System", kAll), 0);
    EXPECT_TRUE(WaitUntil([&] { return !master.Rows("Select 1 from SystemConfig where Property='Forwarded'").empty(); }));
    CSqlQuery change;
    change.SetSql("Insert into SystemConfig (Property, Value) values ('Replicated', 'yes')");
    master.manager->ReplicateQuery(change, "System", kAll, false);
    EXPECT_TRUE(WaitUntil([&] { return !slave.Rows("Select 1 from SystemConfig where Property='Replicated'").empty(); }));

    // A file installed through the slave lands on the master, which passes it on to every peer;
    // a deletion through the slave reaches every server the same way.
    const std::string upload = slave.folder.File("upload.txt");
    std::ofstream(upload) << "notes";
    std::string text = "unchanged";
    EXPECT_EQ(slave.manager->SendFileToMaster(upload, "notes.txt", text), 0);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(std::filesystem::exists(master.Install() + "notes.txt"));
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(slave.Install() + "notes.txt"); }));
    EXPECT_TRUE(std::filesystem::exists(upload)) << "the caller's file stays";
    EXPECT_TRUE(std::filesystem::is_empty(master.Install() + "tmp")) << "nothing staged is left behind";
    EXPECT_EQ(slave.manager->DeleteFilesOnMaster({"notes.txt"}, "admin", nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(master.Install() + "notes.txt"));
    EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(slave.Install() + "notes.txt"); }));
}

// A server cut off from its partner is master of its own and keeps its writes; once it follows
// the master they are replayed onto it, and a write of the slave made as soon as it is ready waits
// behind them: the master never gets it before the older ones.
TEST_F(InitialSyncLink, KeptWritesReachTheMasterBeforeTheSlavesNextWrite)
{
    constexpr int kKept = 100;
    TestServer master("127.0.0.2");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    TestServer slave("127.0.0.3");
    std::vector<std::string> writes;
    for (int i = 0; i < kKept; ++i)
        writes.push_back("Insert into SystemConfig (Property, Value) values ('Kept " + std::to_string(1000 + i) + "', 'x')");
    ASSERT_NO_FATAL_FAILURE(KeepWritesWhileCut(master, slave, writes));

    MasterListener listener(master);
    CTempSettings settings("SyncPeerPort=" + std::to_string(listener.Port()) + "\nTerminalBindAddress=127.0.0.3");
    std::atomic<int64_t> written{-1};
    std::thread writer([&] {
        const auto end = std::chrono::steady_clock::now() + WaitBound(std::chrono::seconds(20));
        while (slave.manager->IsMaster() || slave.manager->GetSyncStatus() != kSyncSynchronized)
        {
            if (std::chrono::steady_clock::now() > end) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        CStringArrayEx next;
        next.push_back("Insert into SystemConfig (Property, Value) values ('Next', 'x')");
        written = slave.manager->SubmitQueries(next, nullptr, nullptr, "System", kAll);
    });
    slave.manager->StartAllLinks(slave.config);
    writer.join();
    EXPECT_EQ(written, 0);
    const std::string arrivals = "Select Property from SystemConfig where Property like 'Kept %' or Property = 'Next' order by rowid";
    EXPECT_TRUE(WaitUntil([&] { return master.Rows(arrivals).size() == kKept + 1u; }));
    const std::vector<std::string> order = master.Rows(arrivals);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), "Next") << "the slave's write came in at " << std::find(order.begin(), order.end(), "Next") - order.begin()
                                    << " of " << order.size();
    // The slave said it had writes to replay as it asked for its copy, and says when it is done:
    // the master reads "Synchronized" again then.
    EXPECT_TRUE(WaitUntil([&] { return master.manager->GetSyncStatus() == kSyncSynchronized; }));
}

// A kept write the master refuses (it made the same key meanwhile) does not hold the replay up:
// the slave reads "Synchronized" only once every other kept write is on the master, and the
// refused one is reported once, with its statement and the kept copy, as an event the slave sends
// on to the master after its replay.
TEST_F(InitialSyncLink, AKeptWriteTheMasterRefusesIsReportedAfterTheReplayWhichGoesOn)
{
    constexpr int kKept = 20;
    TestServer master("127.0.0.2");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    TestServer slave("127.0.0.3");
    master.Exec("Create table Clash (k integer primary key, v text)");
    master.Exec("Insert into Clash (k, v) values (1, 'master')");
    std::vector<std::string> writes = {"Insert into Clash (k, v) values (1, 'slave')"};
    for (int i = 1; i <= kKept; ++i) writes.push_back("Insert into Clash (k, v) values (" + std::to_string(100 + i) + ", 'kept')");
    ASSERT_NO_FATAL_FAILURE(KeepWritesWhileCut(master, slave, writes));
    // As the real server does: the event row goes to the master like any history write.
    std::atomic<int> eventsSent{0};
    std::atomic<int64_t> eventOutcome{-2};
    slave.core.onSystemEvent = [&](const std::string& description) {
        std::string quoted;
        for (const char c : description) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        CSqlQuery event;
        event.SetSql("Insert into EventHistory (Parameter, Value, Description) values ('SyncReplay', 'Failed', '" + quoted + "')");
        eventOutcome = slave.manager->SubmitHistoryQuery(event, nullptr, "System", kAll, false);
        ++eventsSent;
    };

    MasterListener listener(master);
    CTempSettings settings("SyncPeerPort=" + std::to_string(listener.Port()) + "\nTerminalBindAddress=127.0.0.3");
    slave.manager->StartAllLinks(slave.config);
    const auto ready = [&] { return !slave.manager->IsMaster() && slave.manager->GetSyncStatus() == kSyncSynchronized; };
    ASSERT_TRUE(WaitUntil(ready));
    EXPECT_EQ(master.Rows("Select count(*) from Clash where v = 'kept'"), std::vector<std::string>{std::to_string(kKept)});
    EXPECT_EQ(master.Rows("Select v from Clash where k = 1"), std::vector<std::string>{"master"});

    ASSERT_TRUE(WaitUntil([&] { return eventsSent > 0; }));
    EXPECT_EQ(eventOutcome, 0) << "the event went to the master";
    std::vector<std::string> events;
    for (const std::string& call : slave.core.Calls())
        if (call.rfind("system event system SyncReplay Failed: ", 0) == 0) events.push_back(call);
    ASSERT_EQ(events.size(), 1u) << ::testing::PrintToString(slave.core.Calls());
    EXPECT_NE(events.front().find("Insert into Clash (k, v) values (1, '***')"), std::string::npos) << events.front();
    // The event names this server and the place the write is kept whole, which no later install
    // or rotation of the replaced copies touches.
    const std::string place = slave.folder.File("SyncUnreplayed.db");
    EXPECT_NE(events.front().find("(127.0.0.3)"), std::string::npos) << events.front();
    EXPECT_NE(events.front().find(place), std::string::npos) << events.front();
    struct stat info {};
    ASSERT_EQ(stat(place.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(place.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const SqliteConnection kept(raw);
    const SqliteStatement read = PrepareSqlite(raw, "select Statements, Server, ReturnCode from UnreplayedWrites");
    ASSERT_TRUE(read);
    ASSERT_EQ(sqlite3_step(read.get()), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(read.get(), 0)), "Insert into Clash (k, v) values (1, 'slave')");
    EXPECT_NE(std::string(reinterpret_cast<const char*>(sqlite3_column_text(read.get(), 1))).find("127.0.0.3"), std::string::npos);
    EXPECT_EQ(sqlite3_column_int64(read.get(), 2), 19);
    EXPECT_EQ(sqlite3_step(read.get()), SQLITE_DONE) << "only the write that failed";
    CBrevaneQuery onMaster;
    onMaster.SetSql("Select count(*) from EventHistory where Parameter = 'SyncReplay'");
    CDataTable count;
    ASSERT_EQ(onMaster.ExecuteInto(master.history, count), 0);
    EXPECT_EQ(count.GetStringAt(0, 0), "1");
}

// The link as the slave of a scripted master that serves a file that is no database.
class SlaveLinkOfScriptedMaster : public LinkFixture
{
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        Exec("Delete from SystemConfig where Property='EncryptSync'");
        files = std::make_unique<CServerFiles>(folder.File(""), config);
        files->SetServerManager(&restoreHooks);
        core.files = files.get();
        environmentInstall = folder.File("");
    }
    void TearDown() override
    {
        LinkFixture::TearDown();
        files.reset();
    }
    // Answers the next statement of the slave with one table.
    void AnswerQuery(const CDataTable& table)
    {
        const auto asked = peer.ReceiveCode(5, WaitBoundMs(10000));
        ASSERT_TRUE(asked);
        std::string stream;
        ASSERT_EQ(table.ToBuffer(stream), 0);
        ASSERT_TRUE(peer.Send(5, 0x0002, CPeerPayload().U32(CPeerReader(asked->payload).U32()).Block(stream)));
    }
    static CDataTable Table(const std::vector<std::string>& columns, const std::vector<std::string>& row)
    {
        CDataTable table;
        for (const std::string& column : columns) table.AddColumn(column, 1);
        if (!row.empty())
        {
            const int64_t at = table.AddRows(1);
            for (size_t i = 0; i < row.size(); ++i) table.SetStringAt(at, static_cast<int64_t>(i), row[i]);
        }
        return table;
    }

    // Starts the link as the slave of the scripted peer and answers its questions up to its
    // request for the configuration database, whose index it gives.
    void StartCopy(uint32_t& index, const std::string& key = "")
    {
        syncpeer::CPeerListener listener(kServer);
        ASSERT_TRUE(peer.Connect(kPeer, kServer, listener.Port()));
        incomingFd = listener.Accept();
        ASSERT_GE(incomingFd, 0);
        // Room for all a master sends while the link is busy, whatever the kernel's sizing.
        const int room = 1 << 20;
        ASSERT_EQ(setsockopt(incomingFd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room), 0);
        SyncLinkEnvironment environment = Environment();
        environment.installDirectory = environmentInstall;
        link = std::make_unique<CSynchronizeBrevane>(environment);
        link->AttachConnection(incomingFd, kPeer, kServer);
        linkThread = std::thread([this] { linkResult = link->RunInCallingThread(); });

        peer.acceptClaims = false;
        ASSERT_TRUE(peer.Send(3, 0x0001, syncpeer::UpTime(30.0)));
        ASSERT_TRUE(peer.ReceiveCode(3, WaitBoundMs(7000), 0x0002));
        ASSERT_TRUE(WaitUntil([this] { return !manager.master; }));
        if (!key.empty())
        {
            ASSERT_TRUE(peer.Send(22, 0x0001, CPeerPayload().U32(1).U32(128)));
            peer.SetSendKey(key);
        }
        const std::string version = Value("Select * from Version");
        AnswerQuery(Table({"Version"}, {version}));
        ASSERT_NO_FATAL_FAILURE(AnswerUpToTheCopy(index));
    }
    // Answers the questions of a copy about the installed files (none to pull) up to the request
    // for the configuration database, whose index it gives.
    void AnswerUpToTheCopy(uint32_t& index)
    {
        AnswerQuery(Table({"FirmwareVersion", "TermcapVersion"}, {"", ""}));
        AnswerQuery(Table({"ModId", "Version", "Download"}, {}));
        AnswerQuery(Table({"Template"}, {}));
        AnswerQuery(Table({"file"}, {}));
        const auto asked = peer.ReceiveCode(8, WaitBoundMs(10000));
        ASSERT_TRUE(asked);
        CPeerReader reader(asked->payload);
        index = reader.U32();
        EXPECT_EQ(reader.Text(), "Corviskline.db");
    }
    // The copy asked for with that index: served from that content, it installs and the slave is
    // ready.
    void ServeTheCopy(uint32_t index, const std::string& content)
    {
        ASSERT_TRUE(peer.Send(8, 0x0002, CPeerPayload().U32(index).Block(content)));
        AnswerQuery(Table({"Name"}, {}));
        EXPECT_TRUE(peer.ReceiveCode(16, WaitBoundMs(15000)));
        EXPECT_TRUE(WaitUntil([this] { return link->IsSynchronised(); }));
    }

    // The link becomes the ready slave of the peer from a copy of its own configuration.
    void BecomeReadySlave()
    {
        const std::string served = folder.File("served.db");
        ASSERT_EQ(BackupDatabase(config, served), 0);
        std::ifstream in(served, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        uint32_t index = 0;
        ASSERT_NO_FATAL_FAILURE(StartCopy(index));
        ASSERT_TRUE(peer.Send(8, 0x0002, CPeerPayload().U32(index).Block(content)));
        AnswerQuery(Table({"Name"}, {}));
        ASSERT_TRUE(peer.ReceiveCode(16, WaitBoundMs(15000)));
        ASSERT_TRUE(WaitUntil([this] { return link->IsSynchronised(); }));
    }

    IdleServerManager restoreHooks;
    std::unique_ptr<CServerFiles> files;
    std::string environmentInstall;
};

// The master says when another partner's replay passes through it: until it says the replay
// ended, this slave lacks writes the partner acknowledged, and reads "Catching up".
TEST_F(SlaveLinkOfScriptedMaster, ASlaveIsCatchingUpWhileItsMasterSaysAPartnersReplayPassesThrough)
{
    ASSERT_NO_FATAL_FAILURE(BecomeReadySlave());
    EXPECT_FALSE(link->IsCatchingUp());
    ASSERT_TRUE(peer.Send(23, 0x0001, CPeerPayload().U32(1)));
    EXPECT_TRUE(WaitUntil([this] { return link->IsCatchingUp(); }));
    ASSERT_TRUE(peer.Send(23, 0x0001, CPeerPayload().U32(0)));
    EXPECT_TRUE(WaitUntil([this] { return !link->IsCatchingUp(); }));
}

// Holds the slave's database writer inside a request of its own until the hold ends: whatever the
// link asks of the writer meanwhile waits, and the link reads nothing more until then.
class WriterHold
{
public:
    explicit WriterHold(CDBThread& writer)
    {
        m_thread = std::thread([this, &writer] {
            const CommitHook hold = [this](CSqlConn&) {
                m_entered.set_value();
                m_release.get_future().wait();
                return 0;
            };
            const CStringArrayEx statements(std::vector<std::string>{"Insert or replace into SystemConfig (Property, Value) "
                                                                     "values ('Held', '1')"},
                                            ';');
            writer.ExecuteQueries(statements, nullptr, nullptr, "", kAll, 0, &hold);
        });
    }
    ~WriterHold()
    {
        m_release.set_value();
        m_thread.join();
    }
    WriterHold(const WriterHold&) = delete;
    WriterHold& operator=(const WriterHold&) = delete;
    bool Entered() { return m_enteredFuture.wait_for(WaitBound(std::chrono::seconds(10))) == std::future_status::ready; }

private:
    std::promise<void> m_entered;
    std::future<void> m_enteredFuture = m_entered.get_future();
    std::promise<void> m_release;
    std::thread m_thread;
};

// Of the bytes the peer sent, those the kernel has handed to the slave's socket.
long Delivered(const syncpeer::CSyncPeer& peer, long sent)
{
    int queued = 0;
    if (ioctl(peer.Handle(), TIOCOUTQ, &queued) != 0) return 0;
    return sent - queued;
}

// What the master sent while the slave's link was busy (a long change, or the whole process paused
// while it read) waits in the socket behind the message it works on: found there, the backlog shows
// the slave catching up until the master answers the marker sent behind it.
TEST_F(SlaveLinkOfScriptedMaster, ABacklogFoundBetweenTwoMessagesShowsTheSlaveCatchingUp)
{
    ASSERT_NO_FATAL_FAILURE(BecomeReadySlave());
    {
        // The link stops at its first change until the writer is free; the rest waits in its socket.
        WriterHold hold(config);
        ASSERT_TRUE(hold.Entered());
        long sent = 0;
        long largest = 0;
        for (int batch = 0; batch < 40; ++batch)
        {
            std::vector<std::string> inserts;
            for (int i = 0; i < 50; ++i)
                inserts.push_back("Insert into Users (UserId, Attribute, Value) values (" +
                                  std::to_string(1000 + batch * 50 + i) + ", 'Backlog', 'x')");
            const syncpeer::Bytes message = CPeerPayload().U32(0).U64(kAll).Text("admin").TextList(inserts).Block("").Get();
            ASSERT_TRUE(peer.Send(6, 0x0001, message));
            // With its 8-byte header.
            const long wire = static_cast<long>(message.size()) + 8;
            sent += wire;
            largest = std::max(largest, wire);
        }
        // Beyond the message the link took, the slave's socket holds a backlog's worth.
        constexpr long kBacklogBytes = 64 * 1024;
        ASSERT_TRUE(WaitUntil([&] { return Delivered(peer, sent) >= kBacklogBytes + 2 * largest; }));
    }
    EXPECT_TRUE(WaitUntil([this] { return Logged("Catching up with the master"); }, std::chrono::seconds(30)));
    const auto marker = peer.ReceiveCode(2, WaitBoundMs(30000), 0x0001);
    ASSERT_TRUE(marker);
    ASSERT_TRUE(peer.Send(2, 0x0002, CPeerPayload().U32(4)));
    // A busy machine may keep the slave from its wait for long enough that it asks again: as a
    // master does, the peer answers every marker. The backlog goes in at the machine's pace; the
    // bound only catches a slave that stops applying it.
    std::string applied;
    auto end = std::chrono::steady_clock::now() + WaitBound(std::chrono::seconds(30));
    while (!Logged("Caught up with the master") && std::chrono::steady_clock::now() < end)
    {
        if (peer.ReceiveCode(2, 100, 0x0001))
        {
            ASSERT_TRUE(peer.Send(2, 0x0002, CPeerPayload().U32(4)));
        }
        if (const std::string rows = Value("Select count(*) from Users where Attribute = 'Backlog'"); rows != applied)
        {
            applied = rows;
            end = std::chrono::steady_clock::now() + WaitBound(std::chrono::seconds(30));
        }
    }
    EXPECT_TRUE(Logged("Caught up with the master"));
    EXPECT_EQ(Value("Select count(*) from Users where Attribute = 'Backlog'"), "2000");
}

// A master's change that another process's write lock holds off leaves the slave behind from its
// first try, not from when the lock ends: it reads "Catching up" until the change is made and the
// master answered the marker sent behind it. The same for each way a master sends a change.
TEST_F(SlaveLinkOfScriptedMaster, AChangeHeldOffByAnotherProcesssLockShowsTheSlaveCatchingUp)
{
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(folder.File("Corviskline.db").c_str(), &raw), SQLITE_OK);
    SqliteConnection other(raw);
    // The other process ends its lock once the slave says it is behind, and sees what it had then.
    std::atomic<bool> locked{false};
    std::atomic<int> heldRows{-1};
    manager.onStateUpdate = [&] {
        if (!locked || !link->IsCatchingUp()) return;
        const SqliteStatement count = PrepareSqlite(other.get(), "Select count(*) from Users where Attribute = 'Held'");
        if (count && sqlite3_step(count.get()) == SQLITE_ROW) heldRows = sqlite3_column_int(count.get(), 0);
        sqlite3_exec(other.get(), "Rollback", nullptr, nullptr, nullptr);
        locked = false;
    };
    ASSERT_NO_FATAL_FAILURE(BecomeReadySlave());
    const auto insert = [](int id) {
        return "Insert into Users (UserId, Attribute, Value) values (" + std::to_string(id) + ", 'Held', 'x')";
    };
    const auto query = [&](int id) {
        CSqlQuery change;
        change.SetSql(insert(id));
        std::string bytes;
        change.ToBytes(bytes);
        return CPeerPayload().U32(0).U64(kAll).Text("operator").U32(0).Block(bytes);
    };
    const struct
    {
        const char* name;
        uint16_t code;
        CPeerPayload payload;
        int rows;
    } cases[] = {
        {"query", 5, query(1), 1},
        {"statement list", 6, CPeerPayload().U32(0).U64(kAll).Text("operator").TextList({insert(2), insert(3)}).Block(""), 2},
        // Tried again whole: both statements go in, once.
        {"multiple", 11, CPeerPayload().U32(0).U64(kAll).Text("operator").U32(0).TextList({insert(4), insert(5)}), 2},
    };
    int made = 0;
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(sqlite3_exec(other.get(), "Begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
        heldRows = -1;
        locked = true;
        ASSERT_TRUE(peer.Send(row.code, 0x0001, row.payload));
        ASSERT_TRUE(WaitUntil([&] { return !locked; })) << "the slave never said it was behind while the change was held";
        EXPECT_EQ(heldRows, made);

        const auto marker = peer.ReceiveCode(2, WaitBoundMs(10000), 0x0001);
        ASSERT_TRUE(marker);
        ASSERT_TRUE(peer.Send(2, 0x0002, CPeerPayload().U32(4)));
        EXPECT_TRUE(WaitUntil([this] { return !link->IsCatchingUp(); }));
        made += row.rows;
        EXPECT_EQ(Value("Select count(*) from Users where Attribute = 'Held'"), std::to_string(made));
    }
}

// A copy that does not install leaves the server its master's slave, not synchronised: ending the
// session would make it master beside the peer. It asks again after a pause; what the master sent
// before the next copy is in that copy and is not applied a second time.
TEST_F(SlaveLinkOfScriptedMaster, ACopyThatDoesNotInstallLeavesASlaveThatAsksAgain)
{
    Exec("Insert into SystemConfig (Property, Value) values ('Counter', '1')");
    const std::string served = folder.File("served.db");
    ASSERT_EQ(BackupDatabase(config, served), 0);
    Exec("Update SystemConfig set Value = '0' where Property = 'Counter'");
    std::ifstream in(served, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    uint32_t index = 0;
    ASSERT_NO_FATAL_FAILURE(StartCopy(index));
    ASSERT_TRUE(peer.Send(8, 0x0002, CPeerPayload().U32(index).Block("this is not a database")));
    ASSERT_TRUE(peer.ReceiveCode(15, WaitBoundMs(15000))) << "the copy is asked again";
    // A change the master made before its next copy, still on its way.
    ASSERT_TRUE(peer.Send(6, 0x0001, CPeerPayload().U32(0).U64(kAll).Text("admin")
                                         .TextList({"Update SystemConfig set Value = Value + 1 where Property = 'Counter'"})
                                         .Block("")));
    EXPECT_EQ(linkResult, kRunning) << "the session goes on";
    EXPECT_FALSE(manager.master) << "never master beside its master";
    EXPECT_FALSE(link->IsSynchronised());
    EXPECT_FALSE(std::filesystem::exists(folder.File("tmp/Corviskline.db")));

    ASSERT_NO_FATAL_FAILURE(AnswerUpToTheCopy(index));
    ASSERT_NO_FATAL_FAILURE(ServeTheCopy(index, content));
    EXPECT_EQ(Value("Select Value from SystemConfig where Property = 'Counter'"), "1");
    size_t events = 0;
    for (const std::string& call : core.Calls())
        events += call.find("event Synchronization Failed: The configuration copied from 127.0.0.3 was not installed") == 0;
    EXPECT_EQ(events, 1u);
    const auto calls = manager.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "master link ended"), 0);
}

// A change of the master the slave's database cannot take (its disk full) leaves a gap no later
// change fills: the slave stops being synchronised, records why, applies nothing after the gap,
// and takes the master's copy again, which holds every change once, as soon as it can.
TEST_F(SlaveLinkOfScriptedMaster, AChangeTheSlaveCannotMakeHasItTakeTheMastersCopyAgain)
{
    Exec("Create table Gap (k integer primary key, n integer, v text)");
    Exec("Insert into Gap values (1, 0, '')");
    ASSERT_NO_FATAL_FAILURE(BecomeReadySlave());
    const std::vector<std::string> changes = {"Update Gap set v = hex(zeroblob(40000)) where k = 1",
                                              "Update Gap set n = n + 1 where k = 1"};
    // The master made them on its own database, which the slave's copy came from (closed, so the
    // file holds them).
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(folder.File("served.db").c_str(), &raw), SQLITE_OK);
        const SqliteConnection master(raw);
        for (const std::string& change : changes)
            ASSERT_EQ(sqlite3_exec(raw, change.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }

    // No room for another page here.
    const auto setPageLimit = [this](const std::string& pages) {
        CStringArrayEx pragma;
        pragma.push_back("PRAGMA max_page_count = " + pages);
        return config.ExecuteQueries(pragma, nullptr, nullptr, "System", kAll, 0);
    };
    ASSERT_EQ(setPageLimit(Value("PRAGMA page_count")), 0);
    for (const std::string& change : changes)
        ASSERT_TRUE(peer.Send(6, 0x0001, CPeerPayload().U32(0).U64(kAll).Text("admin").TextList({change}).Block("")));
    ASSERT_TRUE(peer.ReceiveCode(15, WaitBoundMs(15000))) << "the copy is asked again";
    EXPECT_FALSE(link->IsSynchronised());
    EXPECT_EQ(linkResult, kRunning) << "the session goes on";
    EXPECT_FALSE(manager.master) << "never master beside its master";
    const auto calls = core.Calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) {
                                return call.rfind("event Synchronization Failed: A change of the master 127.0.0.3 could "
                                                  "not be made here (13, database or disk is full)", 0) == 0;
                            }),
              1)
        << ::testing::PrintToString(calls);
    EXPECT_EQ(Value("Select n from Gap"), "0") << "nothing applied past the gap";

    // Room again: the copy asked for installs, and the slave holds each change once.
    ASSERT_EQ(setPageLimit("1073741823"), 0);
    uint32_t index = 0;
    ASSERT_NO_FATAL_FAILURE(AnswerUpToTheCopy(index));
    // Until the copy is in it does not tell the master its changes are applied either, which
    // would let the master's journal drop them.
    ASSERT_TRUE(peer.Send(19, 0x0001, syncpeer::Bytes{}));
    const auto count = peer.ReceiveCode(19, WaitBoundMs(10000), 0x0002);
    ASSERT_TRUE(count);
    EXPECT_EQ(count->flags & 0x0008, 0x0008);
    std::ifstream in(folder.File("served.db"), std::ios::binary);
    ASSERT_NO_FATAL_FAILURE(ServeTheCopy(index, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())));
    EXPECT_EQ(Value("Select n from Gap"), "1");
    EXPECT_EQ(Value("Select length(v) from Gap"), "80000");
}

// A master's change made for a caller without the administer right was bounded where it was made:
// the slave makes it whatever its own bounds for console callers say, of a statement's length or
// of a turn on the writer while another caller asks for it.
TEST_F(SlaveLinkOfScriptedMaster, AMastersChangeIsMadeWithoutTheBoundsOfConsoleCallers)
{
    const CTempSettings bounds("SqlMaxStatementBytes=200");
    Exec("Insert into Terminals (TerminalId, Attribute, Value) values (1, 'Note', 'before'), (2, 'Note', 'before')");
    ASSERT_NO_FATAL_FAILURE(BecomeReadySlave());
    constexpr uint64_t kEditTerminals = 0x203;
    const auto change = [&](const std::string& sql) {
        return peer.Send(6, 0x0001, CPeerPayload().U32(0).U64(kEditTerminals).Text("operator").TextList({sql}).Block(""));
    };
    const std::string head = "Update Terminals set Value = 'long' where TerminalId = 1 and Value <> '";
    const std::string longChange = head + std::string(437 - head.size() - 1, 'x') + "'";
    ASSERT_EQ(longChange.size(), 437u);
    ASSERT_TRUE(change(longChange));
    EXPECT_TRUE(WaitUntil([&] { return Value("Select Value from Terminals where TerminalId = 1") == "long"; }));

    // The change takes longer than a turn while another caller keeps asking for the writer.
    std::atomic<bool> done{false};
    std::thread other([&] {
        const CCallerScope caller({"viewer", 0});
        CStringArrayEx poll;
        poll.push_back("Select count(*) from Terminals");
        while (!done) config.ExecuteQueries(poll, nullptr, nullptr, "viewer", 0x3, 0);
    });
    ASSERT_TRUE(change("Update Terminals set Value = tclscript('after 2500; set x slow') where TerminalId = 2"));
    const bool made = WaitUntil([&] { return Value("Select Value from Terminals where TerminalId = 2") == "slow"; });
    done = true;
    other.join();
    EXPECT_TRUE(made);
    EXPECT_TRUE(link->IsSynchronised());
}

struct CopyArrival
{
    const char* name;
    bool encipher;
    size_t piece;
};

class SlaveCopyArrival : public SlaveLinkOfScriptedMaster, public ::testing::WithParamInterface<CopyArrival>
{
};

// The master's copy arrives whole however it comes: plain, in one piece or in many (read straight
// into the staging file), or enciphered (read in memory); the message behind it is read as usual.
TEST_P(SlaveCopyArrival, TheMastersCopyIsInstalledWhole)
{
    const CopyArrival& arrival = GetParam();
    // The copy holds a partner row this server's own database lacks.
    Exec("Insert into CorvisklineServers (Name, IPAddress) values ('copied', '127.0.0.9')");
    const std::string served = folder.File("served.db");
    ASSERT_EQ(BackupDatabase(config, served), 0);
    Exec("Delete from CorvisklineServers where Name = 'copied'");
    std::ifstream in(served, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(content.size(), 50000u * 3);

    uint32_t index = 0;
    ASSERT_NO_FATAL_FAILURE(StartCopy(index, arrival.encipher ? "qzrbtamhewpydfsx" : ""));
    const uint16_t flags = arrival.encipher ? 0x0002 | 0x8000 : 0x0002;
    ASSERT_TRUE(peer.Send(8, flags, CPeerPayload().U32(index).Block(content).Get(), arrival.encipher, arrival.piece,
                          std::chrono::milliseconds(arrival.piece ? 1 : 0)));
    AnswerQuery(Table({"Name"}, {}));
    EXPECT_TRUE(peer.ReceiveCode(16, WaitBoundMs(15000))) << "the slave reports its copy done";
    EXPECT_TRUE(WaitUntil([this] { return link->IsSynchronised(); }));
    EXPECT_EQ(Value("Select IPAddress from CorvisklineServers where Name = 'copied'"), "127.0.0.9");
    EXPECT_FALSE(std::filesystem::exists(folder.File("tmp/Corviskline.db")));
}

TEST_F(SlaveLinkOfScriptedMaster, ACopyThatStallsMidStreamEndsTheSessionAndLeavesNothingStaged)
{
    const std::string content(400000, 'x');
    uint32_t index = 0;
    ASSERT_NO_FATAL_FAILURE(StartCopy(index));
    // Half the copy, then longer than the link waits for the rest of a message.
    peer.Send(8, 0x0002, CPeerPayload().U32(index).Block(content).Get(), false, content.size() / 2, std::chrono::milliseconds(3000));
    EXPECT_TRUE(peer.WaitClosed(WaitBoundMs(15000)));
    EXPECT_TRUE(LinkEnded());
    EXPECT_FALSE(link->IsSynchronised());
    EXPECT_FALSE(std::filesystem::exists(folder.File("tmp/Corviskline.db")));
}

INSTANTIATE_TEST_SUITE_P(Arrivals, SlaveCopyArrival,
                         ::testing::Values(CopyArrival{"plain_one_piece", false, 0}, CopyArrival{"plain_many_pieces", false, 50000},
                                           CopyArrival{"enciphered", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
