#include "LinkFixture.h"
#include "TickCount.h"
#include "testing/TestTime.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

using syncpeer::CPeerPayload;

constexpr uint16_t kRequest = 0x0001;
constexpr uint16_t kResponse = 0x0002;
constexpr uint16_t kAccepted = 0x0004;
constexpr uint16_t kRejected = 0x0008;

// A port on the address where nothing listens: connections are refused at once.
uint16_t RefusingPort(const char* address)
{
    syncpeer::CPeerListener listener(address);
    return listener.Port();
}

std::atomic<uint32_t> g_ticks{0};
uint32_t FakeTicks()
{
    return g_ticks.load();
}

class LinkElection : public LinkFixture
{
protected:
    // A new incoming session of a server that is master and follows no one.
    void NewSession()
    {
        manager.master = true;
        manager.masterLink = false;
        manager.calls.clear();
        linkResult = kRunning;
        peer.Close();
        StartIncoming();
    }
    // The manager was asked for this role.
    bool RoleAsked(const std::string& role)
    {
        return WaitUntil([&] {
            const auto calls = manager.Calls();
            return std::find(calls.begin(), calls.end(), role) != calls.end();
        });
    }
    void StopSession()
    {
        link->Stop(0);
        linkThread.join();
    }
};

double DaysSinceEpoch()
{
    return std::chrono::duration<double, std::ratio<86400>>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST_F(LinkElection, TheLongerUpTimeBecomesMaster)
{
    struct Case
    {
        double peerDays;
        bool peerAccepts;
        const char* outcome;
    };
    const Case cases[] = {
        {20.0, false, "peer master"},  // the peer ran longer: this server gives way
        {1.0, true, "local master"},
        {std::nan(""), true, "local master"},  // a claim without a valid up-time is refused
        {std::numeric_limits<double>::infinity(), true, "local master"},
        {4000000.0, true, "local master"},
        // Claims no server could make by this server's clock: longer than since its epoch, or negative.
        {3615896.0, true, "local master"},
        {DaysSinceEpoch() + 1.0, true, "local master"},
        {-1.0, true, "local master"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.peerDays);
        NewSession();
        peer.acceptClaims = c.peerAccepts;
        ASSERT_TRUE(peer.Send(3, kRequest, syncpeer::UpTime(c.peerDays)));
        const auto answer = peer.ReceiveCode(3, WaitBoundMs(7000), kResponse);
        ASSERT_TRUE(answer);
        const bool peerWins = std::string(c.outcome) == "peer master";
        EXPECT_EQ(answer->flags, kResponse | (peerWins ? kAccepted : kRejected));
        // The version exchange follows either way.
        ASSERT_TRUE(peer.Send(2, kRequest, syncpeer::Bytes{}));
        ASSERT_TRUE(peer.ReceiveCode(2, WaitBoundMs(7000), kResponse));
        ASSERT_TRUE(RoleAsked(c.outcome));
        if (peerWins)
        {
            // The slave's copy starts with the master's schema version.
            const auto asked = peer.ReceiveCode(5, WaitBoundMs(7000));
            ASSERT_TRUE(asked);
            EXPECT_EQ(asked->flags, kRequest | 0x0020);
        }
        StopSession();
        EXPECT_EQ(linkResult, 0) << "an incoming link is never retried";
    }
}

// With EncryptSync on the link challenges the peer before it claims: only a peer that enciphers
// the challenge with the same key takes part. A wrong proof, or the peer refusing the link's own,
// is a key mismatch: the peer is told, the manager shows it, and nothing else is sent.
TEST_F(LinkElection, TheKeyProvesThePeerBeforeTheElection)
{
    struct Case
    {
        const char* name;
        const char* answerKey;  // null: no answer
        bool refuseOurs;
        bool claims;
        bool mismatch;
        // This server follows another master: it takes no part, but refuses another key all the same.
        bool slave = false;
    };
    const Case cases[] = {
        {"same key", "qzrbtamhewpydfsx", false, true, false},
        {"other key", "qzrbtamhewpydfsy", false, false, true},
        {"no answer", nullptr, false, false, false},
        {"the peer refuses ours", nullptr, true, false, true},
        {"same key, to a slave", "qzrbtamhewpydfsx", false, false, false, true},
        {"other key, to a slave", "qzrbtamhewpydfsy", false, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        manager.master = !c.slave;
        manager.calls.clear();
        linkResult = kRunning;
        peer.Close();
        StartIncoming();
        // The peer's own claim comes first; it waits until the key is proved.
        ASSERT_TRUE(peer.Send(3, kRequest, syncpeer::UpTime(1.0)));
        std::vector<std::string> sent;
        for (auto frame = peer.Receive(WaitBoundMs(7000)); frame; frame = peer.Receive(WaitBoundMs(7000)))
        {
            sent.push_back(std::to_string(frame->code) + "/" + std::to_string(frame->flags));
            if (frame->code == 22 && frame->flags == kRequest)
            {
                syncpeer::CPeerReader reader(frame->payload);
                EXPECT_EQ(reader.U32(), 1u);
                EXPECT_EQ(reader.U32(), 128u);
                const uint64_t challenge = reader.U64();
                ASSERT_TRUE(reader.ok);
                if (c.answerKey)
                {
                    ASSERT_TRUE(peer.Send(22, kResponse, CPeerPayload().U64(syncpeer::KeyProof(c.answerKey, challenge))));
                }
                if (c.refuseOurs)
                {
                    ASSERT_TRUE(peer.Send(22, kResponse | kRejected, CPeerPayload()));
                }
            }
            if (frame->code == 3) break;
        }
        const bool claimed = !sent.empty() && sent.back() == "3/" + std::to_string(kRequest);
        EXPECT_EQ(claimed, c.claims) << ::testing::PrintToString(sent);
        // Told only when the link found the mismatch itself.
        const bool told = std::find(sent.begin(), sent.end(), "22/" + std::to_string(kResponse | kRejected)) != sent.end();
        EXPECT_EQ(told, c.mismatch && !c.refuseOurs) << ::testing::PrintToString(sent);
        if (!c.claims)
        {
            EXPECT_TRUE(LinkEnded());
        }
        link->Stop(0);
        linkThread.join();
        const auto calls = manager.Calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "key mismatch 127.0.0.3"), c.mismatch ? 1 : 0);
        // The manager logs a mismatch once per partner; the session's end adds nothing at each attempt.
        EXPECT_EQ(LogText().find("key mismatch"), std::string::npos);
        for (const std::string& call : calls) EXPECT_EQ(call.find("master"), std::string::npos) << call;
    }
    // With EncryptSync off nothing is asked: the claim goes first.
    Exec("Update SystemConfig set Value='NO' where Property='EncryptSync'");
    manager.master = true;
    manager.calls.clear();
    peer.Close();
    StartIncoming();
    const auto first = peer.Receive(WaitBoundMs(7000));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->code, 3);
}

