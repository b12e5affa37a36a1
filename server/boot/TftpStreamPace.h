#pragma once
// The gap a multicast stream leaves between two blocks. Terminals other than the master read
// the stream unseen: one kept off the processor for a moment loses blocks to its full receive
// buffer and asks for them again once it is the master. The stream runs at full speed until such
// a loss; a lost block then widens the gap (a first step, then doubling up to a ceiling, so that
// one slow terminal cannot hold the others up for ever), and each run of blocks sent without a
// loss halves it again, down to none. Only a block sent since the last widening widens it again:
// blocks sent before were lost at the faster pace, already answered. A stream starts at the gap
// the last one through the same server address ended with: its terminals and network are the same.
// Terminals joining do not slow it: a block sent before one is in the group goes out again once it
// is master, at the stream's pace, which costs less than holding every block back while they join.
#include <chrono>
#include <cstdint>

class CTftpStreamPace
{
public:
    using Clock = std::chrono::steady_clock;
    using Gap = std::chrono::microseconds;

    struct Limits
    {
        Gap first;
        Gap ceiling;
        // Blocks sent without a loss after which the gap halves.
        uint32_t cleanRun;
    };
    // A stream that starts at the last one's gap (mostly the first step) is at full speed again after
    // some 100 ms.
    static constexpr Limits kLimits{Gap(200), Gap(2000), 512};

    explicit CTftpStreamPace(const Limits& limits = kLimits, Gap start = Gap(0)) : m_limits(limits), m_gap(start) {}

    // A block that went out at sentAt is asked for again.
    void Lost(Clock::time_point sentAt, Clock::time_point now);
    // A block goes out now.
    void Sent(Clock::time_point now);
    Gap CurrentGap() const { return m_gap; }
    // The earliest time for the next block.
    Clock::time_point NextSend() const;

private:
    const Limits m_limits;
    Gap m_gap;
    uint32_t m_clean = 0;
    Clock::time_point m_widened{};
    Clock::time_point m_lastSend{};
};
