/*
 * Reads each listener setting with the struct's default as fallback and forces the numbers into
 * range.
 */
#include "TerminalListenerOptions.h"

#include "platform/Settings.h"

#include <algorithm>

TerminalListenerOptions ReadTerminalListenerOptions()
{
    TerminalListenerOptions options;
    options.bindAddress = GetSettingString("TerminalBindAddress", options.bindAddress);
    // Clamped as 64 bits before the cast, so a large value cannot wrap: 70000 becomes 65535 and -5
    // becomes 0.
    options.port = static_cast<int>(std::clamp<int64_t>(GetSettingInt("TerminalPort", options.port), 0, 65535));
    options.openingTimeoutMs =
        static_cast<int>(std::clamp<int64_t>(GetSettingInt("TerminalOpeningTimeout", options.openingTimeoutMs), 1, 3600000));
    options.maxConnections =
        static_cast<int>(std::clamp<int64_t>(GetSettingInt("MaxTerminalConnections", options.maxConnections), 1, 1000000));
    return options;
}
