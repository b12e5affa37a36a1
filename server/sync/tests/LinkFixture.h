/*
 * Runs one CSynchronizeBrevane on a thread of its own against a peer that the test drives frame by
 * frame over a loopback connection. Two recording classes answer the link's calls from fields a
 * test sets and add a line of text for the notable calls, under a mutex, because the link's thread
 * writes what the test's thread reads. A test goes from SetUp through StartIncoming to
 * ElectLinkAsMaster and then exchanges frames. It judges the outcome by the databases, the log,
 * the recorded calls and linkResult. TearDown ends the link before the databases and the log it
 * uses.
 */
#pragma once
// A link between this server's real parts (configuration and history databases on scratch files,
// an install folder) and the scripted peer, with a recording manager and server core.
#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "HistoryDBThread.h"
#include "LogFile.h"
#include "SyncPeer.h"
#include "SynchronizeBrevane.h"
#include "testing/ScratchDir.h"
#include "testing/TempSettings.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The answers ignore which link asks, since a fixture runs just one. The role lives in master and
// masterLink, which the link changes through the role calls and a test may set directly to play a
// change made elsewhere.
class RecordingLinkManager final : public ISyncLinkManager
{
public:
    bool IsMaster() override { return master; }
    bool UseNames() override { return false; }
    SyncUptime GetUptime() override { return uptime; }
    void UpdateSyncState() override
    {
        // Counted before the callback runs, so a callback that reads stateUpdates already sees its
        // own update.
        ++stateUpdates;
        if (onStateUpdate) onStateUpdate();
    }
    void SetMirrorLink(CSynchronizeBrevane* link) override { Record(link ? "mirror" : "no mirror"); }
    bool IsMasterLink(const CSynchronizeBrevane*) override { return masterLink; }
    bool FollowsPeerOf(CSynchronizeBrevane*) override { return masterLink; }
    bool IsMirrorLink(const CSynchronizeBrevane*) override { return false; }
    bool SetLocalMaster(CSynchronizeBrevane*) override
    {
        // Recorded before the role is decided, so a refused attempt shows up in Calls() too. A
        // refusal leaves master as it was.
        Record("local master");
        if (!roleGiven) return false;
        master = true;
        return true;
    }
    bool SetPeerMaster(CSynchronizeBrevane*) override
    {
        Record("peer master");
        if (!roleGiven) return false;
        master = false;
        masterLink = true;
        return true;
    }
    void MasterLinkEnded(CSynchronizeBrevane*) override
    {
        // Undoes SetPeerMaster whatever roleGiven says: without its master link this server is
        // master again.
        Record("master link ended");
        master = true;
        masterLink = false;
    }
    bool IsDuplicateLink(const std::string&, const std::string&) override { return duplicate; }
    void DeleteFilesOnPeers(const std::vector<std::string>& names, const std::string&) override
    {
        Record("delete on peers " + std::to_string(names.size()));
    }
    void NoteDeclined(const std::string& peer, bool declined) override
    {
        // The set shares the mutex with calls. Declining the same peer twice leaves one entry, and
        // taking back a peer that was not declined changes nothing.
        std::lock_guard lock(mutex);
        if (declined)
            declinedPeers.insert(peer);
        else
            declinedPeers.erase(peer);
    }
    bool WasDeclined(const std::string& peer) override
    {
        std::lock_guard lock(mutex);
        return declinedPeers.count(peer) > 0;
    }
    void RequestLinkCheck() override { Record("link check"); }
    void PeerDroppedDuplicate() override { Record("duplicate dropped"); }
    void SetKeyMismatch(const std::string& peer, bool mismatch) override
    {
        Record(std::string(mismatch ? "key mismatch " : "key proved ") + peer);
    }
    void ReplayOntoMaster(const std::string& keptCopy) override { Record("replay, kept " + keptCopy); }
    SyncJournalPlace JournalPlace() override { return {}; }
    std::vector<uint64_t> JournalWritesNotHeld() override { return {}; }
    bool HasKeptWrites() override { return keptWrites; }
    void PassOnPlace(const void*, const SyncJournalPlace& place) override
    {
        Record("pass on " + place.origin + " " + std::to_string(place.seq));
    }
    void ForgetPlace(const void*) override { Record("forget place"); }
    bool SendFileToPeers(const std::string& path, const std::string& fileType) override
    {
        // Keeps just the last part of the path, so expectations do not depend on the scratch
        // folder: a path ending in install/a.bin with type x gives "send to peers a.bin x".
        Record("send to peers " + std::filesystem::path(path).filename().string() + " " + fileType);
        return false;
    }

    void Record(const std::string& call)
    {
        // The mutex is not recursive, so a method that holds it must not call Record.
        std::lock_guard lock(mutex);
        calls.push_back(call);
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard lock(mutex);
        return calls;
    }

