#pragma once
// The rows of an object's schedule on a page.
class CEventScheduleConfiguration;
class RightViewPage;

// One row per scheduled event: its type and timetable, with short day names when the long ones
// would run past 100 characters.
void AddScheduleRows(RightViewPage& page, const CEventScheduleConfiguration& schedule);
