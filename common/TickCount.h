#pragma once
// Millisecond tick counts of 32 bits and their spans, with unsigned wrap-around arithmetic:
// a time-out is always tested as an elapsed span greater than the limit.
#include <cstdint>

// Milliseconds of the monotonic clock, wrapping every 49.7 days.
uint32_t GetTickCount();
// Tests put their own counter here; null restores the clock.
using TickSource = uint32_t (*)();
void SetTickSource(TickSource source);

class CTickSpan
{
public:
    explicit CTickSpan(uint32_t milliseconds = 0) : m_ms(milliseconds) {}
    uint32_t GetMilliseconds() const { return m_ms; }
    bool operator<(CTickSpan other) const { return m_ms < other.m_ms; }
    bool operator<=(CTickSpan other) const { return m_ms <= other.m_ms; }
    bool operator>(CTickSpan other) const { return m_ms > other.m_ms; }
    bool operator>=(CTickSpan other) const { return m_ms >= other.m_ms; }
    uint32_t GetTotalSeconds() const { return m_ms / 1000; }
    uint32_t GetTotalMinutes() const { return m_ms / 60000; }
    uint32_t GetTotalHours() const { return m_ms / 3600000; }
    uint32_t GetDays() const { return m_ms / 86400000; }

private:
    uint32_t m_ms;
};

class CTickCount
{
public:
    CTickCount() : m_ticks(GetTickCount()) {}
    explicit CTickCount(uint32_t ticks) : m_ticks(ticks) {}
    uint32_t SetToNow() { return m_ticks = GetTickCount(); }
    uint32_t GetTicks() const { return m_ticks; }
    CTickSpan GetElapsed() const { return CTickSpan(GetTickCount() - m_ticks); }
    CTickSpan operator-(CTickCount other) const { return CTickSpan(m_ticks - other.m_ticks); }
    CTickCount operator+(CTickSpan span) const { return CTickCount(m_ticks + span.GetMilliseconds()); }
    bool operator==(uint32_t ticks) const { return m_ticks == ticks; }
    bool operator!=(uint32_t ticks) const { return m_ticks != ticks; }

private:
    uint32_t m_ticks;
};
