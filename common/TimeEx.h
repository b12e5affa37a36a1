#pragma once
// A point in time (seconds since 1970-01-01 00:00 UTC; 0 stands for no time) with the Windows
// calendar forms it is exchanged in: SYSTEMTIME, FILETIME, DOS date/time words and OLE dates.
#include <cstdint>
#include <string>

// Calendar fields of a local time, laid out as the Windows structure.
struct SYSTEMTIME
{
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// 100-nanosecond intervals since 1601-01-01 00:00 UTC.
struct FILETIME
{
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;
};

class CTimeEx
{
public:
    CTimeEx() = default;
    CTimeEx(int64_t time) : m_time(time) {}
    // Local time. Throws std::out_of_range unless year >= 1900, month 1-12, day 1-31, hour 0-23,
    // minute and second 0-59, and std::invalid_argument when the C library cannot represent it.
    // dst: 1 daylight-saving time, 0 standard time, -1 whichever applies.
    CTimeEx(int year, int month, int day, int hour, int minute, int second, int dst = -1);
    // DOS date and time words (fields outside their ranges roll over as mktime does).
    CTimeEx(uint16_t dosDate, uint16_t dosTime, int dst = -1);
    // Local calendar fields; time 0 for a year before 1900.
    explicit CTimeEx(const SYSTEMTIME& time, int dst = -1);
    // Converted to local time first; time 0 for a year before 1900, std::invalid_argument for a
    // value beyond the FILETIME range (high bit set).
    explicit CTimeEx(const FILETIME& time, int dst = -1);
    // Format 1: "MM/DD/YYYY" at 23:59:59; format 2: "MM/DD/YYYY hh:mm:ss"; one separator
    // character each. Field failures throw as the field constructor; any other format gives time 0.
    CTimeEx(const std::string& text, int format);

    CTimeEx& operator=(int64_t time)
    {
        m_time = time;
        return *this;
    }
    int64_t GetTime() const { return m_time; }
    bool operator==(const CTimeEx&) const = default;

    // Local calendar fields; false when the time has no local form.
    bool GetAsSystemTime(SYSTEMTIME& time) const;
    bool IsLeapYear() const;
    // Days in the local month, -1 when the time has no local form.
    int GetDaysInMonth() const;

private:
    int64_t m_time = 0;
};

// OLE Automation dates: days since 1899-12-30 00:00, the fraction the time of day (for dates before
// then the fraction still counts forwards: -1.25 is 1899-12-29 06:00). Valid from year 100 to 9999.
// Rounded to whole seconds; false outside the range.
bool OleDateToSystemTime(double date, SYSTEMTIME& time);
// False for fields outside their ranges or a year outside 100-9999.
bool SystemTimeToOleDate(const SYSTEMTIME& time, double& date);
// The current local time as an OLE date, in whole seconds.
double GetCurrentOleDate();
