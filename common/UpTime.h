#pragma once
// A duration in seconds with its English worded form ("2 days, 3 hours, 5 minutes").
#include <cstdint>
#include <string>

class CUpTime
{
public:
    CUpTime() = default;
    CUpTime(int64_t seconds) : m_seconds(seconds) {}
    CUpTime(int64_t days, int hours, int minutes, int seconds)
        : m_seconds(days * 86400 + hours * 3600 + minutes * 60 + seconds)
    {
    }

    int64_t GetTotalSeconds() const { return m_seconds; }
    // Years of 365 days (above 365 days only), days, hours and minutes, zero parts left out;
    // minutes always appear without the seconds ("0 minute" for nothing).
    std::string Format(bool showSeconds) const;

private:
    int64_t m_seconds = 0;
};
