#pragma once
// Whole TerminalMonitorMsg messages over one connection, plain, with a payload limit.
#include "BrevaneSocket.h"
#include "TerminalMonitorMsg.h"

class BrevaneMsgSocket : public BrevaneSocket
{
public:
    static constexpr int kDefaultMaxPayload = 64000;

    using BrevaneSocket::BrevaneSocket;

    // 0 or less: no limit.
    void SetMaxPayload(int bytes) { m_maxPayload = bytes; }
    int GetMaxPayload() const { return m_maxPayload; }

    // 1 a header was read, 0 nothing there yet, -1 error. A header that came in part is read
    // until whole within the receive time-out.
    int ReceiveHeader(TerminalMonitorMsg& message);
    // 0, or -1 for a lost connection, a length above the limit or negative, or no memory.
    int ReceivePayload(TerminalMonitorMsg& message);

    // 1 a message was read, 0 nothing there yet, -1 the connection is to end.
    virtual int Receive(TerminalMonitorMsg& message);
    // 1 the message is out, 0 part of it is still to go (call again with the same message and
    // offset, which starts at 0), -1 error.
    virtual int SendPartial(TerminalMonitorMsg& message, int& offset);
    // 1, or -1 on error or for a message whose building failed.
    virtual int Send(TerminalMonitorMsg& message);

protected:
    // Whether a payload of that many bytes (after padding) may be read: not negative, within the limit.
    bool IsAllowedSize(int64_t bytes) const;
    // Reads n more bytes of a message into it, from its header on (fromHeader) or from its
    // payload on, growing the block as the bytes come: a length the peer announces never sizes an
    // allocation by itself. False unless all came within the receive time-out.
    bool ReceiveBody(TerminalMonitorMsg& message, bool fromHeader, int n);
    // One SendSome of the total bytes at start from offset on: 1 all out, 0 more to go or the
    // send would block, -1 error.
    int SendFrom(TerminalMonitorMsg& message, const uint8_t* start, int total, int& offset);

private:
    int m_maxPayload = kDefaultMaxPayload;
};
