// The requester's side of the work other threads hand a link: the window message, the wait for
// the peer's answer and taking the request back when the answer does not come.
#include "SynchronizeBrevane.h"

#include "LogFile.h"
#include "SendServingWait.h"
#include "SyncSettings.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr int kWaitSliceMs = 1000;
constexpr int kWaitAbandoned = 0x80;

}  // namespace

int CSynchronizeBrevane::Submit(UINT message, SyncRequestRecord& record, bool wait, int limitMs)
{
    if (limitMs < 0) limitMs = GetSyncRequestTimeoutMs();
    CEvent* event = wait ? GetEventHandle() : nullptr;
    if (wait && !event) return -1;
    const auto refused = SendMessage(message, reinterpret_cast<WPARAM>(event), reinterpret_cast<LPARAM>(&record));
    if (!refused || *refused != 0)
    {
        if (event) ReturnEventHandle(event);
        return -1;
    }
    if (!wait) return record.failed ? -1 : 0;

    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::SubmitQuery() - waiting for result. event %d\n", event->GetHandle().fd);
    const int waited = WaitForEvent(event, limitMs);
    // A request the link still holds is taken back, so nothing writes into the record later; one
    // it no longer holds was completed (or failed) before the withdrawal.
    const bool withdrawn = waited != 0 && WithdrawRequest(&record);
    ReturnEventHandle(event);
    if (withdrawn)
    {
        if (waited == WAIT_TIMEOUT)
            GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::Submit() - no answer from %s within %d ms, request withdrawn\n",
                             GetPeerAddress().c_str(), limitMs);
        return -1;
    }
    return record.failed ? -1 : 0;
}

int CSynchronizeBrevane::WaitForEvent(CEvent* event, int limitMs)
{
    const int fd = event->GetHandle().fd;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    CSendServingWait wait;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        const int slice = static_cast<int>(std::clamp<int64_t>(left, 0, kWaitSliceMs));
        const int got = wait.Wait(event->GetHandle(), slice);
        if (got != WAIT_TIMEOUT)
        {
            GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::WaitForEvent() - returning %d for event %d\n", got, fd);
            return got;
        }
        // A stopped link may still read the answer; it releases its requesters when it ends.
        if (((m_env.stopping && m_env.stopping()) || IsStopRequested()) && !IsRunning())
        {
            GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::WaitForEvent() - returning WAIT_ABANDONED for event %d\n", fd);
            return kWaitAbandoned;
        }
        if (m_failed)
        {
            GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::WaitForEvent() - returning WAIT_FAILED for event %d\n", fd);
            return -1;
        }
        if (left <= 0) return WAIT_TIMEOUT;
    }
}
