/*
 * Turns each kind of server message into a code, flags and payload, and sends it at once. Messages
 * whose payload is ready-made text, or empty, go through SendText; the others call SetHeader,
 * write their items and, where the size is known only afterwards, set the length last. SetHeader
 * has to come first because it clears the faults and partial-send count of the previous use, so
 * one object can send many messages in turn.
 */
#include "TerminalMonitorMsg30.h"

#include "PropertyList.h"

#include <string>

namespace {

// Single bits, combined with |: an accepted reply carries 0x2 | 0x4 = 0x6, a rejected one 0x2 |
// 0x8 = 0xA.
constexpr uint16_t kRequest = 0x1;
constexpr uint16_t kResponse = 0x2;
constexpr uint16_t kAccepted = 0x4;
constexpr uint16_t kRejected = 0x8;

constexpr uint16_t kKeepAliveCode = 1;
constexpr uint16_t kIntReplyCode = 2;
constexpr uint16_t kStatusTextCode = 259;
constexpr uint16_t kRoleCode = 34;
constexpr uint16_t kRequestTextCode = 261;
constexpr uint16_t kNoticeLinesCode = 260;
constexpr uint16_t kWaitCode = 258;
constexpr uint16_t kOverlayStatusCode = 56;
constexpr uint16_t kCameraStatusCode = 55;
constexpr int kOverlayStatusCommand = 53;
constexpr int kCameraStatusCommand = 3;

}  // namespace

int TerminalMonitorMsg30::SendText(BrevaneMsgSocket& socket, uint16_t code, uint16_t flags, std::string_view text)
{
    // The length is the text's size without a NUL, so the receiver has to find the end from the
    // header.
    SetHeader(code, flags, static_cast<uint32_t>(text.size()));
    PutText(text, 0);
    return socket.Send(*this);
}

int TerminalMonitorMsg30::SendKeepAlive(BrevaneMsgSocket& socket)
{
    return SendText(socket, kKeepAliveCode, 0, {});
}

int TerminalMonitorMsg30::SendIntReply(BrevaneMsgSocket& socket, int32_t value, bool accepted)
{
    // A value that is not accepted goes out with the response bit alone; the rejected bit is not
    // set.
    SetHeader(kIntReplyCode, accepted ? kResponse | kAccepted : kResponse, 4);
    PutInt32(value, 0);
    return socket.Send(*this);
}

int TerminalMonitorMsg30::SendErrorReply(BrevaneMsgSocket& socket, uint16_t code)
{
    return SendText(socket, code, kResponse | kRejected, {});
}

int TerminalMonitorMsg30::SendAcceptedReply(BrevaneMsgSocket& socket, uint16_t code)
{
    return SendText(socket, code, kResponse | kAccepted, {});
}

int TerminalMonitorMsg30::SendRequest(BrevaneMsgSocket& socket, uint16_t code, uint16_t flags)
{
    return SendText(socket, code, flags | kRequest, {});
}

int TerminalMonitorMsg30::SendReply(BrevaneMsgSocket& socket, uint16_t code, uint16_t flags)
{
    return SendText(socket, code, flags | kResponse, {});
}

int TerminalMonitorMsg30::SendStatusText(BrevaneMsgSocket& socket, std::string_view text, uint16_t flags)
{
    return SendText(socket, kStatusTextCode, flags | kRequest, text);
}

int TerminalMonitorMsg30::SendRole(BrevaneMsgSocket& socket, int number)
{
    const std::string digits = std::to_string(number);
    SetHeader(kRoleCode, kRequest, 0);
    // PutString returns the position after the NUL, and the 1 taken off keeps the NUL out of the
    // announced length: number 2 ends at position 2 and is sent with length 1.
    SetLength(static_cast<uint32_t>(PutString(digits, 0) - 1));
    return socket.Send(*this);
}

int TerminalMonitorMsg30::RequestText(BrevaneMsgSocket& socket)
{
    return SendText(socket, kRequestTextCode, kRequest, {});
}

int TerminalMonitorMsg30::SendNoticeLines(BrevaneMsgSocket& socket, const std::vector<std::string>& lines)
{
    SetHeader(kNoticeLinesCode, kRequest, 0);
    // The end position is the payload size: lines "ab" and "c" take 4 bytes of count, 3 and 2, so
    // 9. An empty list still sends its count of 0, with length 4.
    SetLength(static_cast<uint32_t>(PutStringArray(lines, 0)));
    return socket.Send(*this);
}

int TerminalMonitorMsg30::SendWait(BrevaneMsgSocket& socket)
{
    return SendText(socket, kWaitCode, kRequest, {});
}

int TerminalMonitorMsg30::SendEmptyRequest(BrevaneMsgSocket& socket, uint16_t code)
{
    return SendText(socket, code, kRequest, {});
}

int TerminalMonitorMsg30::SendStatusRequest(BrevaneMsgSocket& socket, uint16_t code, int command, const char* idName, int64_t id)
{
    CPropertyList items;
    items.SetSeparator('\n');
    items.AddProperty("cmd", command);
    // An id of 0 or below leaves the property out, so the request names no particular item. With
    // id 7 the overlay text is "cmd=53", a newline and "ovl_id=7".
    if (id > 0) items.AddProperty(idName, id);
    return SendText(socket, code, kRequest, items.Join());
}

int TerminalMonitorMsg30::RequestOverlayStatus(BrevaneMsgSocket& socket, int64_t id)
{
    return SendStatusRequest(socket, kOverlayStatusCode, kOverlayStatusCommand, "ovl_id", id);
}

int TerminalMonitorMsg30::RequestCameraStatus(BrevaneMsgSocket& socket, int64_t id)
{
    return SendStatusRequest(socket, kCameraStatusCode, kCameraStatusCommand, "cam_id", id);
}
