/*
 * Works out the next run of a stored schedule as seen from `now`. Minute intervals are plain
 * arithmetic; the calendar kinds turn seconds into local fields, change those and build them back.
 * EventTime gives the time of day, Date the day, and `now` the current week, month or year. A
 * failed conversion ends as Invalid, apart from None for a schedule without a further run.
 */
#include "EventSchedule.h"

#include "DataTable.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <optional>

namespace {

constexpr int64_t kWeekMask = 0x7F;

std::optional<tm> ToLocal(int64_t seconds)
{
    const time_t time = seconds;
    tm fields{};
    if (!localtime_r(&time, &fields)) return std::nullopt;
    return fields;
}

// The fields built back into a time; the library decides daylight saving and normalises days
// beyond the month and times that do not exist that day.
std::optional<int64_t> FromLocal(tm fields)
{
    fields.tm_isdst = -1;
    const time_t time = mktime(&fields);
    // mktime reports failure as -1, so the last second before 1970 counts as a failure too.
    if (time == static_cast<time_t>(-1)) return std::nullopt;
    return time;
}

// Counts as tm does, years from 1900 and months from 0: year 124, month 1 is February 2024 and
// gives 29.
int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int full = year + 1900;
    const bool leap = (full % 4 == 0 && full % 100 != 0) || full % 400 == 0;
    return month == 1 && leap ? 29 : kDays[month];
}

// The day in the month, at the time of day, with the day lowered to the month's last.
tm OnDay(int year, int month, int day, const tm& timeOfDay)
{
    tm fields{};
    fields.tm_year = year;
    fields.tm_mon = month;
    // Day 31 in April becomes 30; unclamped, mktime would carry it over to 1 May.
    fields.tm_mday = std::min(day, DaysInMonth(year, month));
    fields.tm_hour = timeOfDay.tm_hour;
    fields.tm_min = timeOfDay.tm_min;
    fields.tm_sec = timeOfDay.tm_sec;
    return fields;
}

NextRun At(std::optional<int64_t> time)
{
    if (!time) return {NextRun::Invalid, 0};
    return {NextRun::Scheduled, *time};
}

// Example: it is Wednesday (w 4), the time of day has passed, and the mask holds Monday and
// Wednesday (0x0A). NextWeekday gives 2, and (2 - 4 + 7) % 7 = 5 days later is Monday.
NextRun Weekly(int64_t mask, const tm& today, const tm& timeOfDay, int64_t now)
{
    tm fields = OnDay(today.tm_year, today.tm_mon, today.tm_mday, timeOfDay);
    const int w = today.tm_wday + 1;
    if (mask & (int64_t{1} << (w - 1))) {
        const std::optional<int64_t> todayAt = FromLocal(fields);
        if (!todayAt) return {NextRun::Invalid, 0};
        // A run due exactly now counts as past, so the same second is not scheduled again.
        if (*todayAt > now) return {NextRun::Scheduled, *todayAt};
    }
    const int d = NextWeekday(mask, w);
    if (d == 0) return {NextRun::None, 0};
    // With only today's weekday set the formula would give 0 days, hence the full week. The sum
    // may pass the month's end, which mktime carries over.
    fields.tm_mday += d == w ? 7 : (d - w + 7) % 7;
    return At(FromLocal(fields));
}

// This month's (or this year's) day while it is ahead, else the next month's (or year's).
NextRun MonthlyOrYearly(bool yearly, const tm& date, const tm& today, const tm& timeOfDay, int64_t now)
{
    int year = today.tm_year;
    int month = yearly ? date.tm_mon : today.tm_mon;
    std::optional<int64_t> time = FromLocal(OnDay(year, month, date.tm_mday, timeOfDay));
    if (time && *time <= now) {
        if (yearly) {
            ++year;
        } else if (++month > 11) {
            month = 0;
            ++year;
        }
        // Built again from the original day, so a short month leaves no trace: day 31 gives 30
        // April, then 31 May.
        time = FromLocal(OnDay(year, month, date.tm_mday, timeOfDay));
    }
    return At(time);
}

}  // namespace

EventSchedule ReadEventSchedule(const CDataTable& events, int64_t row)
{
    EventSchedule schedule;
    schedule.repeating = events.GetInt64(row, "Repeating");
    schedule.days = events.GetInt64(row, "Days");
    schedule.interval = events.GetInt64(row, "Interval");
    schedule.date = events.GetInt64(row, "Date");
    schedule.eventTime = events.GetInt64(row, "EventTime");
    return schedule;
}

NextRun NextRunTime(const EventSchedule& schedule, int64_t now)
{
    if (schedule.repeating == 4) {
        if (schedule.interval <= 0) return {NextRun::None, 0};
        // Dividing the room left by 60 finds an overflow before the multiplication below could
        // cause it.
        if (schedule.interval > (std::numeric_limits<int64_t>::max() - now) / 60) return {NextRun::Invalid, 0};
        return {NextRun::Scheduled, now + schedule.interval * 60};
    }
    if (schedule.repeating < 0 || schedule.repeating > 3) return {NextRun::None, 0};
    const std::optional<tm> today = ToLocal(now);
    const std::optional<tm> timeOfDay = ToLocal(schedule.eventTime);
    if (!today || !timeOfDay) return {NextRun::Invalid, 0};
    if (schedule.repeating == 1) return Weekly(schedule.days & kWeekMask, *today, *timeOfDay, now);
    const std::optional<tm> date = ToLocal(schedule.date);
    if (!date) return {NextRun::Invalid, 0};
    // Not compared with `now`, so a one-shot event in the past also comes back as Scheduled.
    if (schedule.repeating == 0) return At(FromLocal(OnDay(date->tm_year, date->tm_mon, date->tm_mday, *timeOfDay)));
    return MonthlyOrYearly(schedule.repeating == 3, *date, *today, *timeOfDay, now);
}

int NextWeekday(int64_t mask, int w)
{
    mask &= kWeekMask;
    if (mask == 0) return 0;
    // Starts on the day after w, with 7 wrapping to 1, and tries w itself last.
    for (int d = w % 7 + 1;; d = d % 7 + 1) {
        if (mask & (int64_t{1} << (d - 1))) return d;
        if (d == w) return w;
    }
}
