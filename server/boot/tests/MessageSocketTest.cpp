/*
 * Checks how messages are framed and enciphered, over real loopback connections. A frame is an
 * 8-byte header with code, flags and big-endian length, followed by the payload. A keyed
 * TerminalMonitorSocket wraps the whole frame in an enciphered envelope of code 0x34, while
 * BrevaneSyncSocket enciphers only the payload of flagged messages, with one key for each
 * direction. The other end is the terminal simulator or a bare socket with CSimCipher, so the
 * bytes are checked without the classes under test. Keys have to be set or exchanged before the
 * first enciphered message.
 */
#include "BrevaneSyncSocket.h"
#include "Loopback.h"
#include "SessionKey.h"
#include "SimCipher.h"
#include "TerminalMonitorMsg30.h"
#include "TerminalMonitorSocket.h"
#include "TerminalSimulator.h"
#include "platform/Settings.h"
#include "testing/ScratchDir.h"
#include "testing/TempSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

namespace {

using namespace termsim;
using Clock = std::chrono::steady_clock;

// The terminal runs on a thread of its own because both ends wait for each other. The caller
// accepts the connection next, and get() on the future waits until the script has ended.
std::future<std::vector<SimTerminalResult>> StartSimulator(const CLoopbackListener& listener, SimScript script, SimOptions options = {})
{
    options.port = listener.Port();
    return std::async(std::launch::async, [options, script = std::move(script)] { return RunTerminals(options, {SimTerminalSpec{script, {}}}); });
}

// Receive on a non-blocking socket the way a session loop does: wait for readiness between tries.
int ReceiveWithin(BrevaneMsgSocket& socket, TerminalMonitorMsg& message, int timeoutMs = 3000)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        const int result = socket.Receive(message);
        // A message (1) or a failure (-1) is returned at once. A 0 comes back only when the
        // deadline has passed without a whole message.
        if (result != 0 || Clock::now() >= deadline) return result;
        pollfd entry{socket.GetHandle(), POLLIN, 0};
        // The wait is at most 50 ms, so the deadline is looked at even when nothing arrives.
        poll(&entry, 1, 50);
    }
}

// Takes the length from the header, since a payload may hold zero bytes and need not end with one.
std::string PayloadText(const TerminalMonitorMsg& message)
{
    return std::string(reinterpret_cast<const char*>(message.GetPayload()), message.GetLength());
}

// Counts up from the first byte: Key16(1) is 1 to 16. Different starts give different keys, as
// with 10 to 25 and 50 to 65 for the two directions of a link.
Bytes Key16(uint8_t first)
{
    Bytes key(16);
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(first + i);
    return key;
}

TEST(TerminalMonitorSocket, EnvelopesHoldTheirByteExamplesOnTheWire)
{
    CLoopbackListener listener;
    // The script has to match the sends below one for one: the key exchange, then keep-alive,
    // status text and error reply.
    auto simulator = StartSimulator(listener, {SimStep::Key(SimKeyMode::Answer), SimStep::Expect(SimStepKind::ExpectFrame),
                                               SimStep::Expect(SimStepKind::ExpectFrame), SimStep::Expect(SimStepKind::ExpectFrame)});
    TerminalMonitorSocket socket(listener.Accept());
    ASSERT_EQ(ExchangeSessionKey(socket), 1);
    ASSERT_TRUE(socket.IsKeyed());

    TerminalMonitorMsg30 message;
    EXPECT_EQ(message.SendKeepAlive(socket), 1);
    // Old bytes lie where the padding of the next message goes.
    message.SetHeader(0, 0, 16);
    message.PutText("XXXXXXXXXXXXXXXX", 0);
    EXPECT_EQ(message.SendStatusText(socket, "123456789", 0), 1);
    EXPECT_EQ(PayloadText(message), "123456789") << "the message is plain again after a keyed send";
    EXPECT_EQ(message.SendErrorReply(socket, 33), 1);

    const auto result = simulator.get()[0];
    ASSERT_TRUE(result.ok) << result.error;
    // Step 0 is the connect and step 1 the key exchange, so the three frames are steps 2 to 4.
    const auto& empty = result.steps[2];
    ASSERT_EQ(empty.received.size(), 16u) << "an empty keyed message is 16 bytes";
    // The envelope's own header is plain and gives a length of 8: an empty message still has its
    // 8-byte header inside.
    EXPECT_EQ(Bytes(empty.received.begin(), empty.received.begin() + 8), (Bytes{0, 0x34, 0, 0, 0, 0, 0, 8}));
    EXPECT_TRUE(empty.enveloped);
    EXPECT_EQ(empty.code, 1);
    EXPECT_TRUE(empty.payload.empty());

    // The inner header and payload make 8 + 9 = 17 bytes, rounded up to the cipher's 8-byte blocks
    // as 24. The outer header makes 32 on the wire, and 24 - 17 = 7 bytes are padding.
    const auto& nine = result.steps[3];
    ASSERT_EQ(nine.received.size(), 8u + 24u) << "9 payload bytes are enveloped as N = 24";
    EXPECT_EQ(nine.received[7], 24);
    EXPECT_EQ(nine.code, 259);
    EXPECT_EQ(nine.flags, 1);
    EXPECT_EQ(std::string(nine.payload.begin(), nine.payload.end()), "123456789");
    EXPECT_EQ(nine.padding, Bytes(7, 0)) << "padding is zeroed, never old memory";

    EXPECT_EQ(result.steps[4].code, 33);
    EXPECT_EQ(result.steps[4].flags, 10);
}

