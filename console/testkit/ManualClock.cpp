/*
 * Keeps time as a counter that the test moves, with the timers in a map by handle. Advance steps
 * from one due time to the next, so a tick reads its own due time as the current one.
 */
#include "ManualClock.h"

CManualClock::CManualClock() { SetConsoleClock(this); }

CManualClock::~CManualClock() { SetConsoleClock(nullptr); }

void CManualClock::Pause(int milliseconds)
{
    m_now += uint32_t(milliseconds);
    m_paused += milliseconds;
}

int CManualClock::StartTimer(int milliseconds, std::function<void()> tick)
{
    m_timers[++m_last] = Timer{milliseconds, m_now + uint32_t(milliseconds), std::move(tick)};
    return m_last;
}

void CManualClock::StopTimer(int handle) { m_timers.erase(handle); }

void CManualClock::Advance(int milliseconds)
{
    const uint32_t end = m_now + uint32_t(milliseconds);
    for (;;) {
        // The earliest timer due by the end; a tick may start or stop timers.
        auto next = m_timers.end();
        // Signed differences keep the order right when the counter wraps past 32 bits. Of timers
        // due together, the lowest handle fires first.
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (int32_t(end - it->second.due) >= 0 && (next == m_timers.end() || int32_t(next->second.due - it->second.due) > 0))
                next = it;
        if (next == m_timers.end()) break;
        m_now = next->second.due;
        next->second.due += uint32_t(next->second.interval);
        // The copy keeps the function alive when the tick stops its own timer.
        const std::function<void()> tick = next->second.tick;
        tick();
    }
    m_now = end;
}
