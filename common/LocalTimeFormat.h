#pragma once
// strftime into a text of any length.
#include <ctime>
#include <string>

// The pattern formatted with the local time; empty for a pattern that formats to nothing or to
// more than 64 KiB.
std::string FormatLocalTime(const std::string& pattern, const tm& local);
std::string FormatLocalTime(const std::string& pattern, time_t when);
