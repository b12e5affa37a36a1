/*
 * Converts a moment between UTC seconds and the Windows calendar forms. Calendar fields and DOS
 * words become seconds through mktime in MakeTime, and seconds become fields through localtime_r
 * in LocalFields, so both directions depend on the process time zone. The SYSTEMTIME, FILETIME and
 * text constructors build a temporary from fields and assign it, which gives them the field
 * constructor's range checks. The two OLE conversions use no time zone and work on day counts from
 * 1970-01-01.
 */
#include "TimeEx.h"

#include "Atoi.h"

#include <cmath>
#include <ctime>
#include <stdexcept>

namespace {

constexpr int64_t kFileTimeTicksPerSecond = 10'000'000;
constexpr int64_t kFileTimeToUnixSeconds = 11'644'473'600;  // 1601-01-01 to 1970-01-01
constexpr int64_t kOleEpochFromUnixDays = -25'569;            // 1899-12-30 as days since 1970-01-01
constexpr double kOleMinDate = -657'434.0;                   // 0100-01-01
constexpr double kOleMaxDate = 2'958'466.0;                  // 10000-01-01, exclusive

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years run from March here, so January and February count to the year before and the leap day
    // comes last, where it shifts no later month.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted to get the floor: year -1
    // falls in era -1 with yoe 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01; for the
    // latter this is 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. Day 0 has doe 135080, so (135080 - 92 + 3 -
    // 0) / 365 = 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The month must be 1 to 12, as it indexes the table unchecked.
int DaysInMonth(int64_t year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// mktime of local fields; false when they cannot be represented. mktime's -1 is also a valid
// time (one second before 1970), so the untouched weekday tells failure apart.
bool MakeTime(std::tm fields, int64_t& time)
{
    fields.tm_wday = -1;
    const std::time_t t = std::mktime(&fields);
    if (t == static_cast<std::time_t>(-1) && fields.tm_wday == -1) return false;
    time = t;
    return true;
}

bool LocalFields(int64_t time, std::tm& fields)
{
    const std::time_t t = static_cast<std::time_t>(time);
    return localtime_r(&t, &fields) != nullptr;
}

SYSTEMTIME ToSystemTime(const std::tm& fields)
{
    SYSTEMTIME st;
    st.wYear = static_cast<uint16_t>(fields.tm_year + 1900);
    st.wMonth = static_cast<uint16_t>(fields.tm_mon + 1);
    st.wDayOfWeek = static_cast<uint16_t>(fields.tm_wday);
    st.wDay = static_cast<uint16_t>(fields.tm_mday);
    st.wHour = static_cast<uint16_t>(fields.tm_hour);
    st.wMinute = static_cast<uint16_t>(fields.tm_min);
    st.wSecond = static_cast<uint16_t>(fields.tm_sec);
    return st;
}

// The characters [first, first + count) as far as the text has them, as CString::Mid gives them.
std::string Mid(const std::string& text, size_t first, size_t count)
{
    // substr throws when first lies beyond the end, so short text has to be caught here.
    return first < text.size() ? text.substr(first, count) : std::string();
}

}  // namespace

CTimeEx::CTimeEx(int year, int month, int day, int hour, int minute, int second, int dst)
{
    // The day is checked against 31 only; mktime rolls the excess over, so 30 February 2023
    // becomes 2 March.
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        throw std::out_of_range("date or time field out of range");
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = dst;
    if (!MakeTime(fields, m_time)) throw std::invalid_argument("time not representable");
}

CTimeEx::CTimeEx(uint16_t dosDate, uint16_t dosTime, int dst)
{
    std::tm fields{};
    // DOS time counts seconds in steps of two, and DOS years start at 1980. A date word of 0x5A21
    // splits into year 45, month 1, day 1, which is 2025-01-01.
    fields.tm_sec = (dosTime & 0x1F) * 2;
    fields.tm_min = (dosTime >> 5) & 0x3F;
    fields.tm_hour = dosTime >> 11;
    fields.tm_mday = dosDate & 0x1F;
    fields.tm_mon = ((dosDate >> 5) & 0x0F) - 1;
    fields.tm_year = (dosDate >> 9) + 80;
    fields.tm_isdst = dst;
    if (!MakeTime(fields, m_time)) throw std::invalid_argument("time not representable");
}

CTimeEx::CTimeEx(const SYSTEMTIME& time, int dst)
{
    if (time.wYear < 1900) return;
    *this = CTimeEx(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, dst);
}

CTimeEx::CTimeEx(const FILETIME& time, int dst)
{
    const uint64_t ticks = uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
    // A set high bit would turn negative in the signed cast below.
    if (ticks > static_cast<uint64_t>(INT64_MAX)) throw std::invalid_argument("FILETIME out of range");
    const int64_t seconds = static_cast<int64_t>(ticks) / kFileTimeTicksPerSecond - kFileTimeToUnixSeconds;
    std::tm fields{};
    if (!LocalFields(seconds, fields)) throw std::invalid_argument("FILETIME has no local time");
    if (fields.tm_year < 0) return;
    // Without a given flag the local form's own flag keeps the hour that repeats at the end of
    // daylight-saving time exact.
    *this = CTimeEx(ToSystemTime(fields), dst == -1 ? fields.tm_isdst : dst);
}

CTimeEx::CTimeEx(const std::string& text, int format)
{
    if (format == 1)
    {
        // The year comes from the last four characters, not from a fixed position; shorter text
        // gives year 0, which the field constructor rejects.
        const int year = text.size() >= 4 ? Atoi(text.substr(text.size() - 4)) : 0;
        *this = CTimeEx(year, Atoi(Mid(text, 0, 2)), Atoi(Mid(text, 3, 2)), 23, 59, 59);
    }
    else if (format == 2)
    {
        *this = CTimeEx(Atoi(Mid(text, 6, 4)), Atoi(Mid(text, 0, 2)), Atoi(Mid(text, 3, 2)), Atoi(Mid(text, 11, 2)),
                        Atoi(Mid(text, 14, 2)), Atoi(Mid(text, 17, 2)));
    }
}

bool CTimeEx::GetAsSystemTime(SYSTEMTIME& time) const
{
    std::tm fields{};
    // The year has to fit the unsigned 16-bit wYear.
    if (!LocalFields(m_time, fields) || fields.tm_year + 1900 > UINT16_MAX || fields.tm_year < -1900) return false;
    time = ToSystemTime(fields);
    return true;
}

bool CTimeEx::IsLeapYear() const
{
    std::tm fields{};
    return LocalFields(m_time, fields) && IsLeap(int64_t{fields.tm_year} + 1900);
}

int CTimeEx::GetDaysInMonth() const
{
    std::tm fields{};
    if (!LocalFields(m_time, fields)) return -1;
    return DaysInMonth(int64_t{fields.tm_year} + 1900, fields.tm_mon + 1);
}

bool OleDateToSystemTime(double date, SYSTEMTIME& time)
{
    // Written as a negation so that NaN, which fails both comparisons, is refused too.
    if (!(date >= kOleMinDate && date < kOleMaxDate)) return false;
    double whole = std::trunc(date);
    int64_t seconds = std::llround(std::fabs(date - whole) * 86400.0);
    int64_t days = static_cast<int64_t>(whole);
    // Rounding can reach a full day: 1.999999 gives 86400 seconds and becomes day 2 at 00:00, and
    // -1.999999 becomes day 0.
    if (seconds >= 86400)
    {
        seconds -= 86400;
        ++days;
    }
    const int64_t unixDays = days + kOleEpochFromUnixDays;
    int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(unixDays, year, month, day);
    // The carry can push the last valid day into year 10000, which the range test above did not
    // catch.
    if (year > 9999) return false;
    time.wYear = static_cast<uint16_t>(year);
    time.wMonth = static_cast<uint16_t>(month);
    time.wDay = static_cast<uint16_t>(day);
    // Day 0 was a Thursday (4). The second modulo lifts negative remainders: day -5 gives -1, then
    // 6, a Saturday.
    time.wDayOfWeek = static_cast<uint16_t>(((unixDays + 4) % 7 + 7) % 7);
    time.wHour = static_cast<uint16_t>(seconds / 3600);
    time.wMinute = static_cast<uint16_t>(seconds / 60 % 60);
    time.wSecond = static_cast<uint16_t>(seconds % 60);
    time.wMilliseconds = 0;
    return true;
}

bool SystemTimeToOleDate(const SYSTEMTIME& time, double& date)
{
    // The month must be tested before DaysInMonth uses it as an index.
    if (time.wYear < 100 || time.wYear > 9999 || time.wMonth < 1 || time.wMonth > 12 || time.wDay < 1 ||
        time.wDay > DaysInMonth(time.wYear, time.wMonth) || time.wHour > 23 || time.wMinute > 59 || time.wSecond > 59)
        return false;
    const int64_t days = DaysFromCivil(time.wYear, time.wMonth, time.wDay) - kOleEpochFromUnixDays;
    const double fraction = (time.wHour * 3600 + time.wMinute * 60 + time.wSecond) / 86400.0;
    // The time of day is added away from zero: 1899-12-29 06:00 has days -1 and fraction 0.25,
    // giving -1.25.
    date = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    return true;
}

double GetCurrentOleDate()
{
    SYSTEMTIME now;
    double date = 0.0;
    if (CTimeEx(static_cast<int64_t>(std::time(nullptr))).GetAsSystemTime(now)) SystemTimeToOleDate(now, date);
    return date;
}
