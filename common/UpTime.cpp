/*
 * Writes a duration in seconds as comma-separated parts from years down to seconds, omitting zero
 * parts except the minutes when seconds are hidden.
 */
#include "UpTime.h"

namespace {

void AddPart(std::string& text, int64_t count, const char* singular, const char* plural)
{
    if (!text.empty()) text += ", ";
    text += std::to_string(count) + " " + (count == 1 ? singular : plural);
}

}  // namespace

std::string CUpTime::Format(bool showSeconds) const
{
    std::string text;
    const int64_t wholeDays = m_seconds / 86400;
    int64_t days = wholeDays;
    // A year is 365 days, used only beyond that: 365 stays "365 days", 366 gives "1 year, 1 day".
    if (days > 365)
    {
        AddPart(text, days / 365, "year", "years");
        days %= 365;
    }
    if (days > 0) AddPart(text, days, "day", "days");
    // Uses wholeDays because days may have lost its years.
    const int64_t hours = m_seconds / 3600 - 24 * wholeDays;
    if (hours > 0) AddPart(text, hours, "hour", "hours");
    const int64_t minutes = m_seconds / 60 % 60;
    if (minutes > 0 || !showSeconds) AddPart(text, minutes, "minute", minutes == 0 ? "minute" : "minutes");
    const int64_t seconds = m_seconds % 60;
    if (showSeconds && seconds > 0) AddPart(text, seconds, "seconds", "seconds");
    return text;
}
