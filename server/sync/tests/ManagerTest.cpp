#include "ManagerFixture.h"
#include "SqlQuery.h"
#include "SqliteHandles.h"
#include "SyncJournalMarks.h"
#include "SyncServices.h"
#include "SyncWriteJournal.h"
#include "platform/MessageQueue.h"
#include "testing/TestTime.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using syncpeer::CPeerPayload;
using syncpeer::CPeerReader;

constexpr uint16_t kRequest = 0x0001;
constexpr uint16_t kResponse = 0x0002;
constexpr uint16_t kWants = 0x0020;
constexpr int64_t kAll = 0x7FFFFFFFFFFFFFFF;

class ManagerLinks : public ManagerFixture
{
protected:
    // Settings that send the links to a port of 127.0.0.5 nothing listens on.
    static std::string UnansweredPartnerSettings()
    {
        const uint16_t port = [] {
            syncpeer::CPeerListener listener("127.0.0.5");
            return listener.Port();
        }();
        return "SyncPeerPort=" + std::to_string(port) + "\nTerminalBindAddress=" + kServer;
    }
    // Two sessions, one with each partner, that have both claimed master before either elected.
    void TwoSessionsClaiming(syncpeer::CSyncPeer& first, const char* firstAddress, syncpeer::CSyncPeer& second,
                             const char* secondAddress)
    {
        Incoming(first, firstAddress);
        Incoming(second, secondAddress);
        ASSERT_TRUE(first.ReceiveCode(3, WaitBoundMs(7000), kRequest));
        ASSERT_TRUE(second.ReceiveCode(3, WaitBoundMs(7000), kRequest));
    }
    // The partner claims the longer up-time and hears this server give way.
    static bool PeerWinsElection(syncpeer::CSyncPeer& from)
    {
        return from.Send(3, kRequest, syncpeer::UpTime(1000.0)) && from.ReceiveCode(3, WaitBoundMs(7000), kResponse).has_value();
    }
    // The peer and `second` (on 127.0.0.4) become ready slaves of this server, each link done with
    // the end of its copy: only then does it answer a console count.
    void TwoReadySlaves(syncpeer::CSyncPeer& second)
    {
        Exec("Insert into CorvisklineServers (Name, IPAddress) values ('second', '127.0.0.4')");
        Incoming(peer, kPeer);
        PeerBecomesReadySlave(peer);
        Incoming(second, "127.0.0.4");
        PeerBecomesReadySlave(second);
        for (syncpeer::CSyncPeer* slave : {&peer, &second})
        {
            ASSERT_TRUE(slave->Send(19, kRequest, CPeerPayload()));
            ASSERT_TRUE(slave->ReceiveCode(19, WaitBoundMs(5000), kResponse));
        }
    }
    // The peer (or another) replays a write it kept (its place: "replayer" 1) and hears the answer.
    ::testing::AssertionResult PeerReplays(const std::string& sql, syncpeer::CSyncPeer* replayer = nullptr)
    {
        syncpeer::CSyncPeer& from = replayer ? *replayer : peer;
        CSqlQuery query;
        query.SetSql(sql);
        std::string bytes;
        if (query.ToBytes(bytes) != 0) return ::testing::AssertionFailure() << "cannot stream " << sql;
        if (!from.Send(5, kRequest | kWants, CPeerPayload().U32(1).U64(kAll).Text("admin").U32(10).Block(bytes).Text("replayer").U64(1)))
            return ::testing::AssertionFailure() << "not sent";
        if (!from.ReceiveCode(5, WaitBoundMs(10000), kResponse)) return ::testing::AssertionFailure() << "no answer";
        return ::testing::AssertionSuccess();
    }
    // The peer, a ready slave, replays a write: "Catching up" until the housekeeping finds it quiet.
    void ExpectCatchingUpWhileThePeerReplays()
    {
        syncManager->UpdateSyncState();
        ASSERT_EQ(syncManager->GetSyncStatus(), kSyncSynchronized);
        ASSERT_TRUE(PeerReplays("Insert into SystemConfig (Property, Value) values ('Kept', 'x')"));
        EXPECT_EQ(syncManager->GetSyncStatus(), kSyncCatchingUp);
        EXPECT_EQ(Property("SyncState"), "Catching up");
        EXPECT_TRUE(WaitUntil([this] {
            syncManager->OnHousekeeping(config);
            return syncManager->GetSyncStatus() == kSyncSynchronized;
        }));
        EXPECT_EQ(Property("SyncState"), "Synchronized");
    }
    // The partner list, one row per name and address.
    void ListPartners(const std::vector<std::pair<std::string, std::string>>& rows)
    {
        Exec("Delete from CorvisklineServers");
        for (const auto& [name, address] : rows)
            Exec("Insert into CorvisklineServers (Name, IPAddress) values ('" + name + "', '" + address + "')");
    }
};

TEST_F(ManagerLinks, ALoneServerIsMasterRunsEverythingLocallyAndPublishesItsState)
{
    CSqlQuery query;
    query.SetSql("Select 1");
    CDataTable result;
    EXPECT_EQ(syncManager->SubmitQuery(query, &result, "admin", kAll, false), -1);
    const CStringArrayEx statements;
    EXPECT_EQ(syncManager->SubmitQueries(statements, nullptr, nullptr, "admin", kAll), -1);
    EXPECT_EQ(syncManager->SubmitMultipleQueries(statements, nullptr, "admin", kAll), -1);
    EXPECT_EQ(syncManager->SubmitTcl("set a 1", &result, "admin", kAll), -1);
    EXPECT_EQ(syncManager->SubmitHistoryQuery(query, nullptr, "admin", kAll, false), -1);
    EXPECT_FALSE(syncManager->SendFileToPeers(folder.File("install/x"), "firmware"));
    std::string text;
    EXPECT_EQ(syncManager->SendFileToMaster(folder.File("install/x"), "firmware", text), -1);
    EXPECT_EQ(syncManager->CollectDataOnMaster("ts1", "TerminalServerSessions", 1, true), -1);
    EXPECT_TRUE(syncManager->IsMaster());

    syncManager->UpdateSyncMode();
    syncManager->UpdateSyncMode();
    EXPECT_EQ(Property("SyncMode"), "Master");
    EXPECT_EQ(Property("SyncPeers"), "");
    EXPECT_EQ(Property("SyncState"), "Not Synchronized");
    EXPECT_EQ(StatusEvents(), std::vector<std::string>{"Not Synchronized"}) << "an unchanged state is not logged again";
}

