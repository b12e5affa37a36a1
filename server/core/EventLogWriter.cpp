/*
 * Formats a message and hands it to the service module.
 */
#include "EventLogWriter.h"

#include "ServiceModule.h"

#include <cstdio>
#include <vector>

std::string FormatEventText(const char* format, va_list args)
{
    va_list copy;
    // vsnprintf uses up the list it is given, so the first pass gets a copy and `args` stays fresh
    // for the second.
    va_copy(copy, args);
    char small[1024];
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0) return {};
    // The result is the full length: 1023 still fits with its terminator, 1024 needs the larger
    // buffer.
    if (static_cast<size_t>(needed) < sizeof small) return std::string(small, static_cast<size_t>(needed));
    std::vector<char> large(kMaxEventText + 1);
    std::vsnprintf(large.data(), large.size(), format, args);
    return std::string(large.data());
}

void WriteEventLog(int type, const std::string& text) { GetServiceModule().LogEvent(type, text); }

void WriteEventLogF(int type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatEventText(format, args);
    va_end(args);
    WriteEventLog(type, text);
}
