#include "SessionWake.h"

#include "platform/Wait.h"

#include <chrono>

void CSessionWake::Set(unsigned reasons)
{
    {
        std::lock_guard lock(m_mutex);
        m_set |= reasons;
    }
    m_changed.notify_one();
}

void CSessionWake::Reset()
{
    std::lock_guard lock(m_mutex);
    m_set &= ~static_cast<unsigned>(kCommands);
}

bool CSessionWake::IsSet() const
{
    std::lock_guard lock(m_mutex);
    return (m_set & kCommands) != 0;
}

int CSessionWake::Wait(int timeoutMs)
{
    return Take(kCommands, timeoutMs) != 0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

unsigned CSessionWake::Take(unsigned wanted, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    const auto ready = [&] { return (m_set & wanted) != 0; };
    if (timeoutMs == INFINITE)
        m_changed.wait(lock, ready);
    else
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    const unsigned taken = m_set & wanted;
    m_set &= ~taken;
    return taken;
}
