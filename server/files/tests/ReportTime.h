#pragma once
// The report tests' clock: 14:05:00 on 3 March 2025, local time.
#include <ctime>

inline time_t ReportTime()
{
    std::tm local{};
    local.tm_year = 125;
    local.tm_mon = 2;
    local.tm_mday = 3;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_isdst = -1;
    return mktime(&local);
}
