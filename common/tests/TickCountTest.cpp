/*
 * Drives CTickCount from a fake 32-bit clock, so elapsed times can be checked across the counter's
 * wrap without waiting, and checks how CTickSpan cuts its totals to whole units.
 */
#include "TickCount.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<uint32_t> g_now{0};
uint32_t FakeTicks() { return g_now; }

TEST(TickCount, ElapsedAndArithmeticWrapAroundTheCounter)
{
    SetTickSource(FakeTicks);
    // Unsigned subtraction carries over the wrap: 0x100 - 0xFFFFFF00 is 0x200, or 512.
    struct Case { uint32_t stored, now, elapsed; } cases[] = {
        {0xFFFFFF00u, 0x100u, 512}, {1000, 1000, 0}, {1000, 3500, 2500}, {0xFFFFFFFFu, 0, 1},
    };
    for (const auto& c : cases)
    {
        g_now = c.now;
        EXPECT_EQ(CTickCount(c.stored).GetElapsed().GetMilliseconds(), c.elapsed) << c.stored;
        EXPECT_EQ((CTickCount(c.now) - CTickCount(c.stored)).GetMilliseconds(), c.elapsed);
        EXPECT_TRUE(CTickCount(c.stored) + CTickSpan(c.elapsed) == c.now);
    }
    g_now = 42;
    CTickCount stamp(7);
    EXPECT_EQ(stamp.SetToNow(), 42u);
    EXPECT_TRUE(CTickCount() == 42u);
    EXPECT_TRUE(stamp != 7u);
    // From 16 ticks before the wrap to 42 makes 58.
    EXPECT_TRUE(CTickCount(0xFFFFFFF0u).GetElapsed() > CTickSpan(50)) << "spans compare, ticks do not";
    SetTickSource(nullptr);
}

TEST(TickCount, SpanTotalsTruncate)
{
    // Two days and three hours give 51 hours, and the last 5999 ms count as 5 seconds.
    const CTickSpan span(2u * 86400000 + 3 * 3600000 + 4 * 60000 + 5999);
    EXPECT_EQ(span.GetDays(), 2u);
    EXPECT_EQ(span.GetTotalHours(), 51u);
    EXPECT_EQ(span.GetTotalMinutes(), 51u * 60 + 4);
    EXPECT_EQ(span.GetTotalSeconds(), (51u * 60 + 4) * 60 + 5);
    EXPECT_TRUE(CTickSpan(5) <= CTickSpan(5));
    EXPECT_TRUE(CTickSpan(4) < CTickSpan(5));
    EXPECT_TRUE(CTickSpan(6) >= CTickSpan(5));
}

}  // namespace
