#include "SyncLinkManager.h"

#include <chrono>
#include <cmath>

bool IsValidUptimeDays(double days)
{
    constexpr double kLimit = 3615897.0;
    return std::isfinite(days) && days >= -kLimit && days <= kLimit;
}

bool IsPossiblePeerUptimeDays(double days, std::chrono::system_clock::time_point now)
{
    // No server can have started before the epoch of this server's clock.
    const std::chrono::duration<double, std::ratio<86400>> sinceEpoch = now.time_since_epoch();
    return std::isfinite(days) && days >= 0 && days <= sinceEpoch.count();
}
