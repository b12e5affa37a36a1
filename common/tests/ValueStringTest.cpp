/*
 * Checks three small value types against tables of cases: a time span put into words, a version
 * text compared part by part, and a video mode text that is formatted, parsed and split. Each loop
 * prints the failing input with the mismatch, so a new case needs just one more row. Several rows
 * fix behaviour at the edges, such as zero parts, missing fields and numbers too large for an int.
 */
#include "UpTime.h"
#include "VersionString.h"
#include "VideoModeString.h"

#include <gtest/gtest.h>

namespace {

TEST(UpTime, WordedForm)
{
    struct Case { CUpTime span; const char* withoutSeconds; const char* withSeconds; };
    // Without seconds the minutes are written even when 0; with seconds, parts that are 0 are left
    // out, so an empty span gives "". Exactly 365 days stay days, and years are split off above
    // that: 800 days are 2 * 365 + 70.
    const Case cases[] = {
        {CUpTime(1, 1, 1, 1), "1 day, 1 hour, 1 minute", "1 day, 1 hour, 1 minute, 1 seconds"},
        {CUpTime(365, 0, 0, 0), "365 days, 0 minute", "365 days"},
        {CUpTime(366, 0, 0, 0), "1 year, 1 day, 0 minute", "1 year, 1 day"},
        {CUpTime(800, 3, 5, 0), "2 years, 70 days, 3 hours, 5 minutes", "2 years, 70 days, 3 hours, 5 minutes"},
        {CUpTime(0), "0 minute", ""},
        {CUpTime(59), "0 minute", "59 seconds"},
        {CUpTime(2 * 3600 + 60), "2 hours, 1 minute", "2 hours, 1 minute"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.span.Format(false), c.withoutSeconds) << c.span.GetTotalSeconds();
        EXPECT_EQ(c.span.Format(true), c.withSeconds) << c.span.GetTotalSeconds();
    }
}

TEST(VersionString, NumericComparison)
{
    struct Case { const char* a; const char* b; int sign; };
    // Parts compare as numbers, so 10 beats 9 and "01" equals "1". An extra part makes a version
    // greater even when it is 0, but a trailing dot adds no part.
    const Case cases[] = {
        {"1.2", "1.2", 0},     {"2.0", "10.0", -1},  {"1.10", "1.9", 1},        {"1.2", "1.2.0", -1},
        {"1.2.0", "1.2", 1},   {"01.002", "1.2", 0}, {"", "", 0},               {"", "1", -1},
        {"1.2.", "1.2", 0},    {"7", "", 1},         {"-2147483648", "2147483647", -1},
        {"99999999999", "0", 1},
    };
    for (const Case& c : cases)
    {
        const int result = CVersionString(c.a).Compare(c.b);
        // Compare promises a sign rather than a certain number, so the result is reduced to -1, 0
        // or 1 first.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
    CVersionString dashed("3-10");
    dashed.SetSeparator('-');
    EXPECT_GT(dashed.Compare("3-9"), 0) << "the other text is split at this separator";
}

TEST(VideoModeString, Format)
{
    EXPECT_EQ(CVideoModeString::Format(1024, 768, 24, 60), "1024x768 60Hz 16M Colors");
    // A refresh rate of 0 is left out, and 32 bits have no depth name in the text.
    EXPECT_EQ(CVideoModeString::Format(1024, 768, 32, 0), "1024x768");
    EXPECT_EQ(CVideoModeString::Format(800, 600, 8, 0), "800x600 256 Colors");
    EXPECT_EQ(CVideoModeString::Format(640, 480, 15, 75), "640x480 75Hz 32K Colors");
    EXPECT_EQ(CVideoModeString::Format(1280, 1024, 16, 0), "1280x1024 64K Colors");
}

TEST(VideoModeString, Parse)
{
    struct Case { const char* text; int width, height, bits, refresh; };
    const Case cases[] = {
        {"1024x768 60Hz 16M Colors", 1024, 768, 24, 60},
        {"1024x768 64K Colors", 1024, 768, 16, 0},
        {"FullScreen 256 colors", 999999, 999999, 8, 0},
        {"1024x768", 1024, 768, -1, 0},          // no depth name: left as it was
        {"1024x768 60Hz", 1024, 768, 0, 0},      // "Hz" without a second blank
        {"Auto 75Hz 32K Colors", -1, -1, 15, 75},  // no resolution: left as it was
        {"1024x768 16 Colors", 1024, 768, -1, 0},
    };
    for (const Case& c : cases)
    {
        // Starting at -1 tells a value that was left alone from one that was set to 0.
        int width = -1, height = -1, bits = -1, refresh = -1;
        CVideoModeString(c.text).GetVideoMode(width, height, &bits, &refresh);
        EXPECT_EQ(std::tie(width, height, bits, refresh), std::tie(c.width, c.height, c.bits, c.refresh)) << c.text;
    }
    int width = 0, height = 0;
    CVideoModeString("800x600 60Hz 64K Colors").GetVideoMode(width, height);
    // Both sizes are packed into one number, 8000600, so a single check covers them. The depth and
    // refresh arguments may be left out.
    EXPECT_EQ(width * 10000 + height, 800 * 10000 + 600);
}

TEST(VideoModeString, Split)
{
    struct Case { const char* text; const char* resolution; const char* depth; const char* refresh; };
    // Text without a blank goes whole into the depth, with "Unknown" as resolution. With one blank
    // after "60Hz" missing its depth, the refresh rate becomes "Unknown" instead.
    const Case cases[] = {
        {"1024x768 60Hz 16M Colors", "1024x768", "16M Colors", "60Hz"},
        {"1024x768 64K Colors", "1024x768", "64K Colors", ""},
        {"1024x768", "Unknown", "1024x768", ""},
        {"1024x768 60Hz", "1024x768", "1024x768 60Hz", "Unknown"},
    };
    for (const Case& c : cases)
    {
        // The old content shows that a missing refresh rate is cleared, not just skipped.
        std::string resolution, depth, refresh = "stale";
        CVideoModeString(c.text).Split(resolution, depth, refresh);
        EXPECT_EQ(resolution, c.resolution) << c.text;
        EXPECT_EQ(depth, c.depth) << c.text;
        EXPECT_EQ(refresh, c.refresh) << c.text;
    }
}

}  // namespace