TEST_F(LinkElection, EqualUpTimesElectNobody)
{
    StartIncoming();
    peer.acceptClaims = false;
    ASSERT_TRUE(peer.Send(3, kRequest, syncpeer::UpTime(10.0)));
    const auto answer = peer.ReceiveCode(3, WaitBoundMs(7000), kResponse);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->flags, kResponse | kRejected);
    EXPECT_TRUE(peer.WaitClosed(WaitBoundMs(10000))) << "no answer within 5 s: the election fails";
    EXPECT_TRUE(LinkEnded());
    EXPECT_TRUE(Logged("Master not elected local 127.0.0.2, peer 127.0.0.3"));
}

TEST_F(LinkElection, OnlyAListedPeerWhileAutoSyncIsOnTakesPart)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        const char* logged;
    };
    const Case cases[] = {
        {"unlisted", [this] { Exec("Update CorvisklineServers set IPAddress='127.0.0.9'"); }, "not in Brevane list"},
        {"empty table", [this] { Exec("Delete from CorvisklineServers"); }, "not in Brevane list"},
        {"AutoSync off", [this] { core.autoSync = false; }, "AutoSync is off"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Exec("Delete from CorvisklineServers");
        Exec(std::string("Insert into CorvisklineServers (Name, IPAddress) values ('partner', '") + kPeer + "')");
        core.autoSync = true;
        manager.master = true;
        // Each case's reason is logged: not a partner declining again.
        manager.NoteDeclined(kPeer, false);
        c.arrange();
        linkResult = kRunning;
        peer.Close();
        StartIncoming();
        EXPECT_FALSE(peer.Receive(3000)) << "nothing is sent to the peer";
        EXPECT_TRUE(LinkEnded());
        EXPECT_TRUE(Logged(c.logged)) << LogText();
        for (const std::string& call : manager.Calls()) EXPECT_EQ(call.find("master"), std::string::npos) << call;
        linkThread.join();
    }
}

