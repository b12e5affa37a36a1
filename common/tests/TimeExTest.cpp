/*
 * Checks the conversions between CTimeEx seconds since 1970 and calendar fields, text, DOS stamps,
 * SYSTEMTIME, FILETIME and OLE dates. Tests that depend on local time first construct a CTimeZone,
 * which fixes the zone until the end of the test; expected seconds are then plain constants. Much
 * of the work lies at the edges: which input is refused with an exception, which gives time 0 and
 * which rolls over into the next month or day.
 */
#include "TimeEx.h"
#include "TimeZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

FILETIME FileTimeOf(int64_t unixSeconds)
{
    // FILETIME counts 100 ns steps from 1601, which lies 11,644,473,600 seconds before 1970. The
    // sum must not be negative, so earlier times cannot be built here. The 64-bit count is then
    // split into its low and high halves.
    const uint64_t ticks = static_cast<uint64_t>(unixSeconds + 11'644'473'600) * 10'000'000;
    return FILETIME{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

SYSTEMTIME Fields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    SYSTEMTIME st;
    st.wYear = static_cast<uint16_t>(year);
    st.wMonth = static_cast<uint16_t>(month);
    st.wDay = static_cast<uint16_t>(day);
    st.wHour = static_cast<uint16_t>(hour);
    st.wMinute = static_cast<uint16_t>(minute);
    st.wSecond = static_cast<uint16_t>(second);
    return st;
}

TEST(TimeEx, FieldsAtTheRangeLimits)
{
    // With local time equal to UTC, the expected seconds follow from the fields alone.
    CTimeZone utc("UTC0");
    struct Case { int y, mo, d, h, mi, s; int64_t time; };
    const Case cases[] = {
        {1970, 1, 1, 0, 0, 0, 0},
        {1969, 12, 31, 23, 59, 59, -1},  // mktime's -1 is a real time here
        {1900, 1, 1, 0, 0, 0, -2'208'988'800},
        {2038, 1, 19, 3, 14, 8, 2'147'483'648},
        {9999, 12, 31, 23, 59, 59, 253'402'300'799},
        {2009, 2, 31, 0, 0, 0, CTimeEx(2009, 3, 3, 0, 0, 0).GetTime()},  // day 31 rolls over as mktime does
    };
    for (const Case& c : cases) EXPECT_EQ(CTimeEx(c.y, c.mo, c.d, c.h, c.mi, c.s).GetTime(), c.time) << c.y;

    // Each row has one field just outside its range; the last member is not used. Day 32 is
    // refused for every month, while 31 February above is accepted and becomes 3 March.
    const Case bad[] = {{1899, 12, 31, 23, 59, 59, 0}, {2009, 0, 1, 0, 0, 0, 0},  {2009, 13, 1, 0, 0, 0, 0},
                        {2009, 1, 0, 0, 0, 0, 0},      {2009, 1, 32, 0, 0, 0, 0}, {2009, 1, 1, 24, 0, 0, 0},
                        {2009, 1, 1, 0, 60, 0, 0},     {2009, 1, 1, 0, 0, 60, 0}, {2009, 1, 1, -1, 0, 0, 0}};
    for (const Case& c : bad)
        EXPECT_THROW(CTimeEx(c.y, c.mo, c.d, c.h, c.mi, c.s), std::out_of_range) << c.y << "-" << c.mo << "-" << c.d;
}

TEST(TimeEx, LocalTimeAndDaylightSavingFlag)
{
    CTimeZone zone(kCentralEurope);
    EXPECT_EQ(CTimeEx(2009, 7, 1, 12, 0, 0).GetTime(), 1'246'442'400) << "summer: UTC+2";
    // The extra 0 says that daylight saving is off, so 12:00 is read as UTC+1 and lies one hour
    // later than the same clock time in summer.
    EXPECT_EQ(CTimeEx(2009, 7, 1, 12, 0, 0, 0).GetTime(), 1'246'442'400 + 3600) << "taken as standard time";
    EXPECT_EQ(CTimeEx(2009, 1, 1, 12, 0, 0).GetTime(), 1'230'807'600) << "winter: UTC+1";
    SYSTEMTIME st;
    ASSERT_TRUE(CTimeEx(1'246'442'400).GetAsSystemTime(st));
    EXPECT_EQ(st.wHour, 12);
    // Weekdays count from Sunday as 0, so 3 is Wednesday.
    EXPECT_EQ(st.wDayOfWeek, 3);
}

TEST(TimeEx, TextFormats)
{
    CTimeZone zone(kCentralEurope);
    // Format 1 reads a date alone and stands for the last second of that day; format 2 also reads
    // the time.
    EXPECT_EQ(CTimeEx("12/31/2009", 1), CTimeEx(2009, 12, 31, 23, 59, 59));
    EXPECT_EQ(CTimeEx("07-04.2010", 1), CTimeEx(2010, 7, 4, 23, 59, 59)) << "any separators";
    EXPECT_EQ(CTimeEx("12/31/2009 08:05:07", 2), CTimeEx(2009, 12, 31, 8, 5, 7));
    // An unknown format gives time 0 instead of an exception.
    EXPECT_EQ(CTimeEx("12/31/2009", 3).GetTime(), 0);
    EXPECT_EQ(CTimeEx("12/31/2009", 2), CTimeEx(2009, 12, 31, 0, 0, 0)) << "missing time fields read as 0";
    for (const char* bad : {"13/01/2009", "12/32/2009", "12/31/1899", "", "1/2"})
        EXPECT_THROW(CTimeEx(bad, 1), std::out_of_range) << bad;
    for (const char* bad : {"12/31/2009 24:00:00", "12/31/09 08:05:00", "x"}) EXPECT_THROW(CTimeEx(bad, 2), std::out_of_range) << bad;
}

TEST(TimeEx, DosDateAndTime)
{
    CTimeZone utc("UTC0");
    // The year since 1980 sits above 4 bits of month and 5 bits of day. The time below stores
    // seconds in steps of two, so 3 means 6 seconds.
    const uint16_t date = (2009 - 1980) << 9 | 12 << 5 | 31;
    const uint16_t time = 8 << 11 | 5 << 5 | 3;
    EXPECT_EQ(CTimeEx(date, time), CTimeEx(2009, 12, 31, 8, 5, 6));
    EXPECT_EQ(CTimeEx(uint16_t{0}, uint16_t{0}), CTimeEx(1979, 11, 30, 0, 0, 0)) << "month and day 0 roll back";
    // The fields are 2107, month 15, day 31 and 31:63:62. Month 15 is March 2108, and the 31 hours
    // carry into 1 April, 08:04:02.
    EXPECT_EQ(CTimeEx(uint16_t{0xFFFF}, uint16_t{0xFFFF}), CTimeEx(2108, 4, 1, 8, 4, 2)) << "every field rolls over";
}

TEST(TimeEx, SystemTimeAndFileTime)
{
    CTimeZone zone(kCentralEurope);
    // A year before 1900 gives 0, whereas month 13 below throws.
    EXPECT_EQ(CTimeEx(Fields(1899, 12, 31, 23, 59, 59)).GetTime(), 0);
    EXPECT_EQ(CTimeEx(Fields(2009, 7, 1, 12)).GetTime(), 1'246'442'400);
    EXPECT_THROW(CTimeEx(Fields(2009, 13, 1)), std::out_of_range);

    // The second value is midnight on 1 January 1900 in UTC+1, the earliest time accepted; one
    // second less gives 0 below.
    for (const int64_t t : {int64_t{1'000'000'000}, int64_t{-2'208'992'400}, int64_t{4'102'444'800},
                            // 02:30 local twice: first in summer time, then in standard time
                            int64_t{1'256'430'600}, int64_t{1'256'434'200}})
        EXPECT_EQ(CTimeEx(FileTimeOf(t)).GetTime(), t) << t;
    EXPECT_EQ(CTimeEx(FileTimeOf(-2'208'992'401)).GetTime(), 0) << "1899 in local time";
    EXPECT_EQ(CTimeEx(FILETIME{}).GetTime(), 0) << "1601";
    // With the top bit set, the count no longer fits a signed 64-bit number. The largest that does
    // fit is accepted, even beyond the year 9999.
    EXPECT_THROW(CTimeEx(FILETIME{0, 0x80000000}), std::invalid_argument);
    EXPECT_GT(CTimeEx(FILETIME{0xFFFFFFFF, 0x7FFFFFFF}).GetTime(), 253'402'300'799) << "year 30828";
}

TEST(TimeEx, CalendarHelpers)
{
    CTimeZone utc("UTC0");
    struct Case { int year, month, days; bool leap; };
    // Century years are leap years only when 400 divides them, which separates 2000 from 1900 and
    // 2100.
    const Case cases[] = {{2000, 2, 29, true}, {2100, 2, 28, false}, {1900, 2, 28, false}, {2004, 2, 29, true},
                          {2009, 1, 31, false}, {2009, 4, 30, false}, {2009, 12, 31, false}};
    for (const Case& c : cases)
    {
        const CTimeEx time(c.year, c.month, 15, 12, 0, 0);
        EXPECT_EQ(time.GetDaysInMonth(), c.days) << c.year << "-" << c.month;
        EXPECT_EQ(time.IsLeapYear(), c.leap) << c.year;
    }
}

TEST(OleDate, CalendarFieldsBothWays)
{
    struct Case { double date; SYSTEMTIME fields; int weekday; };
    const Case cases[] = {
        {0.0, Fields(1899, 12, 30), 6},
        {2.5, Fields(1900, 1, 1, 12), 1},
        {-1.25, Fields(1899, 12, 29, 6), 5},  // before the epoch the fraction still counts forwards
        {25569.0, Fields(1970, 1, 1), 4},
        {40179.75, Fields(2010, 1, 1, 18), 5},
        {-657434.0, Fields(100, 1, 1), 5},
        {2958465.0 + 86399.0 / 86400.0, Fields(9999, 12, 31, 23, 59, 59), 5},
    };
    for (const Case& c : cases)
    {
        SYSTEMTIME st;
        ASSERT_TRUE(OleDateToSystemTime(c.date, st)) << c.date;
        EXPECT_EQ(std::tie(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wDayOfWeek),
                  std::tie(c.fields.wYear, c.fields.wMonth, c.fields.wDay, c.fields.wHour, c.fields.wMinute,
                           c.fields.wSecond, c.weekday))
            << c.date;
        double date = 0;
        ASSERT_TRUE(SystemTimeToOleDate(c.fields, date));
        EXPECT_NEAR(date, c.date, 1e-9);
    }
    SYSTEMTIME st;
    // This is 86399.99 seconds, which rounds to 86400 and so moves the date on from the 30th.
    ASSERT_TRUE(OleDateToSystemTime(0.9999999, st));
    EXPECT_EQ(st.wDay, 31) << "rounds to the next midnight";
    // The first two are the nearest whole days outside the range of years 100 to 9999.
    for (const double bad : {-657435.0, 2958466.0, double{NAN}, double{INFINITY}}) EXPECT_FALSE(OleDateToSystemTime(bad, st)) << bad;
    double date = 0;
    // Fields must name a real date here: 29 February 2009 is refused, not rolled over.
    for (const SYSTEMTIME& bad : {Fields(99, 12, 31), Fields(10000, 1, 1), Fields(2009, 2, 29), Fields(2009, 1, 1, 24)})
        EXPECT_FALSE(SystemTimeToOleDate(bad, date)) << bad.wYear;
}

TEST(OleDate, CurrentDateIsToday)
{
    SYSTEMTIME now;
    ASSERT_TRUE(CTimeEx(static_cast<int64_t>(std::time(nullptr))).GetAsSystemTime(now));
    SYSTEMTIME fields;
    ASSERT_TRUE(OleDateToSystemTime(GetCurrentOleDate(), fields));
    EXPECT_EQ(fields.wYear, now.wYear);
    EXPECT_EQ(fields.wDayOfWeek, now.wDayOfWeek);
}

}  // namespace