TEST_F(ManagerLinks, AnIncomingLinkIsMadeOnlyForAListedPeerWhileAutoSyncIsOn)
{
    struct Case
    {
        const char* name;
        const char* arrange;
    };
    const Case cases[] = {
        {"unlisted", "Update CorvisklineServers set IPAddress='127.0.0.9'"},
        {"empty list", "Delete from CorvisklineServers"},
        {"AutoSync off", "Update BrevaneConfig set AutoSync=0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Exec(c.arrange);
        syncpeer::CSyncPeer stranger;
        Incoming(stranger, kPeer);
        EXPECT_TRUE(stranger.WaitClosed(WaitBoundMs(5000)));
        sessions.back().join();
        sessions.pop_back();
        EXPECT_TRUE(syncManager->Links().empty());
        EXPECT_TRUE(Logged("127.0.0.3 is not a partner server or synchronisation is off")) << LogText();
        Exec("Update BrevaneConfig set AutoSync=1");
        Exec("Delete from CorvisklineServers");
        Exec(std::string("Insert into CorvisklineServers (Name, IPAddress) values ('partner', '") + kPeer + "')");
    }
}

// A partner asks again after each of its pauses: its refused sessions say so once.
TEST_F(ManagerLinks, APartnerRefusedAgainAndAgainIsLoggedOnce)
{
    Exec("Update BrevaneConfig set AutoSync=0");
    for (int session = 0; session < 3; ++session)
    {
        syncpeer::CSyncPeer stranger;
        Incoming(stranger, kPeer);
        EXPECT_TRUE(stranger.WaitClosed(WaitBoundMs(5000)));
        sessions.back().join();
        sessions.pop_back();
    }
    EXPECT_EQ(CountLogged("127.0.0.3 is not a partner server or synchronisation is off"), 1u) << LogText();
}

TEST_F(ManagerLinks, AReadySlaveGetsTheMastersChangesAndForcedRequestsGoToIt)
{
    Incoming(peer, kPeer);
    PeerBecomesReadySlave(peer);
    EXPECT_EQ(Property("SyncMode"), "Master");
    EXPECT_EQ(Property("SyncPeers"), kPeer);
    EXPECT_EQ(Property("SyncState"), "Synchronized");
    EXPECT_EQ(syncManager->GetPeerConsoleCount(), 1);

    CSqlQuery change;
    change.SetSql("Update Terminals set Name='x' where Id=1");
    syncManager->ReplicateQuery(change, "admin", kAll, false);
    const auto replicated = peer.ReceiveCode(5, WaitBoundMs(5000));
    ASSERT_TRUE(replicated);
    EXPECT_EQ(replicated->flags, kRequest) << "nothing is awaited";

    // On the master a forced request goes to the mirror link and waits for the answer.
    CDataTable result;
    std::atomic<int64_t> outcome{1};
    std::thread requester([&] {
        CSqlQuery query;
        query.SetSql("Select Name from Terminals");
        outcome = syncManager->SubmitQuery(query, &result, "admin", kAll, false);
    });
    const auto forwarded = peer.ReceiveCode(5, WaitBoundMs(5000));
    ASSERT_TRUE(forwarded);
    EXPECT_EQ(forwarded->flags, kRequest | kWants);
    CDataTable answer;
    answer.AddColumn("Name", 1);
    answer.SetStringAt(answer.AddRows(1), 0, "north");
    std::string stream;
    ASSERT_EQ(answer.ToBuffer(stream), 0);
    ASSERT_TRUE(peer.Send(5, kResponse, CPeerPayload().U32(CPeerReader(forwarded->payload).U32()).Block(stream)));
    requester.join();
    EXPECT_EQ(outcome, 0);
    ASSERT_EQ(result.GetRowCount(), 1);
    EXPECT_EQ(result.GetStringAt(0, 0), "north");

    std::ofstream(folder.File("install/module.mod")) << "module";
    EXPECT_TRUE(syncManager->SendFileToPeers(folder.File("install/module.mod"), "module"));
    EXPECT_TRUE(peer.ReceiveCode(7, WaitBoundMs(5000)));
}

TEST_F(ManagerLinks, ASilentPeerTimesOutWhileTheRequesterServesItsOwnThread)
{
    CTempSettings settings("SyncRequestTimeout=1500");
    Incoming(peer, kPeer);
    PeerBecomesReadySlave(peer);
    const auto link = syncManager->Links().front();

    // The requester owns a queue; another thread's Send to it is served during the wait.
    std::atomic<bool> served{false};
    std::shared_ptr<CMessageQueue> requesterQueue;
    std::atomic<int64_t> outcome{1};
    std::atomic<bool> queueReady{false};
    std::thread requester([&] {
        requesterQueue = CMessageQueue::Create([&](UINT, WPARAM, LPARAM) -> LRESULT {
            served = true;
            return 7;
        });
        queueReady = true;
        CSqlQuery query;
        query.SetSql("Select 1");
        CDataTable result;
        outcome = syncManager->SubmitQuery(query, &result, "admin", kAll, false);
        requesterQueue->Close();
    });
    ASSERT_TRUE(peer.ReceiveCode(5, WaitBoundMs(5000)));
    ASSERT_TRUE(WaitUntil([&] { return queueReady.load(); }));
    EXPECT_EQ(requesterQueue->Send(WM_USER + 1, 0, 0), 7);
    EXPECT_TRUE(served);
    requester.join();
    EXPECT_EQ(outcome, -1);
    EXPECT_EQ(link->CountPendingResponses(), 0u) << "the request was taken back";
    EXPECT_EQ(link->GetEventPoolSize(), 3u);
    EXPECT_TRUE(Logged("no answer from 127.0.0.3 within 1500 ms")) << LogText();
}

TEST_F(ManagerLinks, WaitersGetFailureWhenTheLinkDropsAndThePoolShrinksBack)
{
    Incoming(peer, kPeer);
    PeerBecomesReadySlave(peer);
    const auto link = syncManager->Links().front();
    std::vector<std::thread> waiters;
    std::atomic<int> failures{0};
    for (int i = 0; i < 5; ++i)
        waiters.emplace_back([&] {
            CSqlQuery query;
            query.SetSql("Select 1");
            CDataTable result;
            if (syncManager->SubmitQuery(query, &result, "admin", kAll, false) == -1) ++failures;
        });
    ASSERT_TRUE(WaitUntil([&] { return link->CountPendingResponses() == 5; }));
    EXPECT_EQ(link->GetEventPoolSize(), 5u);
    peer.Close();
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(failures, 5);
    EXPECT_EQ(link->GetEventPoolSize(), 3u);
    ASSERT_TRUE(WaitUntil([&] { return syncManager->GetSyncStatus() != kSyncSynchronized; }));
}

TEST_F(ManagerLinks, BecomingASlaveEndsTheSessionsWhereThisServerWasMaster)
{
    Incoming(peer, kPeer);
    PeerBecomesReadySlave(peer);

    Exec("Insert into CorvisklineServers (Name, IPAddress) values ('elder', '127.0.0.4')");
    syncpeer::CSyncPeer elder;
    Incoming(elder, "127.0.0.4");
    elder.acceptClaims = false;
    ASSERT_TRUE(elder.Send(3, kRequest, syncpeer::UpTime(30.0)));
    ASSERT_TRUE(elder.ReceiveCode(3, WaitBoundMs(7000), kResponse));
    EXPECT_TRUE(peer.WaitClosed(WaitBoundMs(10000))) << "the former slave must elect again";
    EXPECT_TRUE(Logged("this server is a slave now; ending the session with 127.0.0.3")) << LogText();
}

// Both ends of a pair connect at once, so this server may elect its master in two sessions, and
// the master keeps only one of them: when the session this server took for its master link is
// the one that ends, its writes must go through the other, not wait on a link that has ended (nor
// the next sessions fail their election for a master whose link is gone). Either the other
// session had elected the master already and takes over, or this server is master until the
// other elects.
TEST_F(ManagerLinks, TheMasterLinkFollowsTheSessionThatGoesOnWhenTheMasterEndsTheOther)
{
    for (const bool otherElectedFirst : {true, false})
    {
        SCOPED_TRACE(otherElectedFirst ? "the other session had elected" : "the other session elects after");
        syncpeer::CSyncPeer first;
        syncpeer::CSyncPeer second;
        // Both sessions claim before either has elected: both take part.
        ASSERT_NO_FATAL_FAILURE(TwoSessionsClaiming(first, kPeer, second, kPeer));
        const auto follow = PeerWinsElection;
        ASSERT_TRUE(follow(first));
        ASSERT_TRUE(WaitUntil([this] { return !syncManager->IsMaster(); }));
        if (otherElectedFirst)
        {
            ASSERT_TRUE(follow(second));
        }

        first.Close();
        const auto running = [this] {
            std::vector<CSynchronizeBrevaneMgr::LinkPtr> links;
            for (const auto& link : syncManager->Links())
                if (link->IsRunning()) links.push_back(link);
            return links;
        };
        ASSERT_TRUE(WaitUntil([&] { return running().size() == 1; }));
        const auto other = running().front();
        if (!otherElectedFirst)
        {
            EXPECT_TRUE(WaitUntil([this] { return syncManager->IsMaster(); }));
            ASSERT_TRUE(follow(second));
        }
        EXPECT_TRUE(WaitUntil([&] { return syncManager->IsMasterLink(other.get()); }));
        EXPECT_FALSE(syncManager->IsMaster());

        second.Close();
        for (auto& session : sessions) session.join();
        sessions.clear();
        syncManager->CleanUp();
        ASSERT_TRUE(syncManager->Links().empty());
        EXPECT_TRUE(syncManager->IsMaster());
    }
}

// Both ends of a pair connect at once: this server follows the peer in one session and refuses the
// other, while the peer drops the first as a duplicate of the second. This server then starts a new
// link at once, not at the first check a minute after the start; a session lost otherwise waits.
TEST_F(ManagerLinks, ASessionThePeerDropsAsADuplicateIsReplacedBeforeTheFirstCheck)
{
    CTempSettings settings(UnansweredPartnerSettings());
    for (const bool duplicate : {false, true})
    {
        SCOPED_TRACE(duplicate ? "dropped as a duplicate" : "lost");
        syncpeer::CSyncPeer master;
        Incoming(master, kPeer);
        ASSERT_TRUE(master.ReceiveCode(3, WaitBoundMs(7000), kRequest));
        ASSERT_TRUE(PeerWinsElection(master));
        ASSERT_TRUE(WaitUntil([this] { return !syncManager->IsMaster(); }));
        if (duplicate) {
            ASSERT_TRUE(master.Send(14, kRequest, CPeerPayload().U32(0)));
        }
        master.Close();
        for (auto& session : sessions) session.join();
        sessions.clear();

        syncManager->OnHousekeeping(config);
        const auto links = syncManager->Links();
        const bool replaced = std::any_of(links.begin(), links.end(), [](const auto& link) {
            return link->IsOutgoing() && link->IsRunning() && link->GetPeerAddress() == kPeer;
        });
        EXPECT_EQ(replaced, duplicate);
        EXPECT_TRUE(syncManager->IsMaster());
    }
}

// Sessions with two partners may elect at once, each finding its partner the elder: this server
// follows one master only. The session that elected the second ends without asking its partner
// for a copy (two copies would be installed over each other), and the first goes on.
TEST_F(ManagerLinks, SessionsElectingTwoMastersAtOnceFollowOnlyTheFirst)
{
    Exec("Insert into CorvisklineServers (Name, IPAddress) values ('elder', '127.0.0.4')");
    syncpeer::CSyncPeer first;
    syncpeer::CSyncPeer second;
    ASSERT_NO_FATAL_FAILURE(TwoSessionsClaiming(first, kPeer, second, "127.0.0.4"));
    ASSERT_TRUE(PeerWinsElection(first));
    ASSERT_TRUE(WaitUntil([this] { return !syncManager->IsMaster(); }));
    ASSERT_TRUE(PeerWinsElection(second));

    EXPECT_EQ(second.CountUntilClosed(5), 0u) << "no copy from the second master";
    EXPECT_TRUE(Logged("Election Failed. Already have master")) << LogText();
    EXPECT_TRUE(first.ReceiveCode(5, WaitBoundMs(7000))) << "the first master's copy goes on";
    EXPECT_FALSE(syncManager->IsMaster());

    first.Close();
    second.Close();
    for (auto& session : sessions) session.join();
    sessions.clear();
}

TEST_F(ManagerLinks, ARemovedPeerRowStopsItsLinkAndCleanUpRemovesIt)
{
    CTempSettings settings(UnansweredPartnerSettings());
    ListPartners({{"a", "127.0.0.5"}, {"b", "127.0.0.6"}});
    syncManager->StartAllLinks(config);
    ASSERT_EQ(syncManager->Links().size(), 2u);
    // Started again at every change of the settings and every installed copy.
    syncManager->StartAllLinks(config);
    ASSERT_EQ(syncManager->Links().size(), 2u) << "one outgoing link per partner";
    EXPECT_EQ(syncManager->CountRunningThreads(), 3) << "two links and the consistency check";

    Exec("Delete from CorvisklineServers where Name='b'");
    syncManager->SetPeerListChanged();
    for (int tick = 0; tick < 11; ++tick) syncManager->OnHousekeeping(config);
    EXPECT_EQ(syncManager->CountRunningThreads(), 3) << "the first check waits for the twelfth tick";
    syncManager->OnHousekeeping(config);
    EXPECT_EQ(syncManager->CountRunningThreads(), 2);
    syncManager->OnHousekeeping(config);
    ASSERT_EQ(syncManager->Links().size(), 1u);
    EXPECT_EQ(syncManager->Links().front()->GetPeerAddress(), "127.0.0.5");

    // Synchronisation switched off: every link stops at once and this server is master. A check
    // of the housekeeping that read the setting before it changed starts nothing afterwards.
    Exec("Update BrevaneConfig set AutoSync = 0");
    syncManager->StopAllThreads();
    EXPECT_EQ(syncManager->CountRunningThreads(), 0);
    EXPECT_TRUE(syncManager->IsMaster());
    syncManager->CheckLinks(config);
    EXPECT_EQ(syncManager->CountRunningThreads(), 0) << "neither a link nor the consistency check";
}

// An outgoing link that ended for good (as the duplicate of a session the partner began, which
// may end too) leaves its listed partner without a link: the next check starts one again.
TEST_F(ManagerLinks, AListedPartnerLeftWithoutALinkGetsANewOneAtTheNextCheck)
{
    CTempSettings settings(UnansweredPartnerSettings());
    ListPartners({{"a", "127.0.0.5"}});
    syncManager->StartAllLinks(config);
    const auto ended = syncManager->Links().front();
    ended->ClearRestart();
    ended->Stop(0);
    for (int tick = 0; tick < 12; ++tick) syncManager->OnHousekeeping(config);
    const auto links = syncManager->Links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_NE(links.front(), ended);
    EXPECT_EQ(links.front()->GetPeerAddress(), "127.0.0.5");
    EXPECT_TRUE(links.front()->IsRunning());
}

// A master cut off from its listed partner keeps its writes for the master it may give way to,
// even once no link is left (the partner's incoming link ended and is gone), and so it does with
// synchronisation off: switched on again it may give way. Alone on its list, it keeps nothing.
TEST_F(ManagerLinks, AMasterWithAListedPartnerButNoLinkLeftKeepsItsWrites)
{
    CTempSettings settings(UnansweredPartnerSettings());
    ListPartners({{"a", "127.0.0.5"}});
    syncManager->StartAllLinks(config);
    for (const auto& link : syncManager->Links())
    {
        link->ClearRestart();
        link->Stop(0);
    }
    syncManager->CleanUp();
    ASSERT_TRUE(syncManager->Links().empty());
    ASSERT_TRUE(syncManager->IsMaster());

    CSqlQuery write;
    write.SetSql("insert into Users (UserId, Attribute, Value) values (20, 'During', 'cut')");
    syncManager->ReplicateQuery(write, "admin", kAll, false);
    EXPECT_EQ(syncManager->JournalSize(), 1u);

    Exec("Update BrevaneConfig set AutoSync = 0");
    syncManager->StopAllThreads();
    syncManager->ReplicateQuery(write, "admin", kAll, false);
    EXPECT_EQ(syncManager->JournalSize(), 2u) << "synchronisation off";

    ListPartners({});
    Exec("Update BrevaneConfig set AutoSync = 1");
    syncManager->StartAllLinks(config);
    EXPECT_EQ(syncManager->JournalSize(), 0u) << "nobody to give way to";
    syncManager->ReplicateQuery(write, "admin", kAll, false);
    EXPECT_EQ(syncManager->JournalSize(), 0u);
}

// A slave that confirmed the master's writes still gives its copy up when a cut heals and it
// follows an older master with the rest, and that master has only what is replayed onto it: the
// writes stay in the journal until every listed partner has confirmed them.
TEST_F(ManagerLinks, AMasterKeepsItsWritesUntilEveryListedPartnerHasConfirmedThem)
{
    CTempSettings settings(UnansweredPartnerSettings());
    ListPartners({{"partner", kPeer}, {"cut off", "127.0.0.5"}});
    syncManager->StartAllLinks(config);
    syncpeer::CSyncPeer second;
    ASSERT_NO_FATAL_FAILURE(TwoReadySlaves(second));

    CSqlQuery write;
    write.SetSql("insert into Users (UserId, Attribute, Value) values (30, 'Mark', 'kept')");
    syncManager->ReplicateQuery(write, "admin", kAll, false);
    ASSERT_EQ(syncManager->JournalSize(), 1u);
    // Each link asks its slave's console count in turn; the answer confirms what went before the
    // question. The slave's own question after it is answered once the confirmation was read.
    for (syncpeer::CSyncPeer* slave : {&peer, &second})
    {
        ASSERT_TRUE(slave->ReceiveCode(19, WaitBoundMs(30000), kRequest));
        ASSERT_TRUE(slave->Send(19, kResponse, CPeerPayload().U32(1)));
        ASSERT_TRUE(slave->Send(19, kRequest, CPeerPayload()));
        ASSERT_TRUE(slave->ReceiveCode(19, WaitBoundMs(5000), kResponse));
    }
    syncManager->OnHousekeeping(config);
    EXPECT_EQ(syncManager->JournalSize(), 1u) << "both ready slaves have it, the cut-off partner not";

    Exec("Delete from CorvisklineServers where Name='cut off'");
    syncManager->OnHousekeeping(config);
    EXPECT_EQ(syncManager->JournalSize(), 0u) << "every listed partner has it";
}

// Once the service stops nothing starts a link or the check again, whoever asks: a change of the
// settings applied meanwhile, the housekeeping, a partner connecting. A start that races the stop
// either comes before it (and is stopped with the rest) or starts nothing: no thread outlives it.
TEST_F(ManagerLinks, AStoppingServiceStartsNothingWhoeverAsks)
{
    CTempSettings settings(UnansweredPartnerSettings());
    ListPartners({{"a", "127.0.0.5"}});
    std::atomic<bool> serviceStops{false};
    SyncManagerEnvironment environment{core};
    environment.config = [this] { return &config; };
    environment.history = [this]() -> CDBThread* { return &history; };
    environment.installDirectory = [this] { return folder.File("install/"); };
    environment.stopping = [&serviceStops] { return serviceStops.load(); };
    CSynchronizeBrevaneMgr manager(std::move(environment));

    std::atomic<int> starts{0};
    std::thread starter([&] {
        while (!serviceStops)
        {
            manager.StartAllLinks(config);
            ++starts;
        }
        manager.StartAllLinks(config);
        for (int tick = 0; tick < 12; ++tick) manager.OnHousekeeping(config);
    });
    EXPECT_TRUE(WaitUntil([&starts] { return starts >= 3; }));
    serviceStops = true;
    manager.StopAllThreads();
    starter.join();
    EXPECT_EQ(manager.CountRunningThreads(), 0);
    EXPECT_FALSE(manager.RunIncomingLink(config, -1, "127.0.0.5", kServer, {}));
    EXPECT_EQ(manager.CountRunningThreads(), 0);
}

}  // namespace

