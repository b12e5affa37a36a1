/*
 * Drives a message queue over a loopback connection whose small send buffer and initially idle
 * peer leave large messages partly sent. Send tries or queues a message, and XmitQueue pushes on
 * what is held, returning 1 once nothing is left, 0 while the socket is full and -1 on a socket
 * error. The peer's end then reads complete frames, so the tests can compare order and content
 * with what was handed in.
 */
#include "BrevaneSyncSocket.h"
#include "SyncPayload.h"
#include "SyncTestSupport.h"
#include "TerminalMonitorMsg.h"
#include "TerminalMonitorMsgQueue.h"
#include "TickCount.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using syncpeer::PeerFrame;

// Must stay 16 characters long, the length given to SetSendKey, and both ends must be given the
// same key.
constexpr const char* kKey = "qzrbtamhewpydfsx";

std::atomic<uint32_t> g_ticks{1000};
uint32_t TestTicks()
{
    return g_ticks.load();
}

// A message whose payload is `size` bytes of a pattern that tells messages apart.
TerminalMonitorMsg Numbered(uint16_t code, int size, uint16_t flags = 0x0001)
{
    TerminalMonitorMsg message;
    std::string payload(static_cast<size_t>(size), '\0');
    // The code shifts the alphabet: code 5 starts at 'f', code 6 at 'g', so swapped or mixed
    // payloads do not compare equal.
    for (int i = 0; i < size; ++i) payload[static_cast<size_t>(i)] = static_cast<char>('a' + (i + code) % 26);
    CSyncPayloadWriter writer(message, code, flags);
    writer.Block(payload);
    EXPECT_TRUE(writer.Finish());
    return message;
}

class MsgQueue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A small send buffer and a peer that does not read yet: big messages go out in part.
        pair = MakeLoopbackPair(4096);
        socket.Attach(pair.client);
        ASSERT_EQ(socket.EventSelect(), 0);
        queue.SetSocket(&socket);
    }
    // Clears the source here rather than in the test that sets it, so a failed assertion there
    // cannot leave later tests on the fake clock.
    void TearDown() override { SetTickSource(nullptr); }

    // Drains the peer's side on a thread while the queue pushes out what it holds.
    std::vector<PeerFrame> DrainWhileFlushing(size_t frames)
    {
        auto reader = std::async(std::launch::async, [&] {
            std::vector<PeerFrame> got;
            while (got.size() < frames)
            {
                auto frame = pair.peer->Receive(5000);
                // A missing frame ends the read early; callers must therefore check the number of
                // frames before indexing them.
                if (!frame) break;
                got.push_back(std::move(*frame));
            }
            return got;
        });
        int result = 0;
        // A result of 0 means bytes are still held, so wait up to 50 ms for room and try again; 1
        // or -1 ends the loop.
        for (int i = 0; i < 100000 && (result = queue.XmitQueue()) == 0; ++i)
        {
            pollfd entry{socket.GetHandle(), POLLOUT, 0};
            poll(&entry, 1, 50);
        }
        EXPECT_EQ(result, 1);
        return reader.get();
    }

    LoopbackPair pair;
    BrevaneSyncSocket socket;
    // Holds a pointer to the socket, so it is declared after it and destroyed first.
    TerminalMonitorMsgQueue queue;
};

TEST_F(MsgQueue, AMessageTheSocketTakesWholeLeavesNothingBehind)
{
    TerminalMonitorMsg message = Numbered(1, 100);
    EXPECT_EQ(queue.Send(message), 1);
    EXPECT_FALSE(queue.HasPending());
    auto frame = pair.peer->Receive();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->code, 1);
    // Block adds 4 bytes to the 100 it is given.
    EXPECT_EQ(frame->length, 104u);
}

TEST_F(MsgQueue, AStalledReaderKeepsTheOrderAndTheRestIsSentLater)
{
    TerminalMonitorMsg first = Numbered(5, 2 << 20);
    TerminalMonitorMsg second = Numbered(6, 300);
    TerminalMonitorMsg third = Numbered(7, 1 << 20);
    EXPECT_EQ(queue.Send(first), 1);
    ASSERT_TRUE(queue.HasPending());
    EXPECT_GT(queue.GetBytesSent(), 0);
    EXPECT_LT(queue.GetBytesSent(), (2 << 20) + 12);
    // 1 means accepted, not sent: the first message is still stuck ahead of this one.
    EXPECT_EQ(queue.Send(second), 1);
    EXPECT_EQ(queue.Send(third), 1);
    EXPECT_EQ(queue.XmitQueue(), 0) << "the reader still does not read";

    const auto frames = DrainWhileFlushing(3);
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const TerminalMonitorMsg& sent = i == 0 ? first : i == 1 ? second : third;
        EXPECT_EQ(frames[i].code, sent.GetCode());
        EXPECT_EQ(frames[i].payload, syncpeer::Bytes(sent.GetPayload(), sent.GetPayload() + sent.GetLength()));
    }
    EXPECT_FALSE(queue.HasPending());
}

