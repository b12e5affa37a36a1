/*
 * Reads and writes the two units of the raw protocol, 4-byte codes and length-prefixed strings.
 * Codes go low byte first, but string lengths go high byte first, so the two conversions must not
 * be shared. All traffic passes through ReceiveExactly and SendExactly, which turn failures into
 * CSocketError, so callers get whole values or an exception.
 */
#include "RawExchange.h"

#include "SocketError.h"
#include "SocketIo.h"

#include <cerrno>
#include <vector>

namespace {

constexpr int32_t kRawConfigLine = 36;

void ReceiveExactly(int handle, uint8_t* buffer, size_t n)
{
    const int timeout = GetReceiveTimeoutMs(handle);
    // The socket's own time-out is handed on, and a value of 0 or less becomes -1.
    const int wait = timeout > 0 ? timeout : -1;
    int error = 0;
    // A connection reset by the peer is thrown with error 0 instead of ECONNRESET; other errors
    // keep their number.
    if (ReadFully(handle, buffer, n, 0, {wait, wait}, error) != n) throw CSocketError(error == ECONNRESET ? 0 : error);
}

void SendExactly(int handle, const uint8_t* buffer, size_t n)
{
    int error = 0;
    if (WriteFully(handle, buffer, n, error) < 0) throw CSocketError(error);
}

}  // namespace

int32_t ReceiveRawCode(int handle)
{
    uint8_t bytes[4];
    ReceiveExactly(handle, bytes, sizeof bytes);
    return static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
}

void SendRawCode(int handle, int32_t code)
{
    const auto value = static_cast<uint32_t>(code);
    // Code 35 goes out as the bytes 35, 0, 0, 0.
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 24)};
    SendExactly(handle, bytes, sizeof bytes);
}

void SendRawString(int handle, std::string_view text)
{
    const auto length = static_cast<uint32_t>(text.size());
    // "DONE" is sent as 0, 0, 0, 4 and its four letters, in one buffer and without a terminating
    // zero.
    std::vector<uint8_t> bytes{static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    SendExactly(handle, bytes.data(), bytes.size());
}

std::string ReceiveRawString(int handle, uint32_t limit)
{
    uint8_t bytes[4];
    ReceiveExactly(handle, bytes, sizeof bytes);
    const uint32_t length = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
    // Tested before the string is allocated, so a received length cannot claim more memory than
    // the limit. The top bit is refused even under a larger limit.
    if (length > limit || (length & 0x80000000u)) throw CSocketError(EMSGSIZE);
    std::string text(length, '\0');
    ReceiveExactly(handle, reinterpret_cast<uint8_t*>(text.data()), length);
    return text;
}

std::string ReceiveRawStringTrimmed(int handle, uint32_t limit)
{
    std::string text = ReceiveRawString(handle, limit);
    // Removes a single newline: two at the end leave one.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

void SendRawConfigString(int handle, std::string_view text)
{
    SendRawCode(handle, kRawConfigLine);
    SendRawString(handle, text);
}
