/*
 * Frames messages on a byte stream: a header of fixed size is read first, and the length it holds
 * decides how much payload follows. Receive chains ReceiveHeader and ReceivePayload, and both
 * payload paths go through IsAllowedSize before ReceiveBody reads the bytes. Sending works from
 * the message's own block, whole in Send or piecewise in SendPartial, where the caller keeps the
 * offset between calls.
 */
#include "BrevaneMsgSocket.h"

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {

// Keeps every block size within what TerminalMonitorMsg can address.
constexpr int64_t kLargestBlock = INT_MAX - 1024;
// Bytes of a body read before the block grows to hold more; each later read may double it.
constexpr int kReceiveStep = 65536;

}  // namespace

bool BrevaneMsgSocket::IsAllowedSize(int64_t bytes) const
{
    if (bytes < 0 || bytes > kLargestBlock) return false;
    return m_maxPayload <= 0 || bytes <= m_maxPayload;
}

bool BrevaneMsgSocket::ReceiveBody(TerminalMonitorMsg& message, bool fromHeader, int n)
{
    const int before = fromHeader ? TerminalMonitorMsg::kHeaderSize : 0;
    if (message.Allocate(std::min(n, kReceiveStep)) != 0) return false;
    int got = 0;
    while (got < n)
    {
        // The step doubles once 65536 bytes are in: a body of 200000 is read as 65536, 65536 and
        // the last 68928.
        const int chunk = std::min(n - got, std::max(kReceiveStep, got));
        if (message.Grow(got + chunk - before) != 0) return false;
        // Fetched again after every Grow, so that a block that has moved is not written through an
        // old pointer.
        uint8_t* start = fromHeader ? message.GetHeader() : message.GetPayload();
        if (ReceiveRemainder(start + got, chunk) != chunk) return false;
        got += chunk;
    }
    return true;
}

int BrevaneMsgSocket::ReceiveHeader(TerminalMonitorMsg& message)
{
    message.ClearFaults();
    const int got = ReceiveAll(message.GetHeader(), TerminalMonitorMsg::kHeaderSize, 0, 0);
    if (got == TerminalMonitorMsg::kHeaderSize) return 1;
    if (got < 0 && (GetLastError() == EAGAIN || GetLastError() == ETIMEDOUT)) return 0;
    // A header cut short also ends here, since the stream can no longer be matched to a message
    // start.
    return -1;
}

int BrevaneMsgSocket::ReceivePayload(TerminalMonitorMsg& message)
{
    // A length with the top bit set turns negative here and is refused even without a payload
    // limit.
    const auto length = static_cast<int32_t>(message.GetLength());
    if (!IsAllowedSize(length)) return -1;
    return ReceiveBody(message, false, length) ? 0 : -1;
}

int BrevaneMsgSocket::Receive(TerminalMonitorMsg& message)
{
    const int header = ReceiveHeader(message);
    if (header <= 0) return header;
    return ReceivePayload(message) < 0 ? -1 : 1;
}

int BrevaneMsgSocket::Send(TerminalMonitorMsg& message)
{
    if (!message.IsSendable()) return -1;
    const int total = static_cast<int>(message.GetMessageSize());
    return SendAll(message.GetHeader(), total) == total ? 1 : -1;
}

int BrevaneMsgSocket::SendFrom(TerminalMonitorMsg& message, const uint8_t* start, int total, int& offset)
{
    const int sent = SendSome(start + offset, total - offset, 0);
    if (sent < 0) return GetLastError() == EAGAIN || GetLastError() == EINTR ? 0 : -1;
    offset += sent;
    if (offset >= total) return 1;
    message.IncrementPartialCount();
    return 0;
}

int BrevaneMsgSocket::SendPartial(TerminalMonitorMsg& message, int& offset)
{
    if (!message.IsSendable()) return -1;
    return SendFrom(message, message.GetHeader(), static_cast<int>(message.GetMessageSize()), offset);
}