TEST(TerminalMonitorSocket, KeyModesDecideWhetherTheConnectionIsEnveloped)
{
    struct Case
    {
        const char* name;
        SimKeyMode mode;
        int delayMs;
        int exchange;
    };
    // The exchange gives 1 when a key was agreed, 0 when the terminal's answer was not accepted
    // and -1 when none came. Only 1 turns envelopes on; after 0 or -1 the connection goes on in
    // plain form.
    const std::vector<Case> cases = {
        {"accepting answer", SimKeyMode::Answer, 0, 1},
        {"late answer", SimKeyMode::Late, 150, 1},
        {"flags 2|8", SimKeyMode::Reject, 0, 0},
        {"30 hex digits", SimKeyMode::Short, 0, 0},
        {"no answer", SimKeyMode::Silent, 0, -1},
    };
    CLoopbackListener listener;
    for (const auto& c : cases)
    {
        // The last step sends bytes that were encoded as a plain frame, so a keyed socket also
        // gets one message outside an envelope.
        auto simulator = StartSimulator(listener, {SimStep::Key(c.mode, c.delayMs), SimStep::Expect(SimStepKind::ExpectFrame),
                                                   SimStep::Frame(4, 2, ToBytes("T-100")), SimStep::SendBytes(EncodeFrame(7, 2, ToBytes("plain")))});
        TerminalMonitorSocket socket(listener.Accept());
        // One second leaves room for the answer that is 150 ms late and bounds the wait for the
        // one that never comes.
        socket.SetReceiveTimeout(1000, true);
        EXPECT_EQ(ExchangeSessionKey(socket), c.exchange) << c.name;
        const bool keyed = c.exchange == 1;
        EXPECT_EQ(socket.IsKeyed(), keyed) << c.name;

        TerminalMonitorMsg30 role;
        EXPECT_EQ(role.SendRole(socket, 2), 1) << c.name;
        TerminalMonitorMsg received;
        ASSERT_EQ(socket.Receive(received), 1) << c.name;
        EXPECT_EQ(received.GetCode(), 4) << c.name;
        EXPECT_EQ(received.GetPayloadString(false), "T-100") << c.name;
        ASSERT_EQ(socket.Receive(received), 1) << c.name << ": a plain message is taken on any socket";
        EXPECT_EQ(received.GetCode(), 7) << c.name;
        EXPECT_EQ(received.GetPayloadString(false), "plain") << c.name;

        const auto result = simulator.get()[0];
        ASSERT_TRUE(result.ok) << c.name << ": " << result.error;
        EXPECT_EQ(result.keyed, keyed) << c.name;
        // Step 2 is the role message as the terminal saw it. It must be enveloped exactly when the
        // exchange gave 1.
        EXPECT_EQ(result.steps[2].enveloped, keyed) << c.name;
        EXPECT_EQ(result.steps[2].code, 34) << c.name;
        EXPECT_EQ(std::string(result.steps[2].payload.begin(), result.steps[2].payload.end()), "2") << c.name;
    }
}

