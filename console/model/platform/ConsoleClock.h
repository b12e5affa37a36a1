#pragma once
// Time as the console sees it: ticks, pauses and repeating timers. The program uses the real
// clock; tests put in a clock they advance themselves.
#include <cstdint>
#include <ctime>
#include <functional>

class IConsoleClock
{
public:
    virtual ~IConsoleClock() = default;
    // Milliseconds, wrapping as the system tick count does.
    virtual uint32_t GetTickCount() = 0;
    // Holds the calling thread; runs no events.
    virtual void Pause(int milliseconds) = 0;
    // Calls tick every interval until stopped; returns the timer's handle (never 0).
    virtual int StartTimer(int milliseconds, std::function<void()> tick) = 0;
    virtual void StopTimer(int handle) = 0;
    // The wall-clock time (seconds since the epoch).
    virtual std::time_t GetTime() { return std::time(nullptr); }
};

// The program's clock: the real one unless a test set another.
IConsoleClock& ConsoleClock();
// Null restores the real clock.
void SetConsoleClock(IConsoleClock* clock);