    std::atomic<bool> master{true};
    std::atomic<bool> masterLink{false};
    std::atomic<bool> duplicate{false};
    // False: another session already holds this server's master link, so no role is given.
    std::atomic<bool> roleGiven{true};
    // Beats the 1.0 the peer claims in ElectLinkAsMaster. It is not atomic, so change it before
    // the link starts.
    SyncUptime uptime{10.0, true};
    std::atomic<int> stateUpdates{0};
    // Run on the link's thread with each update; set before the link starts.
    std::function<void()> onStateUpdate;
    std::atomic<bool> keptWrites{false};
    std::mutex mutex;
    std::vector<std::string> calls;
    std::set<std::string> declinedPeers;
};

class RecordingServerCore final : public ISyncServerCore
{
public:
    bool GetAutoSync() override { return autoSync; }
    void CollectData(const std::string& server, const std::string& table, int32_t, bool collect) override
    {
        Record("collect " + server + " " + table + (collect ? " on" : " off"));
    }
    void SetConfigurationReplaced() override { Record("configuration replaced"); }
    void PostRemoteChanges(int databaseIndex, std::unique_ptr<CDataTable> changes) override
    {
        // The table belongs to this call and is gone when it returns, so its size is noted here:
        // index 1 with two rows becomes "changes 1 rows 2".
        Record("changes " + std::to_string(databaseIndex) + " rows " + std::to_string(changes->GetRowCount()));
    }
    int GetConsoleCount() override { return 3; }
    void RefreshConsoleCount() override { Record("refresh consoles"); }
    CServerFiles* GetServerFiles() override { return files; }
    void AddSyncEvent(const std::string& value, const std::string& description) override
    {
        Record("event " + value + ": " + description);
    }
    void AddSystemEvent(const std::string& objectType, const std::string& parameter, const std::string& value,
                        const std::string& description) override
    {
        Record("system event " + objectType + " " + parameter + " " + value + ": " + description);
        // Runs after Record has released the mutex, so the callback may itself call Calls() or
        // Record.
        if (onSystemEvent) onSystemEvent(description);
    }

    void Record(const std::string& call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(call);
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard lock(mutex);
        return calls;
    }

    std::atomic<bool> autoSync{true};
    // Null unless a test sets it; a file sent by the peer is then answered with "file installation
    // not available".
    CServerFiles* files = nullptr;
    // What the real server does with the event too (it writes it on the master); set before use.
    std::function<void(const std::string& description)> onSystemEvent;
    std::mutex mutex;
    std::vector<std::string> calls;
};

class LinkFixture : public ::testing::Test
{
protected:
    static constexpr const char* kServer = "127.0.0.2";
    static constexpr const char* kPeer = "127.0.0.3";

    void SetUp() override
    {
        std::filesystem::create_directories(folder.File("install"));
        // The log is set up before the database threads start, so their lines land in the scratch
        // folder as well.
        GetLogFile().SetFileNamePattern(folder.File("brevane.log"));
        GetLogFile().SetEnabledMask(LOG_SYNC | LOG_THREADS);
        config.SetDatabaseFile(folder.File("Corviskline.db"));
        ASSERT_TRUE(config.StartThread());
        history.SetDatabaseFile(folder.File("CKHistory.db"));
        ASSERT_TRUE(history.StartThread());
        // Makes the link offer its key with message 22 once it is master; LinkRequests waits for
        // that offer.
        Exec("Insert or replace into SystemConfig (Property, Value) values ('EncryptSync', 'YES')");
        // This row is there in each test, so a count of 1 in CorvisklineServers means that nothing
        // was added.
        Exec(std::string("Insert into CorvisklineServers (Name, IPAddress) values ('partner', '") + kPeer + "')");
    }
    void TearDown() override
    {
        // A test may have accepted a link without running it, and then there is no thread to join.
        // Otherwise Stop comes first, as the thread returns only when the link ends.
        if (linkThread.joinable())
        {
            link->Stop(0);
            linkThread.join();
        }
        // The link goes before the databases stop, because its environment refers to them.
        link.reset();
        history.Stop(0);
        config.Stop(0);
        GetLogFile().Close();
        GetLogFile().SetEnabledMask(0);
    }

    SyncLinkEnvironment Environment()
    {
        return {manager, core, config, history, folder.File("install/"), [this] { return stopping.load(); }, sleep};
    }

