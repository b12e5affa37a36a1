// The message loop of a link: the socket, an extra event and the thread's window messages in one
// wait, at most 2000 ms at a time, with the keep-alive, console-count and silence tests between.
#include "SynchronizeBrevane.h"

#include "LogFile.h"
#include "SyncMessageCodes.h"
#include "SyncPayload.h"
#include "TickCount.h"

#include <sys/ioctl.h>

#include <vector>

namespace {

constexpr int kWaitMs = 2000;
constexpr uint32_t kKeepAliveMs = 5000;
constexpr uint32_t kConsoleCountMs = 20000;
constexpr uint32_t kSilenceMs = 120000;
// A master sends something at least every 5 s: a slave that heard nothing for longer, or whose
// thread did not run for as long, may be behind.
constexpr uint32_t kBehindMs = 10000;
// A wait that returns this much later than it may have did not run: the process was paused.
constexpr uint32_t kOverrunMs = 1000;
// This much unread from the master at once is a backlog, whatever made it.
constexpr int kBacklogBytes = 64 * 1024;
// How often the master asks a slave taking a stream of changes how far it has applied them.
constexpr uint32_t kPaceMarkMs = 100;
// How long a stopped session still reads for answers it awaits.
constexpr uint32_t kAnswersBeforeEndMs = 3000;

// Bytes the socket holds unread.
int UnreadBytes(int fd)
{
    int bytes = 0;
    return ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : 0;
}

}  // namespace

void CSynchronizeBrevane::ThrowIfStopping()
{
    if (StopWanted()) throw CSyncLinkEnd("stop requested");
    if (m_dropSession.exchange(false)) throw CSyncLinkEnd("session dropped");
}

void CSynchronizeBrevane::NoteBehind(bool ask)
{
    if (!m_slaveSide || !m_synchronised) return;
    if (ask)
    {
        TerminalMonitorMsg marker;
        CSyncPayloadWriter(marker, SYNC_MSG_PROTOCOL_VERSION, kSyncRequest).Finish();
        Transmit(marker);
        ++m_markersOut;
    }
    if (m_catchingUp.exchange(true)) return;
    m_env.manager.UpdateSyncState();
    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::DoMessageQueue() - Catching up with the master %s\n", GetPeerAddress().c_str());
}

void CSynchronizeBrevane::NoteMarkerAnswered()
{
    if (m_markersOut == 0 || --m_markersOut > 0 || Now() - m_lastReceive > kBehindMs) return;
    if (!m_catchingUp.exchange(false)) return;
    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::DoMessageQueue() - Caught up with the master %s\n", GetPeerAddress().c_str());
    m_env.manager.UpdateSyncState();
}

void CSynchronizeBrevane::NoteBehindWhileHeld(CCallerIdentity& caller)
{
    if (!caller.partner || !m_slaveSide) return;
    // Once: the marker goes out with the first notice, and its answer can only come after the change.
    caller.onHeld = [this] {
        if (!m_catchingUp) NoteBehind(true);
    };
}

void CSynchronizeBrevane::SendPaceMark()
{
    const uint32_t now = Now();
    if (!m_paceMarks.empty() && now - m_paceMarks.back() < kPaceMarkMs) return;
    TerminalMonitorMsg marker;
    CSyncPayloadWriter(marker, SYNC_MSG_PROTOCOL_VERSION, kSyncRequest).Finish();
    if (!TrySend(marker)) return;
    if (m_paceMarks.empty()) m_oldestPaceMark = now;
    m_paceMarks.push_back(now);
    m_paceMarkOut = true;
}

void CSynchronizeBrevane::NotePaceMarkAnswered()
{
    m_paceMarks.pop_front();
    if (m_paceMarks.empty())
        m_paceMarkOut = false;
    else
        m_oldestPaceMark = m_paceMarks.front();
}

namespace {

// Read before the clock: a time another thread stores meanwhile is never later than now.
uint32_t AgeOf(const std::atomic<uint32_t>& tick)
{
    const uint32_t then = tick;
    return GetTickCount() - then;
}

}  // namespace

