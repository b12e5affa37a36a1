#pragma once
// The TIME value terminals set their clock from: UTC, "%B %d %H:%M:%S %Y" with English month names
// whatever the locale.
#include <ctime>
#include <string>

// "" when the time cannot be broken down.
std::string ConfigurationTime(std::time_t now);
