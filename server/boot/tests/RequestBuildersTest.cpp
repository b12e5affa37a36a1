/*
 * Checks the exact bytes each message builder sends. A table pairs a builder call with the
 * expected frame; the loop runs the builder on the server end and reads the frame back at the
 * client end. The cases share one connection and one message object, so state or bytes left by one
 * message would show up in the next.
 */
#include "Loopback.h"
#include "TerminalMonitorMsg30.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds an expected frame: code, flags, two zero bytes and payload size, with 16-bit fields high
// byte first, then the payload. Frame(259, 0x41, "Booting BREV1") starts 01 03 00 41 00 00 00 0d.
// The size field holds at most 65535.
Bytes Frame(uint16_t code, uint16_t flags, const std::string& payload)
{
    Bytes wire = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code), static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags), 0, 0,
                  static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size())};
    wire.insert(wire.end(), payload.begin(), payload.end());
    return wire;
}

TEST(TerminalMonitorMsg30, EveryBuilderPutsItsMessageOnTheWire)
{
    using Builder = std::function<int(TerminalMonitorMsg30&, BrevaneMsgSocket&)>;
    struct Case
    {
        const char* name;
        Builder build;
        Bytes expected;
    };
    // Request builders add flag 1 to the caller's flags (0x20 becomes 0x21) and reply builders add
    // 2 (4 becomes 6); a keep-alive has neither. Notice lines carry a four-byte count and then
    // zero-terminated texts: 4 + 2 + 3 = 9 bytes for "a" and "bc". That payload contains zero
    // bytes, so its string needs an explicit length. An empty list still sends the count. The
    // value for all objects differs: -1 for cameras, 0 for overlays, and the id line is then left
    // out.
    const std::vector<Case> cases = {
        {"keep-alive", [](auto& m, auto& s) { return m.SendKeepAlive(s); }, {0, 1, 0, 0, 0, 0, 0, 0}},
        {"int reply accepted", [](auto& m, auto& s) { return m.SendIntReply(s, 256, true); }, {0, 2, 0, 6, 0, 0, 0, 4, 0, 0, 1, 0}},
        {"int reply", [](auto& m, auto& s) { return m.SendIntReply(s, -1, false); }, {0, 2, 0, 2, 0, 0, 0, 4, 0xff, 0xff, 0xff, 0xff}},
        {"error reply", [](auto& m, auto& s) { return m.SendErrorReply(s, 33); }, {0, 0x21, 0, 0x0a, 0, 0, 0, 0}},
        {"accepted reply", [](auto& m, auto& s) { return m.SendAcceptedReply(s, 40); }, Frame(40, 6, "")},
        {"request", [](auto& m, auto& s) { return m.SendRequest(s, 262, 0x20); }, Frame(262, 0x21, "")},
        {"reply", [](auto& m, auto& s) { return m.SendReply(s, 20, 4); }, Frame(20, 6, "")},
        {"status text", [](auto& m, auto& s) { return m.SendStatusText(s, "Booting BREV1", 0x40); }, Frame(259, 0x41, "Booting BREV1")},
        {"role", [](auto& m, auto& s) { return m.SendRole(s, 2); }, Frame(34, 1, "2")},
        {"request text", [](auto& m, auto& s) { return m.RequestText(s); }, Frame(261, 1, "")},
        {"notice lines", [](auto& m, auto& s) { return m.SendNoticeLines(s, {"a", "bc"}); }, Frame(260, 1, std::string("\0\0\0\2a\0bc\0", 9))},
        {"no notice lines", [](auto& m, auto& s) { return m.SendNoticeLines(s, {}); }, Frame(260, 1, std::string(4, '\0'))},
        {"wait", [](auto& m, auto& s) { return m.SendWait(s); }, Frame(258, 1, "")},
        {"empty request", [](auto& m, auto& s) { return m.SendEmptyRequest(s, 48); }, Frame(48, 1, "")},
        {"camera status, all", [](auto& m, auto& s) { return m.RequestCameraStatus(s, -1); }, Frame(55, 1, "cmd=3")},
        {"camera status, one", [](auto& m, auto& s) { return m.RequestCameraStatus(s, 12); }, Frame(55, 1, "cmd=3\ncam_id=12")},
        {"overlay status, one", [](auto& m, auto& s) { return m.RequestOverlayStatus(s, 7); }, Frame(56, 1, "cmd=53\novl_id=7")},
        {"overlay status, all", [](auto& m, auto& s) { return m.RequestOverlayStatus(s, 0); }, Frame(56, 1, "cmd=53")},
    };
    CLoopbackListener listener;
    auto [client, server] = listener.Pair();
    BrevaneMsgSocket socket(server.Release());
    // One message object serves the whole session, as the monitor keeps it.
    TerminalMonitorMsg30 message;
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.build(message, socket), 1) << c.name;
        // Exactly the expected number of bytes is read, so a builder that sends too many shifts
        // the comparison of the following case.
        EXPECT_EQ(ReadBytes(client.Get(), c.expected.size()), c.expected) << c.name;
    }
}

}  // namespace