TEST_F(LinkElection, ADuplicateLinkIsToldAndDroppedWithoutRetry)
{
    manager.duplicate = true;
    StartIncoming();
    ASSERT_TRUE(peer.Send(4, kRequest, syncpeer::UpTime(1.0)));
    const auto notice = peer.ReceiveCode(14, WaitBoundMs(7000));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->payload, CPeerPayload().U32(0).Get());
    EXPECT_TRUE(peer.WaitClosed(WaitBoundMs(5000)));
    EXPECT_TRUE(LinkEnded());
    EXPECT_EQ(linkResult, 0);
}

// Two sessions of a server may elect at once: only the one that gets the role it elected goes on.
// A session whose role the manager refuses (another session already follows a master), or
// another session takes away before this one counts as connected, ends without asking the peer
// for a copy or serving it as master.
TEST_F(LinkElection, ASessionWithoutTheRoleItElectedEndsWithoutACopy)
{
    struct Case
    {
        double peerDays;
        bool refused;
        const char* role;
    };
    const Case cases[] = {
        {20.0, true, "peer master"},
        {1.0, true, "local master"},
        {20.0, false, "peer master"},
        {1.0, false, "local master"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.role) + (c.refused ? ", refused" : ", taken away"));
        manager.roleGiven = !c.refused;
        NewSession();
        const bool peerWins = std::string(c.role) == "peer master";
        peer.acceptClaims = !peerWins;
        ASSERT_TRUE(peer.Send(3, kRequest, syncpeer::UpTime(c.peerDays)));
        ASSERT_TRUE(peer.ReceiveCode(3, WaitBoundMs(7000), kResponse));
        ASSERT_TRUE(RoleAsked(c.role));
        if (!c.refused)
        {
            (peerWins ? manager.masterLink : manager.master) = false;
            // The version exchange, the link's request answered on the way.
            ASSERT_TRUE(peer.Send(2, kRequest, syncpeer::Bytes{}));
            ASSERT_TRUE(peer.ReceiveCode(2, WaitBoundMs(7000), kResponse));
        }
        EXPECT_EQ(peer.CountUntilClosed(5), 0u) << "no copy is asked for";
        EXPECT_TRUE(LinkEnded());
        EXPECT_EQ(linkResult, 0);
        StopSession();
    }
    EXPECT_TRUE(Logged("Election Failed. Already have master"));
    EXPECT_TRUE(Logged("is no longer this server's"));
}

class LinkSession : public LinkFixture
{
protected:
    void TearDown() override
    {
        SetTickSource(nullptr);
        LinkFixture::TearDown();
    }

    // An outgoing link to 127.0.0.3 on the port given, from 127.0.0.2.
    void StartOutgoing(uint16_t port, const char* peerAddress = kPeer)
    {
        settings.reset();
        settings = std::make_unique<CTempSettings>("SyncPeerPort=" + std::to_string(port) + "\nTerminalBindAddress=" + kServer);
        link = std::make_unique<CSynchronizeBrevane>(Environment());
        link->AttachConnection(-1, peerAddress, "");
        link->Start(true);
        linkThread = std::thread([this] {
            linkResult = link->WaitForExit(INFINITE);
        });
    }

    std::unique_ptr<CTempSettings> settings;
};

TEST_F(LinkSession, ALinkToThisServerItselfIsDroppedWithoutRetry)
{
    syncpeer::CPeerListener listener(kServer);
    StartOutgoing(listener.Port(), kServer);
    const int accepted = listener.Accept();
    ASSERT_GE(accepted, 0);
    EXPECT_TRUE(LinkEnded());
    EXPECT_EQ(linkResult, 0);
    EXPECT_FALSE(link->GetRestart());
    EXPECT_TRUE(Logged("Drop sync thread to ourselves localaddr == peer == 127.0.0.2"));
    close(accepted);
}

TEST_F(LinkSession, AnUnreachablePeerIsRetriedInRoundsOfShortThenLongPauses)
{
    std::vector<int> pauses;
    sleep = [&](int ms) {
        pauses.push_back(ms);
        return pauses.size() < 63;
    };
    StartOutgoing(RefusingPort(kPeer));
    ASSERT_TRUE(LinkEnded(std::chrono::seconds(30)));
    ASSERT_EQ(pauses.size(), 63u);
    std::vector<int> expected(10, 10000);
    expected.insert(expected.end(), 41, 60000);
    expected.insert(expected.end(), 10, 10000);
    expected.insert(expected.end(), 2, 60000);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(pauses[i], expected[i]) << "pause " << i + 1;
}