uint32_t CSynchronizeBrevane::GetApplyLagMs() const
{
    return m_paceMarkOut ? AgeOf(m_oldestPaceMark) : 0;
}

bool CSynchronizeBrevane::IsHeardWithin(uint32_t milliseconds) const
{
    return AgeOf(m_lastReceive) <= milliseconds;
}

bool CSynchronizeBrevane::IsReplayingWithin(uint32_t milliseconds) const
{
    return m_peerReplayComing || (m_peerReplayed && AgeOf(m_lastPeerReplay) <= milliseconds);
}

void CSynchronizeBrevane::TellPartnerReplay(bool running)
{
    if (m_partnerReplayTold.exchange(running) == running) return;
    PostMessage(WM_USER_SYNC_REPLAY_NOTICE, running ? 1 : 0, static_cast<LPARAM>(m_session.load()));
}

void CSynchronizeBrevane::TellReplayDone()
{
    PostMessage(WM_USER_SYNC_REPLAY_NOTICE, 0, static_cast<LPARAM>(m_session.load()));
}

void CSynchronizeBrevane::ReadMessages(int wantedType, int wantedIndex, bool& wanted)
{
    for (;;)
    {
        const int got = NextIsAwaitedFile() ? ReceiveAwaitedFile() : m_socket.Receive(m_message);
        if (got < 0)
        {
            const int error = m_socket.GetLastError();
            if (!m_repeating)
                GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::DoMessageQueue() - socket error %d, peer %s, length %u\n",
                                 error, GetPeerAddress().c_str(), m_message.GetLength());
            throw CSyncLinkEnd("socket error");
        }
        if (got == 1)
        {
            m_peerSpoke = true;
            // The first word after a long silence: what the master queued meanwhile may follow.
            if (Now() - m_lastReceive > kBehindMs) NoteBehind(true);
            // A thread paused or held up between two messages never comes back to the wait: the
            // backlog behind it shows here.
            else if (m_slaveSide && !m_catchingUp && UnreadBytes(m_socket.GetHandle()) >= kBacklogBytes)
                NoteBehind(true);
            m_lastReceive = Now();
            int index = -1;
            if (ParseMessage(index) == 1)
            {
                const int code = m_message.GetCode();
                if (wantedType > 0 && code == wantedType && index == wantedIndex)
                {
                    GetLogFile().Log(LOG_SYNC,
                                     "CSynchronizeBrevane::DoMessageQueue() - Received message we are waiting for. Type %d, index %d\n",
                                     code, index);
                    wanted = true;
                }
                else if (wantedType == -1 && (wantedIndex == -1 || wantedIndex == index))
                    wanted = true;
            }
        }
        if (m_queue.XmitQueue() < 0) throw CSyncLinkEnd("send failed");
        if (got == 0 || wanted) return;
    }
}

int CSynchronizeBrevane::WaitForInput(std::span<const WaitHandle> handles, int timeoutMs)
{
    const auto window = GetWindow();
    return window ? window->WaitForInput(handles, timeoutMs, true) : WaitForMultipleObjects(handles, timeoutMs);
}

void CSynchronizeBrevane::ReadAnswersBeforeEnd()
{
    const uint32_t start = Now();
    try
    {
        while (m_socket.GetHandle() >= 0 && CountPendingResponses() > 0)
        {
            const uint32_t spent = Now() - start;
            if (spent >= kAnswersBeforeEndMs) return;
            const WaitHandle socket = m_socket.GetWaitHandle();
            const int signalled = WaitForInput(std::span<const WaitHandle>(&socket, 1), static_cast<int>(kAnswersBeforeEndMs - spent));
            if (signalled == 1)
                PumpWindowMessages();
            else if (signalled == 0 || signalled == WAIT_FAILED)
            {
                bool wanted = false;
                ReadMessages(0, 0, wanted);
                if (signalled == WAIT_FAILED) return;
            }
            else
                return;
        }
    }
    catch (const std::exception& error)
    {
        // The session ends all the same; whoever still waits is released with it.
        GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::SyncFunction() - Caught exception from DoMessageQueue(): %s\n", error.what());
    }
}