TEST_F(MsgQueue, MessagesHandedOverGoOutWholeInTheirTurnBesideCopiedOnes)
{
    // Handed over, a message is kept as it is, partly sent or waiting: none is copied.
    std::vector<TerminalMonitorMsg> expected = {Numbered(5, 3 << 20), Numbered(6, 300), Numbered(7, 1 << 20)};
    // The queue takes ownership of a copy, which leaves expected intact for the comparison below.
    EXPECT_EQ(queue.Send(std::make_unique<TerminalMonitorMsg>(expected[0])), 1);
    ASSERT_TRUE(queue.HasPending());
    TerminalMonitorMsg copied = expected[1];
    EXPECT_EQ(queue.Send(copied), 1);
    EXPECT_EQ(queue.Send(std::make_unique<TerminalMonitorMsg>(expected[2])), 1);

    const auto frames = DrainWhileFlushing(3);
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(frames[i].code, expected[i].GetCode());
        EXPECT_EQ(frames[i].payload, syncpeer::Bytes(expected[i].GetPayload(), expected[i].GetPayload() + expected[i].GetLength()));
    }
}

TEST_F(MsgQueue, AResumedEncipheredMessageIsDecipheredWhole)
{
    ASSERT_EQ(socket.SetSendKey(reinterpret_cast<const uint8_t*>(kKey), 16), 0);
    pair.peer->SetReceiveKey(kKey);
    // With Block's 4 bytes the payload is 1048583 long, 7 past a multiple of 8, so the wire size
    // checked below has to be padded.
    TerminalMonitorMsg big = Numbered(5, (1 << 20) + 3, 0x0001 | 0x8000);
    // Copied before Send, so the comparison does not depend on what enciphering does to the
    // message's own buffer.
    const syncpeer::Bytes plain(big.GetPayload(), big.GetPayload() + big.GetLength());
    TerminalMonitorMsg after = Numbered(6, 13, 0x0001 | 0x8000);
    const syncpeer::Bytes afterPlain(after.GetPayload(), after.GetPayload() + after.GetLength());
    EXPECT_EQ(queue.Send(big), 1);
    ASSERT_TRUE(queue.HasPending());
    EXPECT_EQ(queue.Send(after), 1);

    const auto frames = DrainWhileFlushing(2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].length, plain.size()) << "the header keeps the plain length";
    EXPECT_EQ(frames[0].wireBytes % 8, 0u);
    EXPECT_EQ(frames[0].payload, plain);
    EXPECT_EQ(frames[1].payload, afterPlain);
}

TEST_F(MsgQueue, FlushingAnEmptyQueueTouchesNeitherSocketNorClock)
{
    SetTickSource(TestTicks);
    g_ticks = 5000;
    // Built after the clock is replaced, unlike the fixture's queue, so any time it takes comes
    // from the test ticks.
    TerminalMonitorMsgQueue idle;
    idle.SetSocket(&socket);
    const uint32_t before = idle.GetLastSendTime().GetTicks();
    g_ticks = 9000;
    EXPECT_EQ(idle.XmitQueue(), 1);
    EXPECT_EQ(idle.GetLastSendTime().GetTicks(), before);
    TerminalMonitorMsg small = Numbered(1, 4);
    EXPECT_EQ(idle.Send(small), 1);
    // A real send does record the time, which proves that the unchanged value above was not due to
    // a dead clock.
    EXPECT_EQ(idle.GetLastSendTime().GetTicks(), 9000u);
}

TEST_F(MsgQueue, ASocketErrorWhileFlushingRefusesTheNewMessage)
{
    TerminalMonitorMsg first = Numbered(5, 2 << 20);
    ASSERT_EQ(queue.Send(first), 1);
    ASSERT_TRUE(queue.HasPending());
    // The peer goes away with unread data: the connection is reset.
    linger hard{1, 0};
    // Lingering for zero seconds makes the close send a reset instead of an orderly end.
    setsockopt(pair.peer->Handle(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    pair.peer->Close();
    int result = 0;
    // The reset may take a moment to arrive, and until then XmitQueue can still return 0.
    ASSERT_TRUE(WaitUntil([&] { return (result = queue.XmitQueue()) != 0; }));
    ASSERT_EQ(result, -1);
    EXPECT_TRUE(queue.HasPending()) << "the partial message stays as it was";
    TerminalMonitorMsg second = Numbered(6, 10);
    // Held bytes go first, so their failure is returned before the new message is touched.
    EXPECT_EQ(queue.Send(second), -1);
    EXPECT_EQ(second.GetPartialCount(), 0) << "the new message was not tried";
    queue.Reset();
    EXPECT_FALSE(queue.HasPending());
    // The connection is still broken, but an empty queue reports 1 without using it.
    EXPECT_EQ(queue.XmitQueue(), 1);
}

}  // namespace
