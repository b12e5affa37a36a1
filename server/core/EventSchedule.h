#pragma once
// When a scheduled event runs next. Times are seconds since 1970 read in the local calendar; days
// are added in calendar fields, so an event keeps its time of day across daylight-saving changes.
#include <cstdint>

class CDataTable;

// The schedule columns of one ScheduledEvents row.
struct EventSchedule
{
    // 0 once, 1 weekly on Days, 2 monthly, 3 yearly, 4 every Interval minutes.
    int64_t repeating = 1;
    // Bit 0 Sunday ... bit 6 Saturday.
    int64_t days = 0;
    int64_t interval = 0;
    // The day of a one-shot event, the day of month of a monthly one, month and day of a yearly one.
    int64_t date = 0;
    // Its time of day is the event's.
    int64_t eventTime = 0;

    bool operator==(const EventSchedule&) const = default;
};

struct NextRun
{
    enum State
    {
        // `time` holds the next run.
        Scheduled,
        // The schedule names no further run: an unknown kind, a week without days, no interval.
        None,
        // A time of the schedule cannot be broken into calendar fields or built back.
        Invalid,
    };
    State state = None;
    int64_t time = 0;
};

EventSchedule ReadEventSchedule(const CDataTable& events, int64_t row);

// A day of this month or year is taken while it is still ahead of now; a day beyond the end of a
// month becomes its last day.
NextRun NextRunTime(const EventSchedule& schedule, int64_t now);

// The first weekday (1 Sunday ... 7 Saturday) of the mask after w, w itself when the mask holds
// only w; 0 when the mask holds no day of the week.
int NextWeekday(int64_t mask, int w);