// A partner that takes no part is asked again after the connection's pauses, not at once, and the
// log says so once, not at every attempt: whether this server follows another master, or the
// partner (its synchronisation off, or this server not in its list) closes each session before a
// word.
TEST_F(LinkSession, ASessionEndedWithoutAnElectionIsRetriedAfterTheLongerPausesAndLoggedOnce)
{
    Exec("Update SystemConfig set Value='NO' where Property='EncryptSync'");
    const struct
    {
        const char* name;
        bool master;
        std::vector<const char*> lines;
    } cases[] = {
        {"this server follows another master", false,
         {"Master not elected", "Already have master", "takes no part", "Attempting sync connection"}},
        {"the partner closes the session before a word", true,
         {"Caught exception", "takes no part", "Attempting sync connection", "Sync thread disconnected"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        manager.master = c.master;
        manager.NoteDeclined(kPeer, false);
        std::vector<size_t> before;
        for (const char* line : c.lines) before.push_back(CountLogged(line));
        syncpeer::CPeerListener listener(kPeer);
        std::vector<int> pauses;
        sleep = [&](int ms) {
            pauses.push_back(ms);
            return pauses.size() < 3;
        };
        linkResult = kRunning;
        StartOutgoing(listener.Port());
        for (int session = 0; session < 3; ++session)
        {
            const int accepted = listener.Accept();
            ASSERT_GE(accepted, 0);
            close(accepted);
        }
        ASSERT_TRUE(LinkEnded());
        linkThread.join();
        EXPECT_EQ(pauses, (std::vector<int>{10000, 10000, 10000}));
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(CountLogged(c.lines[i]) - before[i], 1u) << c.lines[i] << "\n" << LogText();
    }
}

// A partner that takes no part comes again as a new incoming link at each of its attempts: those
// are logged once too, until a session with it elects.
TEST_F(LinkSession, IncomingSessionsEndedWithoutAnElectionAreLoggedOnce)
{
    core.autoSync = false;
    for (int session = 0; session < 3; ++session)
    {
        linkResult = kRunning;
        peer.Close();
        ASSERT_NO_FATAL_FAILURE(StartIncoming());
        ASSERT_TRUE(LinkEnded());
        linkThread.join();
    }
    const std::string text = LogText();
    for (const char* line : {"AutoSync is off", "Master not elected", "takes no part", "Sync thread disconnected"})
    {
        size_t count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
        EXPECT_EQ(count, 1u) << line << "\n" << text;
    }
}

// Both ends of a lost session retry; pauses of one fixed length kept two partners' new sessions
// meeting in step, each round ending both.
TEST_F(LinkSession, ALostSessionIsRetriedAfterPausesThatDifferAroundTwoSeconds)
{
    syncpeer::CPeerListener listener(kPeer);
    std::vector<int> pauses;
    sleep = [&](int ms) {
        pauses.push_back(ms);
        return pauses.size() < 5;
    };
    StartOutgoing(listener.Port());
    // Each session is ended by the peer as soon as it has said a word (one that says none takes
    // no part).
    for (int session = 0; session < 5; ++session)
    {
        const int accepted = listener.Accept();
        ASSERT_GE(accepted, 0);
        syncpeer::CSyncPeer spoken(accepted);
        EXPECT_TRUE(spoken.Send(1, 0x0001, syncpeer::Bytes{}));
        // Its end of the session: what the link sent is read, so the link reads the word first.
        shutdown(accepted, SHUT_WR);
        char sink[4096];
        while (recv(accepted, sink, sizeof sink, 0) > 0) {
        }
    }
    ASSERT_TRUE(LinkEnded());
    ASSERT_EQ(pauses.size(), 5u);
    for (const int pause : pauses)
    {
        EXPECT_GE(pause, 1000);
        EXPECT_LE(pause, 3000);
    }
    EXPECT_NE(std::count(pauses.begin(), pauses.end(), pauses.front()), 5) << "every pause " << pauses.front() << " ms";
}

TEST_F(LinkSession, AStopEndsAPauseOrAHangingConnectWithinTwoSeconds)
{
    // A peer whose backlog is full never completes a connection.
    const int full = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, kPeer, &address.sin_addr);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(full, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(listen(full, 0), 0);
    getsockname(full, reinterpret_cast<sockaddr*>(&address), &size);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i)
    {
        fillers.push_back(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    StartOutgoing(ntohs(address.sin_port));
    ASSERT_TRUE(WaitUntil([this] { return Logged("Attempting sync connection to 127.0.0.3"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto before = std::chrono::steady_clock::now();
    link->Stop(0);
    // Short of the 20 s the link gives a connect: the stop ended it, not the link's own limit.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
    linkThread.join();
    for (int fd : fillers) close(fd);
    close(full);

    // Refused at once: the link sleeps 10 s, and a stop ends the sleep.
    linkResult = kRunning;
    StartOutgoing(RefusingPort(kPeer));
    ASSERT_TRUE(WaitUntil([this] { return Logged("Sync Connect failed"); }));
    const auto sleeping = std::chrono::steady_clock::now();
    link->Stop(0);
    EXPECT_LT(std::chrono::steady_clock::now() - sleeping, std::chrono::seconds(10));
    linkThread.join();
    EXPECT_EQ(linkResult, 0);
}

TEST_F(LinkSession, AnIdleLinkSendsKeepAlivesAndASilentPeerEndsIt)
{
    g_ticks = 1000;
    SetTickSource(FakeTicks);
    StartIncoming();
    ElectLinkAsMaster();
    // The encryption offer is the link's last send before its loop: the idle time counts from it.
    ASSERT_TRUE(WaitUntil([this] { return link->IsEncryptedSending(); }));
    g_ticks += 5001;
    const auto keepAlive = peer.ReceiveCode(1, WaitBoundMs(5000));
    ASSERT_TRUE(keepAlive);
    EXPECT_EQ(keepAlive->flags, kRequest);
    EXPECT_FALSE(LinkEnded(std::chrono::milliseconds(100)));
    g_ticks += 120001;
    EXPECT_TRUE(peer.WaitClosed(WaitBoundMs(5000)));
    EXPECT_TRUE(LinkEnded());
    EXPECT_TRUE(Logged("no message for 120 s, peer 127.0.0.3"));
}

// A partner connecting just as synchronisation is switched off: the stop takes the link before
// its connection thread runs it, when Stop finds no thread to stop. The session never runs.
TEST_F(LinkSession, AnIncomingLinkRetiredBeforeItRunsRunsNoSession)
{
    ASSERT_NO_FATAL_FAILURE(AcceptIncoming());
    link->Retire();
    link->Stop(0);
    EXPECT_EQ(link->RunInCallingThread(), 0);
    EXPECT_FALSE(peer.Receive(500)) << "nothing was sent";
    EXPECT_FALSE(link->IsRunning());
    // The descriptor stays its connection thread's: the link, gone later, must not close it (by
    // then its number may belong to another connection).
    link.reset();
    EXPECT_NE(fcntl(incomingFd, F_GETFD), -1) << "the retired link closed it";
    EXPECT_EQ(close(incomingFd), 0);
}

TEST_F(LinkSession, AnIncomingDescriptorIsLeftForItsConnectionThreadToClose)
{
    StartIncoming();
    peer.Close();
    EXPECT_TRUE(LinkEnded());
    linkThread.join();
    EXPECT_NE(fcntl(incomingFd, F_GETFD), -1) << "the link did not close it";
    EXPECT_EQ(close(incomingFd), 0);
}

}  // namespace

namespace {

// Between two sessions an outgoing link pauses; requests it takes in any state find no socket
// then. They are refused, and the link goes on to its next attempt.
TEST_F(LinkSession, RequestsBetweenSessionsAreRefusedAndTheLinkGoesOn)
{
    std::optional<syncpeer::CPeerListener> listener(kPeer);
    StartOutgoing(listener->Port());
    const int first = listener->Accept();
    ASSERT_GE(first, 0);
    // The session ends; the next attempts are refused.
    listener.reset();
    close(first);
    int refused = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i)
    {
        SyncRequestRecord record;
        record.serverName = "ts1";
        record.collectTable = "Sessions";
        if (link->Submit(i % 2 ? WM_USER_SYNC_COLLECT : WM_USER_SYNC_REFRESH, record, false) == -1) ++refused;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(Logged("SyncFunction() returned -1"));
    EXPECT_FALSE(LinkEnded(std::chrono::milliseconds(100))) << "the link waits for its next attempt";
}

}  // namespace
