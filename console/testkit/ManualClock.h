#pragma once
// A console clock that only moves when the test advances it; timers fire in time order as it
// passes them. A pause moves the time on without firing timers, as no events run inside a call.
#include "ConsoleClock.h"

#include <map>

class CManualClock final : public IConsoleClock
{
public:
    // Installs itself as the program's clock for its lifetime.
    CManualClock();
    ~CManualClock() override;
    CManualClock(const CManualClock&) = delete;
    CManualClock& operator=(const CManualClock&) = delete;

    uint32_t GetTickCount() override { return m_now; }
    void Pause(int milliseconds) override;
    int StartTimer(int milliseconds, std::function<void()> tick) override;
    void StopTimer(int handle) override;

    // The wall clock starts at the time set and moves with the ticks.
    std::time_t GetTime() override { return m_wallStart + (m_now - 1000) / 1000; }
    void SetTime(std::time_t time) { m_wallStart = time - (m_now - 1000) / 1000; }
    void Advance(int milliseconds);
    int GetPausedMilliseconds() const { return m_paused; }
    size_t GetTimerCount() const { return m_timers.size(); }

private:
    struct Timer
    {
        int interval;
        uint32_t due;
        std::function<void()> tick;
    };
    uint32_t m_now = 1000;
    std::time_t m_wallStart = 1766390400;
    int m_paused = 0;
    int m_last = 0;
    std::map<int, Timer> m_timers;
};
