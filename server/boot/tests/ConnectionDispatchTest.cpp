#include "ListenerFixture.h"
#include "RawExchange.h"
#include "SocketError.h"
#include "TerminalSimulator.h"

#include <gtest/gtest.h>

namespace {

using namespace termsim;
using Strings = std::vector<std::string>;

class ConnectionDispatch : public ListenerFixture
{
protected:
    // Plays one script as a single terminal. With split set, the simulator writes in small pieces
    // 200 microseconds apart, so the server has to assemble codes and texts from several reads.
    SimTerminalResult RunOne(const SimScript& script, bool split, const std::string& mac = "")
    {
        SimOptions sim;
        sim.port = static_cast<uint16_t>(Port());
        sim.splitWrites = split;
        sim.splitGapUs = 200;
        const auto results = RunTerminals(sim, {{script, mac}});
        return results.at(0);
    }
    // The last step expects a close, so a result is ok only when the server itself ends the
    // connection.
    static SimScript Opening(int32_t code, const std::string& protocol)
    {
        SimScript script;
        AppendOpening(script, code, protocol);
        script.push_back(SimStep::Expect(SimStepKind::ExpectClose));
        return script;
    }
};

// No session callbacks are set here, so each connection ends at the point where its session would
// begin, and the log line tells which one was chosen.
TEST_F(ConnectionDispatch, TheOpeningCodeChoosesTheSession)
{
    AddTerminal(7, "Press 4", "00:1a:2b:00:00:07");
    struct Case
    {
        int32_t code;
        const char* protocol;
        std::vector<int32_t> codesReceived;  // raw codes the server asked with
        const char* logLine;
    };
    // The server asks with 50 for the MAC text and with 48 for the protocol text. A monitor is
    // asked for the MAC alone, a boot for both, a partner link for neither. Code 7 takes the same
    // path as 0.
    const std::vector<Case> cases = {
        {256, "", {}, "partner-server link refused: synchronisation not available. Peer 127.0.0."},
        {1, "", {50}, "monitor service not available yet"},
        {0, "raw", {50, 48}, "boot service not available yet"},
        {7, "v3.1", {50, 48}, "boot service not available yet"},
    };
    StartListener();
    for (const bool split : {false, true})
    {
        for (const Case& c : cases)
        {
            const SimTerminalResult result = RunOne(Opening(c.code, c.protocol), split, "00:1a:2b:00:00:07");
            const std::string name = std::to_string(c.code) + (split ? " split" : "");
            ASSERT_TRUE(result.ok) << name << ": " << result.error;
            // The result also holds the connect and the sending steps, so the codes are picked out
            // by step name. For code 0 this leaves 50 and 48.
            std::vector<int32_t> codes;
            for (const SimStepResult& step : result.steps)
                if (step.name == StepName(SimStepKind::ExpectRawCode)) codes.push_back(step.rawCode);
            EXPECT_EQ(codes, c.codesReceived) << name;
            // The last step is the expected close; bytes in it would mean that the server sent
            // something more before closing.
            EXPECT_TRUE(result.steps.back().received.empty()) << name;
            EXPECT_TRUE(Logged(c.logLine)) << name;
        }
    }
    // The DOWN row and the lost event come at the end of a connection, so the lists are read only
    // when none is left.
    ASSERT_TRUE(WaitFor([this] { return listener->CountConnections() == 0; }));
    // Each monitor connection went UP and DOWN under the terminal's name and said so.
    const std::string up = "LogTermMonitorEvents|MonitorConnection|UP|terminal|7|Press 4||Monitor Connection Established";
    const std::string down = "LogTermMonitorEvents|MonitorConnection|DOWN|terminal|7|Press 4||Monitor Connection Lost";
    // Two rounds with one monitor case each give up and down twice. The boots and the partner link
    // add no rows.
    EXPECT_EQ(services.History(), (Strings{up, down, up, down}));
    EXPECT_EQ(services.Events(), (Strings(2, "TerminalConnectionEvent: Terminal Press 4 monitor connection lost")));
    EXPECT_TRUE(services.serverNamed);
}

TEST_F(ConnectionDispatch, MacTextsAreKeptTo31CharactersAndLongerOnesRefused)
{
    // The callback writes seenMac on the connection's thread while the test reads it on its own.
    std::mutex mutex;
    std::string seenMac;
    sessions.monitor = [&](const ConnectionPeer& peer) {
        std::lock_guard lock(mutex);
        // The identity is read while the session runs, because the slot is given back once the
        // connection ends.
        seenMac = slots.GetIdentity(peer.slot).mac;
        return 0;
    };
    services.logMonitorEvents = false;
    StartListener();

    const std::string forty(40, 'm');
    SimScript script = {SimStep::RawCode(1), SimStep::Expect(SimStepKind::ExpectRawCode), SimStep::RawString(forty),
                        SimStep::Expect(SimStepKind::ExpectClose)};
    ASSERT_TRUE(RunOne(script, true).ok);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(seenMac, forty.substr(0, 31));
    }
    // Unknown: the name is the kept MAC; no history rows with the option off, the event all the same.
    ASSERT_TRUE(WaitFor([this] { return !services.Events().empty(); }));
    EXPECT_EQ(services.Events(), Strings{"TerminalConnectionEvent: Terminal " + forty.substr(0, 31) + " monitor connection lost"});
    EXPECT_TRUE(services.History().empty());

