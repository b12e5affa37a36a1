/*
 * Checks that FormatEventText fills in printf arguments and cuts a text to its first kMaxEventText
 * characters.
 */
#include "EventLogWriter.h"

#include <gtest/gtest.h>

namespace {

// The attribute has the compiler check the arguments against the format, as it does for printf.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatEventText(format, args);
    // The text is already a string of its own here, so the argument list can be ended before
    // returning.
    va_end(args);
    return text;
}

TEST(EventLogWriter, TextsStayWholeUpToTheLimitAndAreCutBeyondIt)
{
    for (const size_t length : {size_t{1023}, size_t{1024}, kMaxEventText}) {
        const std::string text(length, 'x');
        EXPECT_EQ(Format("%s", text.c_str()), text) << length;
    }
    const std::string longer(40000, 'y');
    EXPECT_EQ(Format("%s", longer.c_str()), longer.substr(0, kMaxEventText));
    EXPECT_EQ(Format("Database is corrupt: %s", "page 4"), "Database is corrupt: page 4");
}

}  // namespace
