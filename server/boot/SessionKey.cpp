/*
 * Agrees a connection key from three 16-byte parts: the configured fixed key, random bytes of the
 * server and bytes from the terminal. The request must go out first, and the server half it fills
 * must be kept for ApplySessionKeyReply, which adds it into the key. Sending and applying are
 * separate steps, so a caller may receive the reply in its own way; ExchangeSessionKey does the
 * whole round in one call.
 */
#include "SessionKey.h"

#include "Encryption.h"
#include "HexString.h"
#include "LogFile.h"
#include "platform/Settings.h"

#include <cstring>

namespace {

constexpr uint16_t kResponse = 0x2;
constexpr uint16_t kAccepted = 0x4;
constexpr uint16_t kRequest = 0x1;

}  // namespace

std::string GetTerminalSessionKey()
{
    std::string key = GetSettingString("TerminalSessionKey", kDefaultTerminalSessionKey);
    if (key.size() == kSessionKeySize) return key;
    GetLogFile().LogAlways("Setting TerminalSessionKey must be %zu characters; the default key is used\n", kSessionKeySize);
    return kDefaultTerminalSessionKey;
}

int SendSessionKeyRequest(TerminalMonitorSocket& socket, SessionKeyHalf& serverHalf)
{
    CEncryption::GenerateRandom(serverHalf.data(), serverHalf.size());
    // The text is 34 characters long: 2 for the prefix and 32 hex digits.
    const std::string text = "1;" + CEncryption::BytesToHex(serverHalf.data(), serverHalf.size());
    TerminalMonitorMsg message;
    message.SetHeader(kSessionKeyCode, kRequest, static_cast<uint32_t>(text.size()));
    message.PutText(text, 0);
    return socket.Send(message);
}

bool ApplySessionKeyReply(TerminalMonitorSocket& socket, const TerminalMonitorMsg& reply, const SessionKeyHalf& serverHalf)
{
    // Both bits must be set: flags 6 pass, 2 or 4 alone do not.
    if ((reply.GetFlags() & (kResponse | kAccepted)) != (kResponse | kAccepted)) return false;
    CHexString terminalHalf;
    terminalHalf.SetHexText(reply.GetPayloadString(true));
    if (terminalHalf.GetByteCount() != kSessionKeySize) return false;
    const std::string fixed = GetTerminalSessionKey();
    uint8_t key[kSessionKeySize];
    // The sum wraps at a byte: 200 + 100 + 10 = 310 is stored as 54.
    for (size_t i = 0; i < kSessionKeySize; ++i)
        key[i] = static_cast<uint8_t>(static_cast<uint8_t>(fixed[i]) + terminalHalf.GetBytes()[i] + serverHalf[i]);
    const bool keyed = socket.SetKey(key, sizeof key) == 0;
    std::memset(key, 0, sizeof key);
    return keyed;
}

int ExchangeSessionKey(TerminalMonitorSocket& socket)
{
    SessionKeyHalf serverHalf{};
    if (SendSessionKeyRequest(socket, serverHalf) != 1) return -1;
    TerminalMonitorMsg reply;
    if (socket.Receive(reply) != 1 || reply.GetCode() != kSessionKeyCode) return -1;
    return ApplySessionKeyReply(socket, reply, serverHalf) ? 1 : 0;
}