    // 99 characters pass, 100 end the connection before the protocol text is asked for.
    script = {SimStep::RawCode(0), SimStep::Expect(SimStepKind::ExpectRawCode), SimStep::RawString(std::string(99, 'x')),
              SimStep::Expect(SimStepKind::ExpectRawCode), SimStep::RawString("raw"),
              SimStep::Expect(SimStepKind::ExpectClose)};
    SimTerminalResult result = RunOne(script, false);
    ASSERT_TRUE(result.ok) << result.error;
    // Steps 1 to 3 are the opening code, the server's 50 and the text, so step 4 holds the next
    // question.
    EXPECT_EQ(result.steps[4].rawCode, 48);  // step 0 is the connect
    script = {SimStep::RawCode(0), SimStep::Expect(SimStepKind::ExpectRawCode), SimStep::RawString(std::string(100, 'x')),
              SimStep::Expect(SimStepKind::ExpectClose)};
    result = RunOne(script, false);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.steps.back().received.empty());
}

// Covers the three places where an opening can stall: before the first byte, in the middle of the
// code, and after the code while the MAC text is awaited.
TEST_F(ConnectionDispatch, ASilentPeerIsClosedAfterTheOpeningTimeOut)
{
    options.openingTimeoutMs = 300;
    StartListener();
    CUniqueFd silent = Connect();
    CUniqueFd stalled = Connect();
    const uint8_t half[2] = {0, 0};
    ASSERT_EQ(send(stalled.Get(), half, 2, 0), 2);
    CUniqueFd slowMac = Connect();
    SendRawCode(slowMac.Get(), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(ClosedByServer(silent.Get()));
    EXPECT_TRUE(ClosedByServer(stalled.Get()));
    // The question has to be read first, since ClosedByServer reads one byte and would take a byte
    // of the 50 for further data.
    EXPECT_EQ(ReceiveRawCode(slowMac.Get()), 50);
    EXPECT_TRUE(ClosedByServer(slowMac.Get()));
    // The time-out is 300 ms, so 3 seconds leave room for a slow machine. It is also below the
    // client's own 5 second receive time-out, which makes ClosedByServer return false.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    ASSERT_TRUE(WaitFor([this] { return listener->CountConnections() == 0; }));

    // A session that has begun is no longer bound by it.
    sessions.monitor = [](const ConnectionPeer& peer) {
        SendRawCode(peer.socket, ReceiveRawCode(peer.socket) + 1);
        return 0;
    };
    // The callback was replaced while no connection was open; the old listener is ended before a
    // new one starts with it.
    listener.reset();
    StartListener();
    CUniqueFd monitor = Connect();
    SendRawCode(monitor.Get(), 1);
    EXPECT_EQ(ReceiveRawCode(monitor.Get()), 50);
    SendRawString(monitor.Get(), "00:1a");
    // 900 ms is three times the opening time-out, yet the session waiting for its next code must
    // still answer 41 with 42.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    SendRawCode(monitor.Get(), 41);
    EXPECT_EQ(ReceiveRawCode(monitor.Get()), 42);
}

// A monitor session that answers each code with the next until its peer leaves.
int EchoSession(const ConnectionPeer& peer)
{
    // The loop has no return. It is left by the exception the socket helpers throw when the
    // connection ends, which the stop test catches as CSocketError.
    for (;;) SendRawCode(peer.socket, ReceiveRawCode(peer.socket) + 1);
}

// Takes the connection over and goes through the monitor opening: code 1, the question 50, then a
// MAC text no terminal is registered under. If another code comes back, the result is an empty
// handle and the connection is closed with the parameter.
CUniqueFd OpenMonitor(CUniqueFd connection)
{
    SendRawCode(connection.Get(), 1);
    if (ReceiveRawCode(connection.Get()) != 50) return {};
    SendRawString(connection.Get(), "00:1a");
    return connection;
}

TEST_F(ConnectionDispatch, ConnectionsAboveTheLimitAreClosedAtOnce)
{
    options.maxConnections = 5;
    sessions.monitor = EchoSession;
    StartListener();
    std::vector<CUniqueFd> served;
    for (int i = 0; i < 5; ++i) served.push_back(OpenMonitor(Connect()));
    ASSERT_TRUE(WaitFor([this] { return listener->CountConnections() == 5; }));
    CUniqueFd sixth = Connect();
    // The connect itself succeeds, as the kernel completes it before the listener decides. The
    // refusal shows only as a close.
    ASSERT_GE(sixth.Get(), 0);
    EXPECT_TRUE(ClosedByServer(sixth.Get()));
    // The refusal must not disturb the five served sessions. The fourth, for example, sends 30 and
    // gets 31.
    for (size_t i = 0; i < served.size(); ++i)
    {
        SendRawCode(served[i].Get(), int32_t(i * 10));
        EXPECT_EQ(ReceiveRawCode(served[i].Get()), int32_t(i * 10 + 1));
    }
    EXPECT_TRUE(Logged("Terminal connection refused: 5 connections already")) << LogText();
    // A freed place is taken again.
    served.pop_back();
    // Closing the client ends its EchoSession, but the place is free only when the count has
    // dropped. A connection made earlier could still be refused.
    ASSERT_TRUE(WaitFor([this] { return listener->CountConnections() == 4; }));
    CUniqueFd again = OpenMonitor(Connect());
    SendRawCode(again.Get(), 5);
    EXPECT_EQ(ReceiveRawCode(again.Get()), 6);
}

TEST_F(ConnectionDispatch, ShortConnectionsLeaveTheSlotTableAtItsInUseSize)
{
    services.logMonitorEvents = false;
    StartListener();
    SimOptions sim;
    sim.port = static_cast<uint16_t>(Port());
    constexpr int kBatch = 50;
    for (int round = 0; round < 20; ++round)
    {
        std::vector<SimTerminalSpec> terminals(kBatch);
        for (int i = 0; i < kBatch; ++i)
        {
            // The codes alternate between 0 and 1, so each batch mixes boot and monitor openings.
            AppendOpening(terminals[i].script, i % 2, "raw");
            terminals[i].script.push_back(SimStep::Expect(SimStepKind::ExpectClose));
        }
        for (const SimTerminalResult& result : RunTerminals(sim, terminals)) ASSERT_TRUE(result.ok) << result.error;
    }
    ASSERT_TRUE(WaitFor([this] { return listener->CountConnections() == 0; }));
    EXPECT_EQ(slots.CountBusy(), 0u);
    // 20 rounds of 50 make 1000 connections, yet the table may hold 51 slots at most: its size
    // follows the connections open together, not their total.
    EXPECT_LE(slots.GetSlotCount(), size_t(kBatch + 1));
    // One more connection reuses a slot and drops the other free ones.
    CUniqueFd last = OpenMonitor(Connect());
    // With no monitor callback set the server ends this session itself, so the slot becomes free
    // although the client is still open.
    ASSERT_TRUE(WaitFor([this] { return slots.CountBusy() == 0; }));
    EXPECT_LE(slots.GetSlotCount(), 1u);
}

TEST_F(ConnectionDispatch, PartnerLinksAreHandedToTheSynchronisationManagerWhichDecides)
{
    // The connection thread looks nothing up: a peer listed only by name (resolved by the
    // manager) must reach the manager's test.
    std::atomic<int> links{0};
    sessions.syncLink = [&](const ConnectionPeer& peer) {
        ++links;
        SendRawCode(peer.socket, 99);
    };
    StartListener();
    CUniqueFd unlisted = Connect();
    SendRawCode(unlisted.Get(), 256);
    EXPECT_EQ(ReceiveRawCode(unlisted.Get()), 99);
    // The callback counts before it sends 99, so once 99 has arrived the count can be read without
    // waiting.
    EXPECT_EQ(links, 1);
    EXPECT_TRUE(Logged("Starting Synchronization thread. Peer 127.0.0.1")) << LogText();
}

TEST_F(ConnectionDispatch, AnAuthorisedBootIsAnnouncedUnderTheTerminalsName)
{
    AddTerminal(7, "Press 4", "00:1a:2b:00:00:07");
    std::atomic<int> messageBoots{0};
    // The raw boot gives 0 and the message boot 1. One authorised event is expected for the two,
    // so a boot that returns 0 is not announced.
    sessions.rawBoot = [](const ConnectionPeer&) { return 0; };
    sessions.messageBoot = [&](const ConnectionPeer&, const std::string& protocol) {
        EXPECT_EQ(protocol, "v3");
        ++messageBoots;
        return 1;
    };
    StartListener();
    ASSERT_TRUE(RunOne(Opening(0, "v3"), false, "00:1a:2b:00:00:07").ok);
    ASSERT_TRUE(RunOne(Opening(0, "raw"), false, "00:1a:2b:00:00:07").ok);
    ASSERT_TRUE(WaitFor([this] { return listener->CountConnections() == 0; }));
    EXPECT_EQ(messageBoots, 1);
    EXPECT_EQ(services.Events(), Strings{"TerminalConnectionEvent: Terminal Press 4 successfully authorized to boot"});
}

TEST_F(ConnectionDispatch, TheListenerWaitsForTheServerToFinishStarting)
{
    services.starting = true;
    // StartListener is not used because it waits for a port, and there is none while the server is
    // still starting.
    listener = std::make_unique<AuthListenThread>(services, sessions, slots);
    listener->Start(options);
    // It has asked twice: it waits between its looks rather than going on.
    ASSERT_TRUE(WaitFor([this] { return services.startingLooks >= 2; }));
    EXPECT_EQ(listener->GetPort(), 0);
    EXPECT_FALSE(services.serverNamed);
    services.starting = false;
    ASSERT_TRUE(WaitFor([this] { return listener->GetPort() != 0; }));
    EXPECT_TRUE(services.serverNamed);
}

TEST_F(ConnectionDispatch, ATakenAddressIsLoggedOnceAndRetriedUntilFree)
{
    // Holds a port the kernel chose, so that the listener's own bind to it fails.
    CLoopbackListener blocker;
    options.port = blocker.Port();
    listener = std::make_unique<AuthListenThread>(services, sessions, slots);
    listener->Start(options);
    ASSERT_TRUE(WaitFor([] { return !EventLog().empty(); }));
    // Its retries meanwhile log nothing more.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(listener->GetPort(), 0);
    EXPECT_EQ(EventLog(), Strings{"Cannot bind to port " + std::to_string(options.port)});
    blocker.Close();
    // The same listener must take the port on a later try, without being started again.
    ASSERT_TRUE(WaitFor([this] { return listener->GetPort() == options.port; }));
    CUniqueFd client = OpenMonitor(Connect());
    EXPECT_GE(client.Get(), 0);
    EXPECT_EQ(EventLog().size(), 1u);
}

TEST_F(ConnectionDispatch, StopClosesThePortAndEndsBlockedSessions)
{
    std::atomic<int> ended{0};
    sessions.monitor = [&](const ConnectionPeer& peer) {
        // EchoSession ends only by an exception. The inner lambda turns it into -1, so that ended
        // is counted before the result goes back to the listener.
        const int result = [&] {
            try
            {
                return EchoSession(peer);
            }
            catch (const CSocketError&)
            {
                return -1;
            }
        }();
        ++ended;
        return result;
    };
    StartListener();
    // The port is kept now, because Connect without one asks the listener, which is about to stop.
    const int port = Port();
    CUniqueFd blocked = OpenMonitor(Connect());
    ASSERT_TRUE(WaitFor([this] { return listener->CountConnections() == 1; }));

    const auto start = std::chrono::steady_clock::now();
    ServerStopFlag() = true;
    // A failed connect shows that the port is closed. WaitFor may stretch its limit through
    // TestTime, so the real bound of 2.5 seconds is checked separately.
    ASSERT_TRUE(WaitFor([&] { return Connect(port).Get() < 0; }, std::chrono::seconds(3)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_TRUE(ClosedByServer(blocked.Get()));
    ASSERT_TRUE(WaitFor([&] { return ended == 1; }));
    // The flag is shared by the whole process. It is cleared only after the listener is gone, and
    // it must be cleared or later tests would start in a stopping server.
    listener.reset();
    ServerStopFlag() = false;
    // The MAC belongs to no terminal, so the row has the id -1 and the MAC as its name. The
    // session's result of -1 adds the time-out text.
    EXPECT_EQ(services.History().back(),
              "LogTermMonitorEvents|MonitorConnection|DOWN|terminal|-1|00:1a||Monitor Connection Lost. Connection timed out");
}

}  // namespace