namespace {

// The manager answers the database threads' offers for the length of a test.
class InstalledServices
{
public:
    explicit InstalledServices(CSyncServices& services)
        : m_previous(InstallSyncServices(std::shared_ptr<CSyncServices>(&services, [](CSyncServices*) {})))
    {
    }
    ~InstalledServices() { InstallSyncServices(m_previous); }
    InstalledServices(const InstalledServices&) = delete;
    InstalledServices& operator=(const InstalledServices&) = delete;

private:
    std::shared_ptr<CSyncServices> m_previous;
};

// A slave whose master link is not ready (its copy under way) never runs a write of its own: the
// write waits for the link, bounded, then fails with a clear error. A read runs at once on the
// slave's own copy.
TEST_F(ManagerLinks, ASlaveWhoseMasterIsNotReadyRefusesWritesAfterItsWaitAndReadsItsOwnCopy)
{
    // The writes' wait must end before the unanswered copy request ends the session (the slave
    // would then write alone), so it stays short; the factor stretches it on a slow machine.
    const std::chrono::milliseconds wait = TestTime(std::chrono::milliseconds(300));
    CTempSettings settings("SyncRequestTimeout=" + std::to_string(wait.count()));
    InstalledServices installed(*syncManager);
    peer.acceptClaims = false;
    Incoming(peer, kPeer);
    ASSERT_TRUE(peer.Send(3, kRequest, syncpeer::UpTime(1000.0)));
    // The slave first asks for the master's schema version; unanswered, its copy does not end.
    const auto version = peer.ReceiveCode(5, WaitBoundMs(10000));
    ASSERT_TRUE(version);
    ASSERT_FALSE(syncManager->IsMaster());

    const auto timed = [](const std::function<int()>& run, std::chrono::milliseconds& took) {
        const auto start = std::chrono::steady_clock::now();
        const int rc = run();
        took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        return rc;
    };
    std::chrono::milliseconds took{};
    CBrevaneQuery write;
    write.SetSql("Insert into SystemConfig (Property, Value) values ('Lost', 'no')");
    write.ForwardToMaster = true;
    EXPECT_EQ(timed([&] { return write.ExecuteOn(config, nullptr); }, took), SQLITE_ERROR);
    EXPECT_GE(took, wait);
    EXPECT_EQ(write.GetErrorText(), kNotSynchronisedText);
    EXPECT_EQ(Value("Select count(*) from SystemConfig where Property='Lost'"), "0") << "never run here";
    CStringArrayEx list;
    list.push_back("Insert into SystemConfig (Property, Value) values ('Lost', 'list')");
    EXPECT_EQ(config.ExecuteQueries(list, nullptr, nullptr, "admin", kAll, kForwardToMaster), SQLITE_ERROR);
    EXPECT_EQ(Value("Select count(*) from SystemConfig where Property='Lost'"), "0");

    CBrevaneQuery read;
    read.SetSql("Select count(*) from SystemConfig where Property='EncryptSync'");
    read.ForwardToMaster = true;
    CDataTable rows;
    EXPECT_EQ(timed([&] { return read.ExecuteOn(config, &rows); }, took), 0);
    EXPECT_LT(took, wait);
    ASSERT_EQ(rows.GetRowCount(), 1);
    EXPECT_EQ(rows.GetStringAt(0, 0), "0");
    EXPECT_FALSE(peer.ReceiveCode(6, 200)) << "nothing went to the master";
}

}  // namespace

