// The multicast stream's pace: losses widen the gap between group sends, clean runs narrow it, within
// its bounds.
#include "TftpStreamPace.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Gap = CTftpStreamPace::Gap;
using Clock = CTftpStreamPace::Clock;

constexpr CTftpStreamPace::Limits kLimits{Gap(40), Gap(200), 4};

// Each step one microsecond after the last: 's' a block sent, 'L' a block sent at the last send
// asked for again, 'o' the stream's first block asked for again.
Gap GapAfter(const std::string& steps)
{
    CTftpStreamPace pace(kLimits);
    const Clock::time_point start = Clock::now();
    Clock::time_point now = start, lastSend = start;
    for (const char step : steps) {
        now += Gap(1);
        if (step == 's') {
            pace.Sent(now);
            lastSend = now;
        } else {
            pace.Lost(step == 'L' ? lastSend : start + Gap(1), now);
        }
    }
    return pace.CurrentGap();
}

TEST(TftpStreamPace, LossesWidenTheGapAndCleanRunsNarrowItWithinItsBounds)
{
    const struct
    {
        const char* steps;
        int gapUs;
        const char* why;
    } cases[] = {
        {"ssssssss", 0, "no loss: full speed"},
        {"sL", 40, "the first loss: the first step"},
        {"sLsL", 80, "a block sent since the widening: doubled"},
        {"sLsLsLsLsL", 200, "doubling stops at the ceiling"},
        {"sLsLsLsLsLsLsL", 200, "and stays there"},
        {"sLsLo", 80, "a block sent before the last widening: lost at the old pace"},
        {"sLL", 40, "one loss seen twice widens once"},
        {"sLsLssss", 40, "a clean run halves"},
        {"sLsLsss", 80, "not before the run is full"},
        {"sLssss", 0, "below the first step: full speed again"},
        {"sLsssLsss", 80, "a loss starts the clean run again"},
        {"sLsLsLsLssssssssssss", 0, "back to full speed from the ceiling"},
    };
    for (const auto& c : cases) EXPECT_EQ(GapAfter(c.steps), Gap(c.gapUs)) << c.steps << ": " << c.why;
}

TEST(TftpStreamPace, TheNextBlockWaitsForTheGapAfterTheLastSend)
{
    CTftpStreamPace pace(kLimits);
    const Clock::time_point start = Clock::now();
    pace.Sent(start);
    EXPECT_EQ(pace.NextSend(), start);
    pace.Lost(start, start + Gap(5));
    pace.Sent(start + Gap(10));
    EXPECT_EQ(pace.NextSend(), start + Gap(50));
}

// The gap the last stream ended with is where the next starts; it goes as a stream's own would.
TEST(TftpStreamPace, AStreamStartsAtTheGapItIsGiven)
{
    CTftpStreamPace pace(kLimits, Gap(160));
    const Clock::time_point start = Clock::now();
    pace.Sent(start);
    EXPECT_EQ(pace.NextSend(), start + Gap(160));
    for (int i = 1; i < 4; ++i) pace.Sent(start + Gap(i));
    EXPECT_EQ(pace.CurrentGap(), Gap(80));
}

}  // namespace
