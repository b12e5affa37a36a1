#include "ConfigurationTime.h"

#include <array>
#include <cstdio>

namespace {

constexpr std::array<const char*, 12> kMonths{"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};

}  // namespace

std::string ConfigurationTime(std::time_t now)
{
    std::tm parts{};
    if (gmtime_r(&now, &parts) == nullptr || parts.tm_mon < 0 || parts.tm_mon > 11) return "";
    char text[64];
    std::snprintf(text, sizeof text, "%s %02d %02d:%02d:%02d %d", kMonths[static_cast<size_t>(parts.tm_mon)],
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, parts.tm_year + 1900);
    return text;
}
