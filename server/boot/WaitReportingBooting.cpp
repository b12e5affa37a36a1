/*
 * Pauses a boot session in slices, so that a stop is noticed soon and the boot status does not
 * lapse. WaitReportingBooting writes the status before each step and leaves the sleeping to
 * SleepUnlessStopped.
 */
#include "WaitReportingBooting.h"

#include "RuntimeTableWriters.h"
#include "ServerStop.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr int kStepMs = 5000;
// Twice the length of a step, so a status is still valid when the next step renews it.
constexpr int kValiditySeconds = 10;
// How often a pause looks at the stop flags.
constexpr int kStopCheckMs = 100;

bool Stopped(const std::function<bool()>& stopping)
{
    // An empty `stopping` is allowed; then only the server's flag counts.
    return ServerStopFlag() || (stopping && stopping());
}

}  // namespace

bool SleepUnlessStopped(int milliseconds, const std::function<bool()>& stopping)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (Stopped(stopping)) return false;
        // The last slice is cut to the time left: 250 ms become 100, 100 and about 50.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(kStopCheckMs), end - std::chrono::steady_clock::now()));
    }
    return !Stopped(stopping);
}

bool WaitReportingBooting(CDBThread& db, int64_t terminalId, int milliseconds, const std::function<bool()>& stopping)
{
    // 12000 ms give steps of 5000, 5000 and 2000 with three status writes; 0 or less writes none.
    while (milliseconds > 0)
    {
        const int step = std::min(milliseconds, kStepMs);
        WriteBootStatus(db, terminalId, "Booting", kValiditySeconds);
        if (!SleepUnlessStopped(step, stopping)) return false;
        milliseconds -= step;
    }
    return !Stopped(stopping);
}