    // An incoming link, not yet run: the peer connects from 127.0.0.3 to a listener on 127.0.0.2.
    void AcceptIncoming()
    {
        syncpeer::CPeerListener listener(kServer);
        // Connecting before Accept works on one thread, since the system queues the connection at
        // the listening socket.
        ASSERT_TRUE(peer.Connect(kPeer, kServer, listener.Port()));
        incomingFd = listener.Accept();
        ASSERT_GE(incomingFd, 0);
        link = std::make_unique<CSynchronizeBrevane>(Environment());
        link->AttachConnection(incomingFd, kPeer, kServer);
    }
    // The incoming link runs on a thread of its own as the connection thread would run it.
    void StartIncoming()
    {
        // An ASSERT in a helper leaves just that helper. Passing the failure on here keeps a
        // thread from starting on a link that was never made.
        ASSERT_NO_FATAL_FAILURE(AcceptIncoming());
        linkThread = std::thread([this] { linkResult = link->RunInCallingThread(); });
    }

    // The peer gives way: its claim has the shorter up-time and it accepts the link's claim.
    void ElectLinkAsMaster()
    {
        ASSERT_TRUE(peer.Send(3, 0x0001, syncpeer::UpTime(1.0)));
        const auto answer = peer.ReceiveCode(3, WaitBoundMs(7000), 0x0002);
        ASSERT_TRUE(answer);
        // Response plus rejected, 0x000A: the peer's 1.0 loses against the link's 10.0.
        EXPECT_EQ(answer->flags, 0x0002 | 0x0008) << "the peer's shorter claim is rejected";
        // The link asks for the version once it is master.
        ASSERT_TRUE(peer.Send(2, 0x0001, syncpeer::Bytes{}));
        const auto version = peer.ReceiveCode(2, WaitBoundMs(5000), 0x0002);
        ASSERT_TRUE(version);
        ASSERT_TRUE(WaitUntil([this] { return link->GetPeerProtocolVersion() == 4; }));
        // The link checks its role once more after the version; a test that changes the role
        // before that check would end the session instead of testing it.
        ASSERT_TRUE(WaitUntil([this] {
            const auto calls = manager.Calls();
            // Compares whole strings, so "no mirror" does not count as "mirror".
            return std::find(calls.begin(), calls.end(), "mirror") != calls.end();
        }));
    }

    // The answer to one request of the peer, frames of other codes passed over.
    std::optional<syncpeer::PeerFrame> Ask(uint16_t code, uint16_t flags, const syncpeer::CPeerPayload& payload,
                                          bool encrypt = false)
    {
        if (!peer.Send(code, flags, payload, encrypt)) return std::nullopt;
        // Matched by code and response flag, not by index, so requests with the same code must be
        // asked one after the other.
        return peer.ReceiveCode(code, WaitBoundMs(10000), 0x0002);
    }

    void Exec(const std::string& sql, CDBThread* thread = nullptr)
    {
        CBrevaneQuery query;
        query.SetSql(sql);
        // Ends just this helper on failure; the test is marked failed but its next statement still
        // runs.
        ASSERT_EQ(query.ExecuteOn(thread ? *thread : config, nullptr), 0) << sql << ": " << query.GetErrorText();
    }
    std::string Value(const std::string& sql, CDBThread* thread = nullptr)
    {
        CBrevaneQuery query;
        query.SetSql(sql);
        CDataTable result;
        EXPECT_EQ(query.ExecuteOn(thread ? *thread : config, &result), 0) << sql << ": " << query.GetErrorText();
        // An absent row reads the same as an empty value, so a test that must tell them apart has
        // to count rows.
        return result.GetRowCount() > 0 && result.GetColumnCount() > 0 ? result.GetStringAt(0, 0) : "";
    }

    bool LinkEnded(std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        // Stays false for the whole limit if the link was accepted but never run, as linkResult
        // then keeps kRunning.
        return WaitUntil([this] { return linkResult.load() != kRunning; }, limit);
    }

    std::string LogText()
    {
        // Closing brings buffered lines to the file before it is read. Tests poll this while the
        // link still runs, so they rely on logging going on after a Close.
        GetLogFile().Close();
        std::ifstream in(folder.File("brevane.log"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Logged(const std::string& text) { return LogText().find(text) != std::string::npos; }
    // How many times the log holds `text`.
    size_t CountLogged(const std::string& text)
    {
        const std::string log = LogText();
        size_t count = 0;
        // Moves on by one character, so overlapping matches count: "aa" is found twice in "aaa".
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }

    // Must differ from what a link run can return, or LinkEnded would miss the end.
    static constexpr int kRunning = 12345;

    // Members are destroyed in reverse order, so the folder, declared first, outlives the
    // databases that keep files in it.
    CScratchDir folder;
    CDBThread config;
    CHistoryDBThread history;
    RecordingLinkManager manager;
    RecordingServerCore core;
    std::atomic<bool> stopping{false};
    std::function<bool(int)> sleep;
    syncpeer::CSyncPeer peer;
    int incomingFd = -1;
    std::unique_ptr<CSynchronizeBrevane> link;
    std::thread linkThread;
    std::atomic<int> linkResult{kRunning};
};
