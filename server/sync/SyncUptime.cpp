#include "SyncLinkManager.h"

#include <cmath>

bool IsValidUptimeDays(double days)
{
    constexpr double kLimit = 3615897.0;
    return std::isfinite(days) && days >= -kLimit && days <= kLimit;
}
