/*
 * Checks when a scheduled event runs next, seen from a given moment. Each table row is turned into
 * an EventSchedule, NextRunTime works out the run, and Describe turns the answer into text with
 * its zone, so a wrong daylight-saving offset shows as well as a wrong hour. The second test feeds
 * values no calendar can hold and expects the state Invalid, not a wrapped-around time.
 */
#include "EventSchedule.h"
#include "TimeZone.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <string>

namespace {

// "YYYY-MM-DD HH:MM" in the local calendar.
int64_t Local(const std::string& text)
{
    tm fields{};
    EXPECT_NE(strptime(text.c_str(), "%Y-%m-%d %H:%M", &fields), nullptr) << text;
    // Lets mktime choose summer or winter time for the date; a fixed 0 would shift summer times by
    // an hour.
    fields.tm_isdst = -1;
    return mktime(&fields);
}

std::string Describe(const NextRun& next)
{
    // The states are told apart: None is a schedule without a next run, such as a weekly one
    // without days, and Invalid a time that cannot be represented.
    if (next.state == NextRun::None) return "none";
    if (next.state == NextRun::Invalid) return "invalid";
    const time_t time = next.time;
    tm fields{};
    localtime_r(&time, &fields);
    char text[64];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M %Z", &fields);
    return text;
}

struct Case
{
    const char* what;
    // 0 runs once, 1 weekly, 2 monthly, 3 yearly and 4 at an interval; the table expects no run
    // for 5 and -1.
    int64_t repeating;
    // A mask with one bit for each weekday from Sunday at 0x01; bits above the seven are ignored,
    // so 0x180 alone means no day.
    int64_t days;
    // Minutes, used by repetition 4; 0 or less gives no run.
    int64_t interval;
    // Gives the day for single, monthly and yearly runs; null becomes 0.
    const char* date;
    // Its time of day is what counts: an event time of 5 January 08:00 still gives 08:00 in
    // December.
    const char* eventTime;
    const char* now;
    const char* expected;
};

constexpr int64_t kMonday = 0x02, kFriday = 0x20, kSunday = 0x01;

// Dates of 2026: 28 March and 24 October are Saturdays before the daylight-saving changes of 29
// March and 25 October; 14 December is a Monday.
const Case kCases[] = {
    {"weekly Monday 08:00 seen at 09:00", 1, kMonday, 0, nullptr, "2026-01-05 08:00", "2026-12-14 09:00", "2026-12-21 08:00 CET"},
    {"weekly Monday 08:00 seen at 07:00", 1, kMonday, 0, nullptr, "2026-01-05 08:00", "2026-12-14 07:00", "2026-12-14 08:00 CET"},
    {"Monday and Friday seen on Wednesday", 1, kMonday | kFriday, 0, nullptr, "2026-01-05 06:30", "2026-12-16 12:00", "2026-12-18 06:30 CET"},
    {"monthly day 31 on the 30th before its time", 2, 0, 0, "2026-01-31 00:00", "2026-01-05 22:00", "2026-04-30 21:00", "2026-04-30 22:00 CEST"},
    {"monthly in December", 2, 0, 0, "2026-01-15 00:00", "2026-01-05 08:00", "2026-12-20 08:00", "2027-01-15 08:00 CET"},
    {"interval of 15 minutes", 4, 0, 15, nullptr, "2026-01-05 08:00", "2026-12-14 09:02", "2026-12-14 09:17 CET"},
    {"yearly as the console writes it", 3, 0, 0, "2025-06-10 00:00", "2026-03-01 09:00", "2026-03-01 12:00", "2026-06-10 09:00 CEST"},
    {"yearly day already past", 3, 0, 0, "2025-06-10 00:00", "2026-03-01 09:00", "2026-06-10 09:00", "2027-06-10 09:00 CEST"},
    {"yearly 29 February in a common year", 3, 0, 0, "2024-02-29 00:00", "2026-01-05 07:00", "2026-01-10 12:00", "2026-02-28 07:00 CET"},
    {"monthly day still ahead this month", 2, 0, 0, "2026-01-20 00:00", "2026-01-05 08:00", "2026-03-01 12:00", "2026-03-20 08:00 CET"},
    {"monthly day 31 in February", 2, 0, 0, "2026-01-31 00:00", "2026-01-05 08:00", "2026-02-10 12:00", "2026-02-28 08:00 CET"},
    {"monthly day 31 after its time on the 30th", 2, 0, 0, "2026-01-31 00:00", "2026-01-05 22:00", "2026-04-30 23:00", "2026-05-31 22:00 CEST"},
    {"once", 0, 0, 0, "2026-05-01 00:00", "2026-01-05 09:15", "2026-04-01 12:00", "2026-05-01 09:15 CEST"},
    {"weekly across the change to summer time", 1, kMonday, 0, nullptr, "2026-01-05 08:00", "2026-03-28 10:00", "2026-03-30 08:00 CEST"},
    {"weekly across the change to winter time", 1, kMonday, 0, nullptr, "2026-07-06 08:00", "2026-10-24 10:00", "2026-10-26 08:00 CET"},
    {"a time missing on the day of the change", 1, kSunday, 0, nullptr, "2026-01-04 02:30", "2026-03-28 12:00", "2026-03-29 03:30 CEST"},
    {"monthly across the change to summer time", 2, 0, 0, "2026-01-02 00:00", "2026-01-05 08:00", "2026-03-10 12:00", "2026-04-02 08:00 CEST"},
    {"unknown repetition", 5, kMonday, 15, "2026-05-01 00:00", "2026-01-05 08:00", "2026-04-01 12:00", "none"},
    {"negative repetition", -1, kMonday, 15, "2026-05-01 00:00", "2026-01-05 08:00", "2026-04-01 12:00", "none"},
    {"weekly without days", 1, 0, 0, nullptr, "2026-01-05 08:00", "2026-04-01 12:00", "none"},
    {"weekly with bits beyond the week only", 1, 0x180, 0, nullptr, "2026-01-05 08:00", "2026-04-01 12:00", "none"},
    {"weekly with a day and bits beyond the week", 1, 0x180 | kFriday, 0, nullptr, "2026-01-05 08:00", "2026-04-01 12:00", "2026-04-03 08:00 CEST"},
    {"interval of 0", 4, 0, 0, nullptr, "2026-01-05 08:00", "2026-04-01 12:00", "none"},
    {"negative interval", 4, 0, -5, nullptr, "2026-01-05 08:00", "2026-04-01 12:00", "none"},
};

}  // namespace