TEST(TerminalMonitorSocket, MessagesSurviveOneBytePerWrite)
{
    CLoopbackListener listener;
    SimOptions options;
    options.splitWrites = true;
    options.splitGapUs = 200;
    // In an envelope this payload takes 8 + 300 = 308 bytes, rounded up to 312, plus 8 for the
    // outer header.
    const std::string big(300, 'b');
    auto simulator = StartSimulator(listener,
                                    {SimStep::Key(SimKeyMode::Answer), SimStep::Frame(8, 2), SimStep::Frame(9, 2, ToBytes("123456789")),
                                     SimStep::Frame(10, 2, ToBytes(big)), SimStep::SendBytes(EncodeFrame(11, 6, ToBytes("plain")))},
                                    options);
    TerminalMonitorSocket socket(listener.Accept());
    // The socket becomes non-blocking here, so from now on messages are fetched through
    // ReceiveWithin.
    ASSERT_EQ(socket.EventSelect(), 0);
    socket.SetReceiveTimeout(500, true);

    // The key exchange is done in its two parts, as a loop that must not block needs it. The half
    // made for the request has to be kept until the reply arrives, because the key is made from
    // both.
    SessionKeyHalf half{};
    ASSERT_EQ(SendSessionKeyRequest(socket, half), 1);
    TerminalMonitorMsg message;
    ASSERT_EQ(ReceiveWithin(socket, message), 1);
    ASSERT_TRUE(ApplySessionKeyReply(socket, message, half));

    // The first three come in envelopes and the last as plain bytes. Their order and contents must
    // not depend on how the stream was cut.
    const std::vector<std::pair<int, std::string>> expected = {{8, ""}, {9, "123456789"}, {10, big}, {11, "plain"}};
    for (const auto& [code, text] : expected)
    {
        ASSERT_EQ(ReceiveWithin(socket, message), 1) << code;
        EXPECT_EQ(message.GetCode(), code);
        EXPECT_EQ(PayloadText(message), text);
    }
    EXPECT_TRUE(simulator.get()[0].ok);
}

TEST(TerminalMonitorSocket, APeerThatStallsMidFrameIsDroppedAfterTheTimeout)
{
    struct Case
    {
        const char* name;
        int cut;
    };
    // The header is 8 bytes, so a cut at 5 leaves it incomplete. A cut at 12 leaves 4 of the 16
    // payload bytes.
    const std::vector<Case> cases = {{"inside the header", 5}, {"inside the payload", 12}};
    CLoopbackListener listener;
    for (const auto& c : cases)
    {
        auto simulator =
            StartSimulator(listener, {SimStep::CutFrame(4, 2, ToBytes("0123456789abcdef"), c.cut), SimStep::Expect(SimStepKind::ExpectClose)});
        TerminalMonitorSocket socket(listener.Accept());
        socket.EventSelect();
        socket.SetReceiveTimeout(200, true);
        TerminalMonitorMsg message;
        const auto start = Clock::now();
        EXPECT_EQ(ReceiveWithin(socket, message), -1) << c.name;
        // The lower bound shows that the peer was given its time and not dropped at the first gap.
        // It is 50 ms below the limit because the clock starts only after the connection was
        // accepted.
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150)) << c.name;
        // The script ends with an expected close, so the socket has to be closed before the
        // simulator's result is awaited.
        socket.Close();
        const auto result = simulator.get()[0];
        EXPECT_TRUE(result.ok) << c.name << ": " << result.error;
    }
}

