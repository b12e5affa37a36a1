/*
 * Runs raw code and string exchanges, the socket class and the log-and-throw call against real
 * endpoints. In most tests a loopback listener gives a connected pair: the test handles plain
 * bytes at the client end while the code under test works on the server end. The split-write test
 * replaces the client with a scripted simulator on another thread, so the server's calls must
 * follow the order of the script. The last test needs no connection and captures the event log
 * through a replaced writer.
 */
#include "BrevaneSocket.h"
#include "EventLog.h"
#include "LogAndThrow.h"
#include "Loopback.h"
#include "RawExchange.h"
#include "SocketError.h"
#include "TerminalSimulator.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <future>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace termsim;

TEST(RawExchange, CodesAreLittleEndianAndStringLengthsBigEndian)
{
    CLoopbackListener listener;
    auto [client, server] = listener.Pair();
    SendRawCode(server.Get(), 50);
    SendRawString(server.Get(), "ab");
    SendRawConfigString(server.Get(), "");
    // The 18 bytes are code 50 as 32 00 00 00, then length 2 as 00 00 00 02 with its text, then
    // code 36 and a zero length for the empty config string.
    EXPECT_EQ(ReadBytes(client.Get(), 18), (Bytes{0x32, 0, 0, 0, 0, 0, 0, 2, 'a', 'b', 36, 0, 0, 0, 0, 0, 0, 0}));

    // 00 01 00 00 is 256 with the low byte first; 00 00 00 03 is 3 with the high byte first. The
    // trimmed read drops the newline, and a zero length gives an empty string.
    WriteBytes(client.Get(), {0, 1, 0, 0, 0, 0, 0, 3, 'x', 'y', '\n', 0, 0, 0, 0});
    EXPECT_EQ(ReceiveRawCode(server.Get()), 256);
    EXPECT_EQ(ReceiveRawStringTrimmed(server.Get(), 99), "xy");
    EXPECT_EQ(ReceiveRawStringTrimmed(server.Get(), 99), "");
}

TEST(RawExchange, StringLimitsAreEnforcedBeforeTheTextIsRead)
{
    struct Case
    {
        const char* name;
        Bytes length;
        size_t textBytes;
        bool accepted;
    };
    // 0x80000001 and 0xffffffff are negative as signed 32-bit numbers, so a signed comparison with
    // the limit of 99 would let them through. The last case sends no text, so the refusal has to
    // come from the length alone.
    const std::vector<Case> cases = {
        {"at the limit", {0, 0, 0, 99}, 99, true},
        {"one above", {0, 0, 0, 100}, 100, false},
        {"top bit set", {0x80, 0, 0, 1}, 1, false},
        {"all bits set", {0xff, 0xff, 0xff, 0xff}, 0, false},
    };
    CLoopbackListener listener;
    for (const auto& c : cases)
    {
        // A refused string leaves its text unread in the stream, so each case gets its own
        // connection.
        auto [client, server] = listener.Pair();
        Bytes wire = c.length;
        wire.resize(wire.size() + c.textBytes, 'm');
        WriteBytes(client.Get(), wire);
        if (c.accepted)
            EXPECT_EQ(ReceiveRawString(server.Get(), 99), std::string(c.textBytes, 'm')) << c.name;
        else
            EXPECT_THROW(ReceiveRawString(server.Get(), 99), CSocketError) << c.name;
    }
}