namespace {

// The statement texts of the master's replicated changes a slave receives, in their order.
std::vector<std::string> ReplicatedMarks(syncpeer::CSyncPeer& slave, const std::vector<std::string>& marks)
{
    std::vector<std::string> order;
    while (order.size() < marks.size())
    {
        const auto change = slave.ReceiveCode(5, WaitBoundMs(10000), kRequest);
        if (!change) break;
        const std::string bytes(change->payload.begin(), change->payload.end());
        for (const std::string& mark : marks)
            if (bytes.find(mark) != std::string::npos) order.push_back(mark);
    }
    return order;
}

// A slave that applies the master's changes more slowly than the master makes them: a console's
// writer on the master waits, once its change is sent (at most as long again), while the slave,
// still heard from, leaves a pace mark sent behind an earlier change unanswered for longer than a
// quarter of the request time (capped at 2 s). Its backlog, and so the wait of a write its own
// consoles forward (answered behind it), stays bounded. A slave that falls silent (stopped) is not
// waited for.
class MasterPace : public ManagerLinks
{
protected:
    // A change the master makes and replicates (the slave gets it, then a pace mark).
    void Change(int id)
    {
        CSqlQuery query;
        query.SetSql("Update Terminals set Name='x" + std::to_string(id) + "' where Id=1");
        syncManager->ReplicateQuery(query, "admin", kAll, false);
    }
    void ReceiveChangeAndMark()
    {
        EXPECT_TRUE(peer.ReceiveCode(5, WaitBoundMs(5000)));
        EXPECT_TRUE(peer.ReceiveCode(2, WaitBoundMs(5000), kRequest));
    }
    // How often a writer on the master has waited for a slave.
    size_t Waits()
    {
        const std::string text = LogText();
        size_t count = 0;
        for (size_t at = text.find("ms behind; the writer waits"); at != std::string::npos;
             at = text.find("ms behind; the writer waits", at + 1))
            ++count;
        return count;
    }
    // The slave is heard from (keep-alives) until the guard goes.
    auto KeepHeard()
    {
        struct Guard
        {
            std::atomic<bool> heard{true};
            std::thread thread;
            ~Guard()
            {
                heard = false;
                thread.join();
            }
        };
        auto guard = std::make_unique<Guard>();
        guard->thread = std::thread([this, &heard = guard->heard] {
            while (heard) {
                peer.Send(1, kRequest, CPeerPayload());
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        return guard;
    }
};

TEST_F(MasterPace, AWriterOnTheMasterWaitsWhileASlaveThatAnswersLagsBehind)
{
    CTempSettings settings("SyncRequestTimeout=60000");
    Incoming(peer, kPeer);
    PeerBecomesReadySlave(peer);
    const auto link = syncManager->Links().front();
    Change(1);
    ReceiveChangeAndMark();

    // Heard from all along, the slave leaves the mark unanswered past the allowed lag.
    auto heard = KeepHeard();
    ASSERT_TRUE(WaitUntil([&] { return link->GetApplyLagMs() > 2000; }));
    std::thread writer([&] {
        Change(2);
        syncManager->KeepPace();
    });
    ReceiveChangeAndMark();
    // The writer and the keep-alives end before any check can end the test.
    const bool waited = WaitUntil([&] { return Waits() == 1; });
    const bool answered = peer.Send(2, kResponse, CPeerPayload());
    writer.join();
    heard.reset();
    ASSERT_TRUE(waited) << LogText();
    ASSERT_TRUE(answered);

    // Silent since (for longer than the allowed lag), it is no longer waited for, however far behind.
    const auto allowed = static_cast<uint32_t>(kMaxApplyLagMs);
    ASSERT_TRUE(WaitUntil([&] { return !link->IsHeardWithin(allowed) && link->GetApplyLagMs() > allowed; }));
    Change(3);
    syncManager->KeepPace();
    EXPECT_TRUE(peer.ReceiveCode(5, WaitBoundMs(5000)));
    EXPECT_EQ(Waits(), 1u) << LogText();
}


// A slave replaying the writes it kept waits for each answer behind everything sent to it before,
// and its consoles wait behind the replay: while it replays (a write asked within the last
// second), a writer on the master waits once the slave lags a moment, long before the allowance.
TEST_F(MasterPace, WhileASlaveReplaysAWriterOnTheMasterWaitsForItSooner)
{
    CTempSettings settings("SyncRequestTimeout=60000");
    InstalledServices installed(*syncManager);
    CreateJournalMarks(config);
    Incoming(peer, kPeer);
    PeerBecomesReadySlave(peer);
    const auto link = syncManager->Links().front();
    auto heard = KeepHeard();
    // The slave leaves a mark unanswered for a moment, well within the allowance of 2 s.
    Change(1);
    ReceiveChangeAndMark();
    ASSERT_TRUE(WaitUntil([&] { return link->GetApplyLagMs() > 200; }));
    ASSERT_LT(link->GetApplyLagMs(), 2000u);
    Change(2);
    syncManager->KeepPace();
    EXPECT_EQ(Waits(), 0u) << "a lag within the allowance";
    ReceiveChangeAndMark();

    ASSERT_TRUE(PeerReplays("Update Terminals set Name='kept' where Id=1"));
    Change(3);
    syncManager->KeepPace();
    EXPECT_EQ(Waits(), 1u) << LogText();
}

// The database thread hands each change to every slave's link in turn; waiting for a busy link it
// runs the writes sent to it meanwhile. Those came later and must reach every slave later, or the
// slaves give the rows other ids than the master.
TEST_F(ManagerLinks, EverySlaveGetsTheChangesInTheOrderTheMasterMadeThem)
{
    InstalledServices installed(*syncManager);
    syncpeer::CSyncPeer second;
    ASSERT_NO_FATAL_FAILURE(TwoReadySlaves(second));

    // Another connection holds the write lock, so both slaves' writes reach the database thread
    // before the first of them can commit.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(folder.File("Corviskline.db").c_str(), &raw), SQLITE_OK);
    const SqliteConnection blocker(raw);
    ASSERT_EQ(sqlite3_exec(blocker.get(), "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    // The log shows the user id of each (string literals are masked).
    const auto write = [](int userId, const std::string& mark) {
        CSqlQuery query;
        query.SetSql("insert into Users (UserId, Attribute, Value) values (" + std::to_string(userId) + ", '" + mark +
                     "', 'x')");
        std::string bytes;
        EXPECT_EQ(query.ToBytes(bytes), 0);
        return CPeerPayload().U32(1).U64(kAll).Text("admin").U32(10).Block(bytes);
    };
    ASSERT_TRUE(peer.Send(5, kRequest | kWants, write(7001, "from first")));
    ASSERT_TRUE(second.Send(5, kRequest | kWants, write(7002, "from second")));
    ASSERT_TRUE(WaitUntil([&] { return Logged("values (7001") && Logged("values (7002"); }));
    ASSERT_EQ(sqlite3_exec(blocker.get(), "commit", nullptr, nullptr, nullptr), SQLITE_OK);

    const std::vector<std::string> marks{"from first", "from second"};
    const std::vector<std::string> atFirst = ReplicatedMarks(peer, marks);
    ASSERT_EQ(atFirst.size(), 2u);
    EXPECT_EQ(ReplicatedMarks(second, marks), atFirst);
}

}  // namespace

namespace {

// A master applies a write a slave replays and passes it on to every slave with its own journal
// place and the replaying server's: should another server that had acknowledged the same write
// (a master killed before it answered the replay) replay it as well, no server makes it twice.
TEST_F(ManagerLinks, AReplayedWriteGoesOnWithTheReplayersPlaceAndIsMadeOnceWhoeverReplaysIt)
{
    InstalledServices installed(*syncManager);
    CreateJournalMarks(config);
    Exec("Insert into SystemConfig (Property, Value) values ('Replayed', 'v')");
    syncpeer::CSyncPeer second;
    ASSERT_NO_FATAL_FAILURE(TwoReadySlaves(second));
    const auto replay = [](uint32_t index) {
        CSqlQuery query;
        query.SetSql("Update SystemConfig set Value = Value || '+' where Property = 'Replayed'");
        std::string bytes;
        EXPECT_EQ(query.ToBytes(bytes), 0);
        return CPeerPayload().U32(index).U64(kAll).Text("admin").U32(10).Block(bytes);
    };
    const auto answerCode = [](syncpeer::CSyncPeer& from) -> int64_t {
        const auto answer = from.ReceiveCode(5, WaitBoundMs(10000), kResponse);
        if (!answer) return -1;
        CPeerReader reader(answer->payload);
        reader.U32();
        reader.Block();
        return reader.U32();
    };

    ASSERT_TRUE(peer.Send(5, kRequest | kWants, replay(1).Text("first-acknowledger").U64(5)));
    EXPECT_EQ(answerCode(peer), 0);
    const auto change = second.ReceiveCode(5, WaitBoundMs(10000), kRequest);
    ASSERT_TRUE(change);
    CPeerReader reader(change->payload);
    reader.U32();
    reader.U64();
    reader.Text();
    reader.U32();
    reader.Block();
    const SyncJournalPlace own = syncManager->JournalPlace();
    EXPECT_EQ(reader.Text(), own.origin);
    EXPECT_EQ(reader.U64(), own.seq);
    EXPECT_EQ(reader.Text(), "first-acknowledger");
    EXPECT_EQ(reader.U64(), 5u);
    EXPECT_EQ(reader.Left(), 0u);

    ASSERT_TRUE(second.Send(5, kRequest | kWants, replay(2).Text("second-acknowledger").U64(9).Text("first-acknowledger").U64(5)));
    EXPECT_EQ(answerCode(second), 0);
    EXPECT_EQ(Value("Select Value from SystemConfig where Property = 'Replayed'"), "v+");
    EXPECT_TRUE(IsWriteApplied(config, {"first-acknowledger", 5}));
    EXPECT_FALSE(IsWriteApplied(config, {"first-acknowledger", 3})) << "a later write is no proof of an earlier one";
}

// Two servers replay onto this master at once: each its own writes, and each the other's writes it
// had applied as master (with their first acknowledger's place beside its own). Whatever path and
// order a write's copies come by, it is made once, and skipped only when that very write was made:
// a later write of the same origin, come first over the other path, proves nothing of it.
TEST_F(ManagerLinks, AReplayedWriteIsMadeOnceWhateverPathAndOrderItsCopiesComeBy)
{
    InstalledServices installed(*syncManager);
    CreateJournalMarks(config);
    syncpeer::CSyncPeer second;
    ASSERT_NO_FATAL_FAILURE(TwoReadySlaves(second));
    // Writes a and b were first acknowledged by x (the peer), c and d by y (`second`); each comes
    // from its first acknowledger and, relayed, from the other server under a place of its own.
    struct Copy
    {
        char write;
        bool relayed;
    };
    const auto firstAcknowledger = [](char write) { return write < 'c' ? 'x' : 'y'; };
    const struct
    {
        const char* name;
        std::vector<Copy> order;
    } cases[] = {
        {"each first from its acknowledger", {{'a', false}, {'b', false}, {'a', true}, {'b', true}, {'c', false}, {'d', false}, {'c', true}, {'d', true}}},
        {"a later write first over the other path", {{'b', true}, {'a', false}, {'b', false}, {'a', true}, {'d', true}, {'c', false}, {'d', false}, {'c', true}}},
        {"a later write first from its acknowledger", {{'b', false}, {'a', true}, {'a', false}, {'b', true}, {'d', false}, {'c', true}, {'c', false}, {'d', true}}},
        {"every relayed copy first, the later one foremost", {{'b', true}, {'d', true}, {'a', true}, {'c', true}, {'a', false}, {'b', false}, {'c', false}, {'d', false}}},
    };
    uint32_t index = 0;
    int round = 0;
    for (const auto& [name, order] : cases)
    {
        SCOPED_TRACE(name);
        const std::string tag = std::to_string(++round);
        for (const char write : std::string("abcd"))
            Exec("Insert into SystemConfig (Property, Value) values ('" + tag + write + "', 'v')");
        for (const auto& [write, relayed] : order)
        {
            const char acknowledger = firstAcknowledger(write);
            const char sender = relayed ? (acknowledger == 'x' ? 'y' : 'x') : acknowledger;
            // A write's number with its first acknowledger; a relayed copy has another with its sender.
            const uint64_t seq = static_cast<uint64_t>(write - 'a') % 2 + 1;
            CSqlQuery query;
            query.SetSql("Update SystemConfig set Value = Value || '+' where Property = '" + tag + write + "'");
            std::string bytes;
            ASSERT_EQ(query.ToBytes(bytes), 0);
            CPeerPayload payload = CPeerPayload().U32(++index).U64(kAll).Text("admin").U32(10).Block(bytes);
            const std::string origin = tag + acknowledger;
            if (relayed)
                payload.Text(tag + sender).U64(10 + seq).Text(origin).U64(seq);
            else
                payload.Text(origin).U64(seq);
            syncpeer::CSyncPeer& from = sender == 'x' ? peer : second;
            ASSERT_TRUE(from.Send(5, kRequest | kWants, payload));
            const auto answer = from.ReceiveCode(5, WaitBoundMs(10000), kResponse);
            ASSERT_TRUE(answer);
            CPeerReader reader(answer->payload);
            reader.U32();
            reader.Block();
            EXPECT_EQ(reader.U32(), 0u) << write << (relayed ? " relayed" : "");
        }
        for (const char write : std::string("abcd"))
            EXPECT_EQ(Value("Select Value from SystemConfig where Property = '" + tag + write + "'"), "v+") << write;
    }
}

// A replayed write and its place are committed in one transaction, as a query, a statement list
// and a multiple request: when the place cannot be written the write is undone with it (and the
// replayer told) and not noted as made, so no stop between the two can leave the write held
// without the place that keeps it from being made again, and the write asked for again is made.
TEST_F(ManagerLinks, AReplayedWriteAndItsPlaceAreCommittedTogether)
{
    InstalledServices installed(*syncManager);
    CreateJournalMarks(config);
    Exec("Insert into SystemConfig (Property, Value) values ('Replayed', 'v')");
    Incoming(peer, kPeer);
    PeerBecomesReadySlave(peer);
    const std::string update = "Update SystemConfig set Value = Value || '+' where Property = 'Replayed'";
    const auto asQuery = [&update](uint32_t index) {
        CSqlQuery query;
        query.SetSql(update);
        std::string bytes;
        EXPECT_EQ(query.ToBytes(bytes), 0);
        return CPeerPayload().U32(index).U64(kAll).Text("admin").U32(10).Block(bytes);
    };
    const auto asStatements = [&update](uint32_t index) {
        return CPeerPayload().U32(index).U64(kAll).Text("admin").TextList({update}).Block("");
    };
    const auto asMultiple = [&update](uint32_t index) {
        return CPeerPayload().U32(index).U64(kAll).Text("admin").U32(1).TextList({update});
    };
    const struct
    {
        uint16_t code;
        std::function<CPeerPayload(uint32_t)> payload;
    } cases[] = {{5, asQuery}, {6, asStatements}, {11, asMultiple}};
    uint32_t index = 0;
    for (const auto& [code, payload] : cases)
    {
        SCOPED_TRACE(code);
        const auto replay = [&, code = code, &payload = payload](const std::string& origin) -> int64_t {
            if (!peer.Send(code, kRequest | kWants, payload(++index).Text(origin).U64(7))) return -1;
            const auto answer = peer.ReceiveCode(code, WaitBoundMs(10000), kResponse);
            if (!answer) return -1;
            CPeerReader reader(answer->payload);
            reader.U32();
            reader.Block();
            return reader.U32();
        };
        const std::string origin = "replayer-" + std::to_string(code);
        // Refused only beside the write: once it is undone the place could be written, and must not be.
        Exec("Create trigger NoPlace before insert on SyncAppliedWrites when (Select Value from SystemConfig where "
             "Property = 'Replayed') = 'v+' begin select raise(abort, 'no place'); end");
        EXPECT_NE(replay(origin), 0);
        EXPECT_EQ(Value("Select Value from SystemConfig where Property = 'Replayed'"), "v");
        EXPECT_FALSE(IsWriteApplied(config, {origin, 7}));
        Exec("Drop trigger NoPlace");

        // Asked for again, the write is made, once.
        EXPECT_EQ(replay(origin), 0);
        EXPECT_EQ(Value("Select Value from SystemConfig where Property = 'Replayed'"), "v+");
        EXPECT_TRUE(IsWriteApplied(config, {origin, 7}));
        Exec("Update SystemConfig set Value = 'v' where Property = 'Replayed'");
    }
}

// While a partner replays the writes it kept, this master reads "Catching up" too (its consoles
// do not yet see those writes), and "Synchronized" once the partner has been quiet for a moment:
// the housekeeping sees the quiet begin.
TEST_F(ManagerLinks, AMasterReadsCatchingUpWhileAPartnerReplaysItsKeptWrites)
{
    InstalledServices installed(*syncManager);
    CreateJournalMarks(config);
    Incoming(peer, kPeer);
    PeerBecomesReadySlave(peer);
    ExpectCatchingUpWhileThePeerReplays();
}

// The other slave of a master through which a partner's replay passes lacks those writes until they
// are made here: it is told so from the moment the partner, asking for its copy, says it has writes
// to replay, however long the replay pauses, and told the replay ended, behind the writes, once
// the partner said so. Neither reads "Synchronized" meanwhile. The replaying slave is told nothing
// of its own replay.
TEST_F(ManagerLinks, AMasterTellsItsOtherSlavesWhileAPartnersReplayPassesThroughIt)
{
    InstalledServices installed(*syncManager);
    CreateJournalMarks(config);
    syncpeer::CSyncPeer second;
    ASSERT_NO_FATAL_FAILURE(TwoReadySlaves(second));
    ASSERT_TRUE(second.Send(15, kRequest, CPeerPayload().U32(1)));
    const auto running = peer.ReceiveCode(23, WaitBoundMs(10000), kRequest);
    ASSERT_TRUE(running);
    EXPECT_EQ(running->payload, CPeerPayload().U32(1).Get());
    EXPECT_TRUE(WaitUntil([this] { return syncManager->GetSyncStatus() == kSyncCatchingUp; }));
    ASSERT_TRUE(second.Send(16, kRequest, CPeerPayload()));
    ASSERT_TRUE(PeerReplays("Insert into SystemConfig (Property, Value) values ('Kept', 'x')", &second));
    ASSERT_TRUE(peer.ReceiveCode(5, WaitBoundMs(10000), kRequest)) << "the replayed write";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    syncManager->OnHousekeeping(config);
    EXPECT_EQ(syncManager->GetSyncStatus(), kSyncCatchingUp) << "a pause in the replay is not its end";
    ASSERT_TRUE(second.Send(23, kRequest, CPeerPayload().U32(0)));
    EXPECT_TRUE(WaitUntil([this] { return syncManager->GetSyncStatus() == kSyncSynchronized; }));
    const auto ended = peer.ReceiveCode(23, WaitBoundMs(10000), kRequest);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->payload, CPeerPayload().U32(0).Get());
    EXPECT_FALSE(second.ReceiveCode(23, 500, kRequest));
}

// A server giving way keeps for the replay exactly the writes of its journal the master's copy
// lacks: the copy holds runs of them, and a later write in it is no proof of an earlier one.
TEST_F(ManagerLinks, TheWritesKeptForTheReplayAreThoseTheMastersCopyLacks)
{
    CreateJournalMarks(config);
    CSyncWriteJournal journal;
    ASSERT_TRUE(journal.Open(folder.File("SyncJournal.db")));
    SyncRequestRecord write;
    write.sql = "Update Users set Value = 'x'";
    for (int i = 0; i < 6; ++i) ASSERT_NE(journal.Add(WM_USER_SQL_MSG, write), 0u);
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(folder.File("Corviskline.db").c_str(), &raw), SQLITE_OK);
        const SqliteConnection db(raw);
        sqlite3_busy_timeout(db.get(), 5000);
        for (const uint64_t seq : {4u, 1u, 2u}) ASSERT_EQ(WriteJournalMark(db.get(), {journal.Origin(), seq}), SQLITE_OK);
    }
    EXPECT_EQ(AppliedRuns(config, journal.Origin()), (std::vector<SyncSeqRun>{{1, 2}, {4, 4}}));
    journal.TrimRuns(AppliedRuns(config, journal.Origin()));
    std::vector<uint64_t> kept;
    for (auto next = journal.Next(0); next; next = journal.Next(next->seq)) kept.push_back(next->seq);
    EXPECT_EQ(kept, (std::vector<uint64_t>{3, 5, 6}));
}

// Another slave done does not hide the replay.
TEST_F(ManagerLinks, AMasterOfTwoReadsCatchingUpWhileEitherSlaveReplays)
{
    InstalledServices installed(*syncManager);
    CreateJournalMarks(config);
    syncpeer::CSyncPeer second;
    ASSERT_NO_FATAL_FAILURE(TwoReadySlaves(second));
    ExpectCatchingUpWhileThePeerReplays();
}

// A partner with another link key is logged and recorded once each, whatever this server's state
// shows (a master synchronised with others still reads "Synchronized"), until it proves the key.
TEST_F(ManagerLinks, EachPartnerWithAnotherKeyGivesOneEventUntilItProvesTheKey)
{
    const std::string mismatch = "Synchronization Failed: key mismatch";
    // The events naming the partner.
    const auto events = [this, &mismatch](const std::string& partner) {
        const auto calls = core.Calls();
        return std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
            return call.rfind("event " + mismatch + ": ", 0) == 0 && call.find(partner + " refused") != std::string::npos;
        });
    };
    // Alone: the state shows the mismatch, with one event, not two.
    syncManager->SetKeyMismatch("127.0.0.9", true);
    syncManager->SetKeyMismatch("127.0.0.9", true);
    EXPECT_EQ(Property("SyncState"), mismatch);
    EXPECT_EQ(events("127.0.0.9"), 1);
    const std::vector<std::string> alone = StatusEvents();
    EXPECT_EQ(std::count(alone.begin(), alone.end(), "Synchronization Failed"), 1) << "the state adds no second event";
    syncManager->SetKeyMismatch("127.0.0.9", false);

    Incoming(peer, kPeer);
    PeerBecomesReadySlave(peer);
    for (const char* partner : {"127.0.0.8", "127.0.0.9", "127.0.0.8"}) syncManager->SetKeyMismatch(partner, true);
    EXPECT_EQ(Property("SyncState"), "Synchronized");
    EXPECT_EQ(events("127.0.0.8"), 1);
    EXPECT_EQ(events("127.0.0.9"), 2);
    syncManager->SetKeyMismatch("127.0.0.9", false);
    syncManager->SetKeyMismatch("127.0.0.9", true);
    EXPECT_EQ(events("127.0.0.9"), 3);
    size_t logged = 0;
    const std::string text = LogText();
    for (size_t at = text.find("refused: its link key differs"); at != std::string::npos; at = text.find("refused: its link key differs", at + 1))
        ++logged;
    EXPECT_EQ(logged, 4u);
}

}  // namespace