TEST(TerminalMonitorSocket, HostileFramesAreRefused)
{
    const Bytes key = Key16(1);
    CSimCipher cipher;
    cipher.SetKey(key);
    // Builds a well-formed envelope around any inner bytes, so that only the inner header is
    // wrong. The content is filled with zeros to a multiple of 8 before enciphering: 9 bytes
    // become 16, and 16 stay 16.
    const auto envelope = [&](Bytes inner) {
        inner.resize((inner.size() + 7) / 8 * 8, 0);
        cipher.Encrypt(inner.data(), inner.size());
        Bytes wire = {0, 0x34, 0, 0};
        AppendBigEndian32(wire, static_cast<uint32_t>(inner.size()));
        wire.insert(wire.end(), inner.begin(), inner.end());
        return wire;
    };
    // Chooses the receiving socket: the plain base class, a terminal socket without or with a key,
    // or a partner link.
    enum Kind
    {
        Plain,
        Unkeyed,
        Keyed,
        Sync
    };
    struct Case
    {
        const char* name;
        Kind kind;
        int maxPayload;
        Bytes wire;
    };
    // The lengths lie just past their limits. 0xfa01 is 64001 against 64000, and 97 is below 100
    // but rounds up to 104. An inner length of 9 stands before 8 remaining bytes. Lengths with the
    // top bit set are negative as 32-bit numbers. The partner link has no limit, which 0 stands
    // for, so there it is the missing key or the negative length that must stop the message.
    const std::vector<Case> cases = {
        {"payload above the limit", Plain, 64000, {0, 4, 0, 1, 0, 0, 0xfa, 0x01}},
        {"negative payload length", Plain, 64000, {0, 4, 0, 1, 0x80, 0, 0, 0}},
        {"payload cut by a close", Plain, 64000, {0, 4, 0, 1, 0, 0, 0, 10, 'a', 'b', 'c'}},
        {"header cut by a close", Unkeyed, 64000, {0, 4, 0}},
        {"envelope before a key", Unkeyed, 64000, {0, 0x34, 0, 0, 0, 0, 0, 8, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"envelope above the limit after rounding", Keyed, 100, {0, 0x34, 0, 0, 0, 0, 0, 97}},
        {"envelope above the default limit", Keyed, 64000, {0, 0x34, 0, 0, 0, 0, 0xfa, 0x01}},
        {"negative envelope length", Keyed, 64000, {0, 0x34, 0, 0, 0xff, 0xff, 0xff, 0xf8}},
        {"inner header longer than the envelope", Keyed, 64000, envelope({0, 4, 0, 1, 0, 0, 0, 100})},
        {"inner header one byte too long", Keyed, 64000, envelope({0, 4, 0, 1, 0, 0, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8})},
        {"enciphered payload without a receive key", Sync, 0, {0, 4, 0x80, 0, 0, 0, 0, 5, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"enciphered negative length", Sync, 0, {0, 4, 0x80, 0, 0x80, 0, 0, 0}},
    };
    CLoopbackListener listener;
    for (const auto& c : cases)
    {
        auto [client, server] = listener.Pair();
        std::unique_ptr<BrevaneMsgSocket> socket;
        if (c.kind == Plain)
            socket = std::make_unique<BrevaneMsgSocket>(server.Release());
        else if (c.kind == Sync)
        {
            auto sync = std::make_unique<BrevaneSyncSocket>();
            sync->Attach(server.Release());
            // Byte 4 is the top byte of the length, and among the partner cases only the negative
            // one has its high bit set. It gets a key, so that the length and not a missing key is
            // what fails.
            if (c.wire[4] & 0x80) sync->SetReceiveKey(key.data(), key.size());
            socket = std::move(sync);
        }
        else
        {
            auto terminal = std::make_unique<TerminalMonitorSocket>(server.Release());
            if (c.kind == Keyed) terminal->SetKey(key.data(), key.size());
            socket = std::move(terminal);
        }
        socket->SetMaxPayload(c.maxPayload);
        socket->SetReceiveTimeout(300, true);
        WriteBytes(client.Get(), c.wire);
        // The bytes already written still arrive, followed by the end of the stream, so a cut
        // frame is seen as closed and not merely late.
        client.Reset();
        TerminalMonitorMsg message;
        EXPECT_EQ(socket->Receive(message), -1) << c.name;
        // Where the limit is 0 the bound is 128, so even without a limit no buffer may have been
        // made from the announced length.
        EXPECT_LE(message.GetCapacity(), std::max(c.maxPayload, 128)) << c.name << ": nothing sized by the peer";
    }
}

TEST(TerminalMonitorSocket, PartialSendsCarryOnFromTheCallersOffset)
{
    const Bytes key = Key16(9);
    CSimCipher cipher;
    cipher.SetKey(key);
    CLoopbackListener listener;
    for (const bool keyed : {false, true})
    {
        auto [client, server] = listener.Pair();
        // Small buffers on both sides keep the 60009-byte message from leaving in one piece.
        const int small = 4096;
        setsockopt(client.Get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        TerminalMonitorSocket socket(server.Release());
        if (keyed) socket.SetKey(key.data(), key.size());
        socket.SetSendBufferSize(small);
        socket.EventSelect();

        // Fill the connection first, so that the message's very first attempt would block; acks
        // still in flight free room, so fill again until a pause frees none.
        size_t filler = 0;
        const Bytes junk(65536, 0xee);
        for (bool took = true; took;)
        {
            took = false;
            // The amount taken is counted, so that the filler can be cut off the received bytes
            // later.
            for (ssize_t put; (put = send(socket.GetHandle(), junk.data(), junk.size(), MSG_NOSIGNAL)) > 0; took = true)
                filler += static_cast<size_t>(put);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }

        TerminalMonitorMsg message;
        // 60001 is not a multiple of 8, so the keyed form also needs padding.
        message.SetHeader(21, 1, 60001);
        for (int i = 0; i < 60001; ++i) message.GetPayload()[i] = static_cast<uint8_t>(i * 7);
        const Bytes payload(message.GetPayload(), message.GetPayload() + 60001);
        // The plain frame is 8 + 60001 = 60009 bytes. Keyed, that is rounded up to 60016 and the
        // envelope header makes 60024.
        const size_t wireSize = keyed ? 8 + (60009 + 7) / 8 * 8 : 60009;

        int offset = 0;
        // With the connection full nothing can be taken: the result is 0 for "call again" and the
        // offset stays at the start.
        ASSERT_EQ(socket.SendPartial(message, offset), 0);
        ASSERT_EQ(offset, 0);
        // Reading starts only now, since it frees room and would have let the first attempt
        // through.
        auto reader = std::async(std::launch::async, [fd = client.Get(), total = filler + wireSize] { return ReadBytes(fd, total, 3000); });
        int result = 0;
        // The offset belongs to the caller and tells the next call where to go on, so the same
        // message and offset are passed until the result is 1.
        while ((result = socket.SendPartial(message, offset)) == 0)
        {
            pollfd entry{socket.GetHandle(), POLLOUT, 0};
            poll(&entry, 1, 1000);
        }
        EXPECT_EQ(result, 1);
        Bytes wire = reader.get();
        ASSERT_EQ(wire.size(), filler + wireSize);
        wire.erase(wire.begin(), wire.begin() + static_cast<ptrdiff_t>(filler));
        if (keyed)
        {
            EXPECT_EQ(ReadBigEndian32(wire.data() + 4), wireSize - 8);
            wire.erase(wire.begin(), wire.begin() + 8);
            // One decryption must give the frame back. Had a repeated call enciphered the message
            // again, the header would not read as code 21.
            cipher.Decrypt(wire.data(), wire.size());
        }
        EXPECT_EQ(ParseFrameHeader(wire.data()).code, 21) << (keyed ? "keyed: enciphered once" : "plain");
        EXPECT_EQ(ParseFrameHeader(wire.data()).length, 60001u);
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), wire.begin() + 8)) << (keyed ? "keyed" : "plain");
    }
}