// An interval counts from now: 15 minutes seen at 09:02 give 09:17, not 09:15 as counted from
// 08:00. Day 31 falls back to the last day of a shorter month, so 30 April at 21:00 gives 22:00
// that evening, but at 23:00 it gives 31 May. A run due exactly now has passed: the yearly one
// seen at its own minute moves to 2027.
TEST(EventSchedule, NextRunTimes)
{
    // Must stand before the first call of Local, as the table's times and the expected CET and
    // CEST are those of this zone.
    CTimeZone zone(kCentralEurope);
    for (const Case& c : kCases) {
        EventSchedule schedule;
        schedule.repeating = c.repeating;
        schedule.days = c.days;
        schedule.interval = c.interval;
        schedule.date = c.date ? Local(c.date) : 0;
        schedule.eventTime = Local(c.eventTime);
        EXPECT_EQ(Describe(NextRunTime(schedule, Local(c.now))), c.expected) << c.what;
    }
}

TEST(EventSchedule, TimesBeyondTheCalendarHaveNoRun)
{
    CTimeZone zone(kCentralEurope);
    constexpr int64_t kHuge = std::numeric_limits<int64_t>::max();
    const int64_t now = Local("2026-04-01 12:00");
    for (int64_t repeating : {0, 1, 2, 3}) {
        // All seven days are set, so the weekly case cannot end as None for lack of a day; the
        // event time alone is out of range.
        EventSchedule schedule{repeating, 0x7F, 0, 0, kHuge};
        EXPECT_EQ(NextRunTime(schedule, now).state, NextRun::Invalid) << repeating;
        schedule = EventSchedule{repeating, 0x7F, 0, -kHuge, 0};
        // A weekly schedule does not use the date, so an impossible one does no harm there; the
        // other repetitions need it and fail.
        EXPECT_EQ(NextRunTime(schedule, now).state, repeating == 1 ? NextRun::Scheduled : NextRun::Invalid)
            << repeating;
    }
    // The interval is positive and so accepted as such, but adding that many minutes to now would
    // overflow.
    EXPECT_EQ(NextRunTime(EventSchedule{4, 0, kHuge, 0, 0}, now).state, NextRun::Invalid);
}