TEST(RawExchange, APeerThatClosesOrStallsMidItemEndsTheExchange)
{
    CLoopbackListener listener;
    {
        auto [client, server] = listener.Pair();
        // Two of a code's four bytes arrive before the close. Error 0 tells this close apart from
        // a failure that carries an errno value.
        WriteBytes(client.Get(), {1, 0});
        client.Reset();
        try
        {
            ReceiveRawCode(server.Get());
            ADD_FAILURE() << "a half code was taken";
        }
        catch (const CSocketError& error)
        {
            EXPECT_EQ(error.GetError(), 0) << "a closed peer throws 0";
        }
    }
    {
        auto [client, server] = listener.Pair();
        // The client stays open after sending 1 of 9 promised bytes, so the 200 ms receive timeout
        // is what ends the read.
        const timeval timeout{0, 200 * 1000};
        setsockopt(server.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        WriteBytes(client.Get(), {0, 0, 0, 9, 'a'});
        try
        {
            ReceiveRawString(server.Get(), 99);
            ADD_FAILURE() << "a stalled string was taken";
        }
        catch (const CSocketError& error)
        {
            EXPECT_EQ(error.GetError(), ETIMEDOUT);
        }
    }
}

TEST(RawExchange, EveryItemSurvivesOneBytePerWrite)
{
    CLoopbackListener listener;
    SimOptions options;
    options.port = listener.Port();
    options.splitWrites = true;
    options.splitGapUs = 300;
    SimTerminalSpec spec;
    AppendOpening(spec.script, 0, "v1.2 protocol");
    spec.script.push_back(SimStep::Expect(SimStepKind::ExpectRawCode));
    spec.script.push_back(SimStep::RawCode(-2));
    // Both ends wait for each other, so the simulator needs its own thread. It uses options and
    // spec by reference; if an assertion returns early, the future's destructor waits for the
    // thread while both still exist.
    auto simulator = std::async(std::launch::async, [&] { return RunTerminals(options, {spec}); });

    CUniqueFd server(listener.Accept());
    ASSERT_GE(server.Get(), 0);
    EXPECT_EQ(ReceiveRawCode(server.Get()), 0);
    SendRawCode(server.Get(), 50);
    // The test doesn't choose this text; it is compared below with the address the simulator
    // reports.
    const std::string mac = ReceiveRawString(server.Get(), 99);
    SendRawCode(server.Get(), 48);
    EXPECT_EQ(ReceiveRawString(server.Get(), 99), "v1.2 protocol");
    SendRawCode(server.Get(), 10);
    EXPECT_EQ(ReceiveRawCode(server.Get()), -2);

    const auto results = simulator.get();
    ASSERT_TRUE(results[0].ok) << results[0].error;
    EXPECT_EQ(mac, results[0].mac);
    EXPECT_EQ(results[0].source, "127.0.0.2");
    // Step 2 is the opening's wait for code 50; step 6 is the ExpectRawCode step pushed after the
    // opening, which got 10.
    EXPECT_EQ(results[0].steps[2].rawCode, 50);
    EXPECT_EQ(results[0].steps[6].rawCode, 10);
}

TEST(BrevaneSocket, ReceiveAllReportsClosedPeersAndEmptySockets)
{
    CLoopbackListener listener;
    auto [client, server] = listener.Pair();
    BrevaneSocket socket(server.Release());
    ASSERT_EQ(socket.EventSelect(), 0);
    uint8_t buffer[8];
    EXPECT_EQ(socket.ReceiveAll(buffer, 8, 0, 0), -1);
    EXPECT_EQ(socket.GetLastError(), EAGAIN) << "no wait flag: nothing there at once";

    socket.SetReceiveTimeout(100, true);
    EXPECT_EQ(socket.ReceiveAll(buffer, 8, 0, 100), -1);
    EXPECT_EQ(socket.GetLastError(), ETIMEDOUT);

    WriteBytes(client.Get(), {1, 2, 3, 4});
    client.Reset();
    // The client has nothing unread, so its close is an orderly one, yet ReceiveAll reports
    // ECONNRESET after 4 of 8 bytes. The raw functions above report a close as 0 instead.
    EXPECT_EQ(socket.ReceiveAll(buffer, 8, 0, 100), -1) << "half the data, then a close, is not a partial count";
    EXPECT_EQ(socket.GetLastError(), ECONNRESET);
}

TEST(BrevaneSocket, DetachGivesTheHandleAwayOpen)
{
    CLoopbackListener listener;
    auto [client, server] = listener.Pair();
    const int handle = server.Release();
    {
        // The inner scope makes the destructor run after Detach, so the fcntl check below shows
        // that it left the handle open.
        BrevaneSocket socket(handle);
        EXPECT_EQ(socket.Detach(), handle);
        EXPECT_EQ(socket.GetHandle(), -1);
    }
    EXPECT_GE(fcntl(handle, F_GETFD), 0) << "the detached handle is still open";
    BrevaneSocket adopted;
    adopted.Attach(handle);
    EXPECT_EQ(adopted.SendAll("x", 1), 1);
    EXPECT_EQ(adopted.SendAll(nullptr, 1), 0);
    EXPECT_EQ(ReadBytes(client.Get(), 1), Bytes{'x'});
}

TEST(LogAndThrow, WritesTheEventLogThenThrows)
{
    std::string logged;
    int loggedType = 0;
    SetEventLogWriter([&](int type, const std::string& text) {
        loggedType = type;
        logged = text;
    });
    try
    {
        LogAndThrow("Cannot bind to port 2031");
        ADD_FAILURE();
    }
    catch (const CSocketError& error)
    {
        EXPECT_EQ(error.GetError(), 1);
    }
    // The writer refers to locals of this test, so it must be removed before they go out of scope.
    SetEventLogWriter(nullptr);
    EXPECT_EQ(logged, "Cannot bind to port 2031");
    EXPECT_EQ(loggedType, 1);
}

}  // namespace