TEST(TerminalMonitorSocket, AFailedMessageIsNotSent)
{
    CLoopbackListener listener;
    for (const bool keyed : {false, true})
    {
        auto [client, server] = listener.Pair();
        TerminalMonitorSocket socket(server.Release());
        const Bytes key = Key16(3);
        if (keyed) socket.SetKey(key.data(), key.size());
        TerminalMonitorMsg message;
        message.SetHeader(5, 1, 4);
        // Four bytes at this offset would end beyond the largest int. The write is refused and
        // marks the message as failed, and that mark is what both send calls look at.
        message.PutInt32(1, INT32_MAX - 1);
        ASSERT_TRUE(message.IsFailed());
        EXPECT_EQ(socket.Send(message), -1);
        int offset = 0;
        EXPECT_EQ(socket.SendPartial(message, offset), -1);
        // Closing first lets the read end at once with whatever had been sent.
        socket.Close();
        EXPECT_TRUE(ReadBytes(client.Get(), 1, 200).empty()) << "nothing reached the wire";
    }
}

TEST(BrevaneSyncSocket, FlaggedPayloadsTravelEncipheredUnderSeparateKeys)
{
    CLoopbackListener listener;
    auto [left, right] = listener.Pair();
    BrevaneSyncSocket a;
    a.Attach(left.Release());
    BrevaneSyncSocket b;
    b.Attach(right.Release());
    const Bytes keyAB = Key16(10);
    const Bytes keyBA = Key16(50);
    // The keys cross over: what one end sends with, the other receives with. With a single shared
    // key a mix-up of directions would go unnoticed.
    a.SetSendKey(keyAB.data(), keyAB.size());
    b.SetReceiveKey(keyAB.data(), keyAB.size());
    b.SetSendKey(keyBA.data(), keyBA.size());
    a.SetReceiveKey(keyBA.data(), keyBA.size());
    EXPECT_EQ(a.GetMaxPayload(), 0) << "the link has no payload limit";

    // A third socket shows the wire: 5 payload bytes go out as 8 + 8 under a header that says 5.
    auto [probeClient, probeServer] = listener.Pair();
    BrevaneSyncSocket probe;
    probe.Attach(probeServer.Release());
    probe.SetSendKey(keyAB.data(), keyAB.size());
    TerminalMonitorMsg message;
    message.SetHeader(70, BrevaneSyncSocket::kEncryptedFlag, 5);
    message.PutText("hello", 0);
    ASSERT_EQ(probe.Send(message), 1);
    // Asks for more than the 16 bytes expected, so that any surplus would show. The read then ends
    // by its 300 ms time-out.
    Bytes wire = ReadBytes(probeClient.Get(), 64, 300);
    ASSERT_EQ(wire.size(), 16u);
    // The header stays plain and gives the true length of 5. The receiver has to round it up to 8
    // itself to know how many bytes follow.
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 8), (Bytes{0, 70, 0x80, 0, 0, 0, 0, 5}));
    CSimCipher cipher;
    cipher.SetKey(keyAB);
    cipher.Decrypt(wire.data() + 8, 8);
    EXPECT_EQ(Bytes(wire.begin() + 8, wire.end()), (Bytes{'h', 'e', 'l', 'l', 'o', 0, 0, 0}));

    // The first round is enciphered, the second, with flag 2, goes plain over the same keyed
    // sockets.
    for (const uint16_t flags : {uint16_t{BrevaneSyncSocket::kEncryptedFlag}, uint16_t{2}})
    {
        // 70000 bytes are more than the 64000 that limit the terminal sockets above. The letter
        // differs by round: 0x8000 % 7 is 1 and gives 'b', while 2 gives 'c'.
        const std::string text(70000, static_cast<char>('a' + flags % 7));
        message.SetHeader(71, flags, static_cast<uint32_t>(text.size()));
        message.PutText(text, 0);
        // The send runs on another thread because a message of this size may fill the socket
        // buffers and block until the other end reads.
        auto sent = std::async(std::launch::async, [&] { return a.Send(message); });
        TerminalMonitorMsg received;
        ASSERT_EQ(b.Receive(received), 1);
        EXPECT_EQ(sent.get(), 1);
        EXPECT_EQ(received.GetFlags(), flags);
        EXPECT_EQ(PayloadText(received), text);
    }
    // The opposite direction uses the second pair of keys.
    message.SetHeader(72, BrevaneSyncSocket::kEncryptedFlag, 3);
    message.PutText("abc", 0);
    ASSERT_EQ(b.Send(message), 1);
    TerminalMonitorMsg received;
    ASSERT_EQ(a.Receive(received), 1);
    EXPECT_EQ(PayloadText(received), "abc");

    BrevaneSyncSocket keyless;
    EXPECT_EQ(keyless.Send(message), -1) << "no send key";
}

