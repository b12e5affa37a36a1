#pragma once
// The outgoing messages of one partner-server link, sent without ever blocking the link's thread
// and in the order given: a message the socket takes only in part is kept and finished first,
// and what is sent meanwhile waits behind it. Used by the link's own thread only.
#include "TickCount.h"

#include <deque>
#include <functional>
#include <memory>

class BrevaneMsgSocket;
class TerminalMonitorMsg;

class TerminalMonitorMsgQueue
{
public:
    TerminalMonitorMsgQueue() = default;
    TerminalMonitorMsgQueue(const TerminalMonitorMsgQueue&) = delete;
    TerminalMonitorMsgQueue& operator=(const TerminalMonitorMsgQueue&) = delete;

    // Not owned; null until the link has its socket.
    void SetSocket(BrevaneMsgSocket* socket) { m_socket = socket; }
    // Drops everything pending and forgets the socket: nothing of a session reaches the next.
    void Reset();

    // 1 sent or kept for later (as a copy), -1 socket error (the message is then neither sent nor
    // kept). The socket may encipher the message's payload in place.
    int Send(TerminalMonitorMsg& message);
    // The same, keeping the message itself: a large one is not copied.
    int Send(std::unique_ptr<TerminalMonitorMsg> message);
    // 1 nothing pending any more, 0 a message is still partly sent, -1 socket error.
    int XmitQueue();

    bool HasPending() const { return m_partial || !m_waiting.empty(); }
    CTickCount GetLastSendTime() const { return m_lastSend; }
    // For tests: bytes of the partial message already out.
    int GetBytesSent() const { return m_bytesSent; }

private:
    // Send's work; `keep` gives what is kept when the message cannot leave at once.
    int SendOrKeep(TerminalMonitorMsg& message, const std::function<std::unique_ptr<TerminalMonitorMsg>()>& keep);

    BrevaneMsgSocket* m_socket = nullptr;
    std::unique_ptr<TerminalMonitorMsg> m_partial;
    std::deque<std::unique_ptr<TerminalMonitorMsg>> m_waiting;
    int m_bytesSent = 0;
    CTickCount m_lastSend;
};
