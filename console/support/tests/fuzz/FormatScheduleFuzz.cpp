// `ScheduledEvents` rows are server data: any table stream read into a schedule table, each row
// formatted and turned into its event (which rewrites the row), and any five timetable numbers
// formatted. Texts stay short: nothing but the fixed pieces and the local times.
#include "EventScheduleConfiguration.h"
#include "ScheduledEventDataClassFactory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <class T>
T Take(const uint8_t*& data, size_t& size)
{
    T value{};
    const size_t n = std::min(sizeof value, size);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool timeZone = [] {
        setenv("TZ", "UTC", 1);
        tzset();
        return true;
    }();
    (void)timeZone;
    CEventScheduleConfiguration schedule;
    if (schedule.Rows.FromBuffer(std::string_view(reinterpret_cast<const char*>(data), size)) == 0) {
        for (int64_t row = 0; row < schedule.Rows.GetRowCount(); ++row) {
            if (schedule.FormatSchedule(row, false).size() > 200) std::abort();
            CScheduledEventDataClassFactory().CreateFromRow(nullptr, schedule.Rows, row);
        }
    }
    const uint8_t* at = data;
    size_t left = size;
    const auto repeating = Take<int32_t>(at, left);
    const auto days = Take<int32_t>(at, left);
    const auto interval = Take<int64_t>(at, left);
    const auto date = Take<int64_t>(at, left);
    const auto time = Take<int64_t>(at, left);
    for (bool shortNames : {false, true})
        if (FormatSchedule(repeating, days, interval, date, time, shortNames).size() > 200) std::abort();
    return 0;
}
