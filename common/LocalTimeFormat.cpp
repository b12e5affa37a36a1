/*
 * Formats times by retrying strftime with buffers doubling from 256 bytes to 64 KiB.
 */
#include "LocalTimeFormat.h"

#include <vector>

std::string FormatLocalTime(const std::string& pattern, const tm& local)
{
    if (pattern.empty()) return {};
    // The buffer grows until the text fits.
    for (size_t size = 256; size <= 65536; size *= 2)
    {
        std::vector<char> text(size);
        // strftime returns 0 both for a short buffer and for empty output, so empty output also
        // runs through all sizes.
        if (const size_t length = strftime(text.data(), size, pattern.c_str(), &local); length > 0)
            return std::string(text.data(), length);
    }
    return {};
}

std::string FormatLocalTime(const std::string& pattern, time_t when)
{
    tm local{};
    localtime_r(&when, &local);
    return FormatLocalTime(pattern, local);
}