bool CSynchronizeBrevane::DoMessageQueue(int timeoutMs, int wantedType, int wantedIndex, const WaitHandle* extra)
{
    const uint32_t start = Now();
    int interval = kWaitMs;
    for (;;)
    {
        std::vector<WaitHandle> handles{m_socket.GetWaitHandle()};
        if (extra) handles.push_back(*extra);
        // What the socket took only in part goes on as soon as it can take more.
        const bool pending = m_queue.HasPending();
        if (pending) handles.push_back({m_socket.GetWaitHandle().fd, false, true});
        const uint32_t waited = Now();
        const int signalled = WaitForInput(handles, interval);
        // A thread that did not run for a while (the process was paused) may have a backlog waiting.
        if (Now() - waited > static_cast<uint32_t>(interval) + kOverrunMs || Now() - m_lastTurn > kBehindMs ||
            (m_slaveSide && signalled == 0 && UnreadBytes(m_socket.GetHandle()) >= kBacklogBytes))
            NoteBehind(true);
        m_lastTurn = Now();
        interval = kWaitMs;
        if (signalled == 0)
        {
            bool wanted = false;
            ReadMessages(wantedType, wantedIndex, wanted);
            if (wanted) return true;
            // A busy socket always comes first: the awaited end must not wait for a quiet moment.
            if (extra && WaitForMultipleObjects(std::span<const WaitHandle>(extra, 1), 0) == 0) return true;
        }
        else if (signalled == static_cast<int>(handles.size()))
        {
            PumpWindowMessages();
            interval = 0;
        }
        else if (extra && signalled == 1)
            return true;
        else if (signalled == WAIT_FAILED)
        {
            // A reset connection: what the peer sent before it is still read and handled first.
            bool wanted = false;
            ReadMessages(wantedType, wantedIndex, wanted);
            if (wanted) return true;
            throw CSyncLinkEnd("wait failed");
        }
        else if (pending && signalled == static_cast<int>(handles.size()) - 1)
        {
            if (m_queue.XmitQueue() < 0) throw CSyncLinkEnd("send failed");
        }
        else if (m_queue.HasPending())
        {
            GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::DoMessageQueue() - xmit pending messages in queue\n");
            if (m_queue.XmitQueue() < 0) throw CSyncLinkEnd("send failed");
        }

        ThrowIfStopping();
        if (wantedType == kUntilCopyWanted && m_copyWanted) return true;
        const uint32_t now = Now();
        if (timeoutMs >= 0 && now - start > static_cast<uint32_t>(timeoutMs)) return false;
        if (m_env.manager.IsMaster() && m_peerVersion >= 2 && now - m_lastConsoleCountRequest > kConsoleCountMs)
        {
            TerminalMonitorMsg request;
            CSyncPayloadWriter(request, SYNC_MSG_CONSOLE_COUNT, kSyncRequest).Finish();
            Transmit(request);
            // The peer answers once it has applied everything sent before.
            m_journalSeqAsked.push_back(m_synchronised ? m_lastJournalSeqSent : 0);
            m_lastConsoleCountRequest = now;
        }
        if (now - m_queue.GetLastSendTime().GetTicks() > kKeepAliveMs)
        {
            TerminalMonitorMsg keepAlive;
            CSyncPayloadWriter(keepAlive, SYNC_MSG_KEEPALIVE, kSyncRequest).Finish();
            Transmit(keepAlive);
        }
        if (now - m_lastReceive > kBehindMs) NoteBehind(false);
        if (now - m_lastReceive > kSilenceMs)
        {
            GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::DoMessageQueue() - no message for 120 s, peer %s\n",
                             GetPeerAddress().c_str());
            return false;
        }
    }
}
