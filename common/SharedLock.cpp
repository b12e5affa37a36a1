#include "SharedLock.h"

#include "TickCount.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

CSharedLock::CSharedLock(size_t hashSize) : m_levels(hashSize) {}

int CSharedLock::LevelsOf(pid_t thread) const
{
    const auto found = m_levels.find(thread);
    return found == m_levels.end() ? 0 : found->second;
}

template <typename Condition>
bool CSharedLock::WaitFor(Guard& guard, int timeoutMs, Condition condition)
{
    const CTickCount start;
    // Each unlock wakes the waiters; the slices catch a wake-up that came before the wait.
    const int slice = timeoutMs < 0 ? 10 : std::clamp(timeoutMs / 10, 1, 10);
    for (;;)
    {
        if (condition()) return true;
        if (timeoutMs >= 0 && start.GetElapsed() > CTickSpan(static_cast<uint32_t>(timeoutMs))) return false;
        m_changed.wait_for(guard, std::chrono::milliseconds(slice));
    }
}

bool CSharedLock::ReadLock(int timeoutMs)
{
    Guard guard(m_mutex);
    const pid_t self = gettid();
    // A thread that already holds a level goes on: waiting here for a writer that waits for this
    // thread's levels would only end by the time-out.
    if (m_writer != self && LevelsOf(self) == 0 &&
        !WaitFor(guard, timeoutMs, [this] { return m_writer == 0 && m_waitingWriters == 0; }))
        return false;
    ++m_levels[self];
    return true;
}

bool CSharedLock::WriteLock(int timeoutMs)
{
    Guard guard(m_mutex);
    const pid_t self = gettid();
    if (m_writer == self)
    {
        ++m_levels[self];
        ++m_writeLevels;
        return true;
    }
    ++m_waitingWriters;
    // Its own read levels do not block it; set aside, they still keep other writers out, since
    // they come back if this upgrade times out.
    const int kept = LevelsOf(self);
    m_levels.erase(self);
    if (kept > 0) m_setAside[self] = kept;
    const bool exclusive = WaitFor(guard, timeoutMs, [this, self] {
        const size_t othersSetAside = m_setAside.size() - (m_setAside.contains(self) ? 1 : 0);
        return m_writer == 0 && m_levels.empty() && othersSetAside == 0;
    });
    --m_waitingWriters;
    m_setAside.erase(self);
    if (!exclusive)
    {
        if (kept > 0) m_levels[self] = kept;
        m_changed.notify_all();  // readers held back by this writer may go on
        return false;
    }
    m_levels[self] = kept + 1;
    m_writer = self;
    ++m_writeLevels;
    return true;
}

void CSharedLock::Unlock()
{
    {
        std::lock_guard guard(m_mutex);
        const pid_t self = gettid();
        if (m_writer == self && --m_writeLevels == 0) m_writer = 0;
        if (const auto found = m_levels.find(self); found != m_levels.end() && --found->second == 0)
            m_levels.erase(found);
    }
    m_changed.notify_all();
}

void CSharedLock::PrintLocks(std::string& text)
{
    std::lock_guard guard(m_mutex);
    char line[128];
    snprintf(line, sizeof line, "CSharedLock::PrintLocks() - writelockid = 0x%x, writelockcout = %d\n",
             static_cast<unsigned>(m_writer), m_writeLevels);
    text += line;
    for (const auto& [thread, count] : m_levels)
    {
        snprintf(line, sizeof line, "CSharedLock()::PrintLocks() - Thread id = 0x%x, lock count = %d\n",
                 static_cast<unsigned>(thread), count);
        text += line;
    }
}
