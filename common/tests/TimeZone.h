#pragma once
// Runs a test in a fixed local time zone, restoring the process's own afterwards.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

class CTimeZone
{
public:
    explicit CTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~CTimeZone()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    CTimeZone(const CTimeZone&) = delete;
    CTimeZone& operator=(const CTimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};

// Central European time with its daylight-saving rules, without needing the zone database.
inline constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
