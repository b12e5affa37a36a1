#pragma once
// The session key of a terminal connection (message code 53). The server sends "1;" and 16 random
// bytes as 32 hex digits; a terminal that accepts (flags 2 and 4) answers with its own 16 bytes in
// hex. Key byte i = fixed key byte i + terminal byte i + server byte i (mod 256). Any other answer
// leaves the connection plain.
#include "TerminalMonitorSocket.h"

#include <array>
#include <cstdint>
#include <string>

inline constexpr uint16_t kSessionKeyCode = 53;
inline constexpr size_t kSessionKeySize = 16;
// Setting "TerminalSessionKey": the fixed 16-character key that the terminals share with the server.
inline constexpr const char* kDefaultTerminalSessionKey = "Hv7rQx2LmW9tKc4Z";

using SessionKeyHalf = std::array<uint8_t, kSessionKeySize>;

// The setting's value; one that is not 16 characters is refused with a log line and the default is used.
std::string GetTerminalSessionKey();

// Draws the server's half and sends the plain code-53 request; the socket's Send result.
int SendSessionKeyRequest(TerminalMonitorSocket& socket, SessionKeyHalf& serverHalf);
// Keys the socket from an accepting reply that carries 16 bytes; false leaves it plain.
bool ApplySessionKeyReply(TerminalMonitorSocket& socket, const TerminalMonitorMsg& reply, const SessionKeyHalf& serverHalf);
// The boot form: request, one receive, reply. 1 keyed, 0 left plain, -1 lost or a reply of another code.
int ExchangeSessionKey(TerminalMonitorSocket& socket);
