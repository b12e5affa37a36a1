#pragma once
// The gap a multicast stream leaves between two blocks. Terminals other than the master read
// the stream unseen: one kept off the processor for a moment loses blocks to its full receive
// buffer and asks for them again once it is the master. The stream runs at full speed until such
// a loss; a lost block then widens the gap (a first step, then doubling up to a ceiling, so that
// one slow terminal cannot hold the others up for ever), and each run of blocks sent without a
// loss halves it again, down to none. Only a block sent since the last widening widens it again:
// blocks sent before were lost at the faster pace, already answered. A stream starts at the gap
// the last one through the same server address ended with: its terminals and network are the same.
// While terminals join, the gap is at least the joining gap: a terminal is in the group only some
// time after its request, and every block sent before that must go out again for it.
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
        Gap joining;
        // How long after a terminal joined the joining gap holds.
        std::chrono::milliseconds joinWindow;
    };
    // A stream that starts at the last one's gap (mostly the first step) is at full speed again after
    // some 100 ms; while terminals join, 1 ms a block leaves one that enters the group late only a
    // few dozen blocks to get again.
    static constexpr Limits kLimits{Gap(200), Gap(2000), 512, Gap(1000), std::chrono::milliseconds(100)};

    explicit CTftpStreamPace(const Limits& limits = kLimits, Gap start = Gap(0)) : m_limits(limits), m_gap(start) {}

    // A block that went out at sentAt is asked for again.
    void Lost(Clock::time_point sentAt, Clock::time_point now);
    // A block goes out now.
    void Sent(Clock::time_point now);
    // A terminal joined the stream.
    void Joined(Clock::time_point when);
    Gap CurrentGap() const { return m_gap; }
    // The earliest time for the next block.
    Clock::time_point NextSend(Clock::time_point now) const;

private:
    const Limits m_limits;
    Gap m_gap;
    uint32_t m_clean = 0;
    Clock::time_point m_widened{};
    Clock::time_point m_lastSend{};
    Clock::time_point m_lastJoin{};
};