TEST(SessionKey, TheFixedKeyIsASettingOfSixteenCharacters)
{
    CScratchDir dir;
    const std::string path = dir.File("brevane.conf");
    SetSettingsPath(path);
    // Five characters are not a valid key, so the default is used instead. The temporary stream is
    // closed at the end of the statement, which puts the text in the file before the wait below.
    std::ofstream(path) << "[Corviskline]\nTerminalSessionKey=short\n";
    ASSERT_TRUE(WaitForSettingsFile());
    EXPECT_EQ(GetTerminalSessionKey(), kDefaultTerminalSessionKey);

    const std::string custom = "0123456789ABCDEF";
    std::ofstream(path) << "[Corviskline]\nTerminalSessionKey=" << custom << "\n";
    ASSERT_TRUE(WaitForSettingsFile());
    EXPECT_EQ(GetTerminalSessionKey(), custom);

    CLoopbackListener listener;
    SimOptions options;
    // The simulator gets the same key. The exchange and the enveloped text can only succeed when
    // both ends use it, which shows that the setting reaches the socket code.
    options.fixedKey = custom;
    auto simulator = StartSimulator(listener, {SimStep::Key(SimKeyMode::Answer), SimStep::Expect(SimStepKind::ExpectFrame)}, options);
    TerminalMonitorSocket socket(listener.Accept());
    ASSERT_EQ(ExchangeSessionKey(socket), 1);
    TerminalMonitorMsg30 message;
    message.SendStatusText(socket, "keyed", 0);
    const auto result = simulator.get()[0];
    // The path is shared by the whole process, so it is put back before the assertion below can
    // leave the test.
    SetSettingsPath("");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(std::string(result.steps[2].payload.begin(), result.steps[2].payload.end()), "keyed");
}

}  // namespace
