#include "TftpBlockPacer.h"

#include <sys/prctl.h>

#include <thread>

namespace {

// A client that has joined is in the group only once its OACK has reached it: blocks sent
// meanwhile are not lost to it.
constexpr std::chrono::milliseconds kGroupJoinTime{50};

}  // namespace

CTftpBlockPacer::CTftpBlockPacer(uint64_t blocks, CTftpStreamPace::Gap start)
    : m_pace(CTftpStreamPace::kLimits, start), m_sentAt(blocks + 1)
{
    // Gaps are a few hundred microseconds: the default timer slack would stretch them by 50.
    prctl(PR_SET_TIMERSLACK, 1000UL);
}

void CTftpBlockPacer::BeforeSend(uint64_t block, CTftpStreamPace::Clock::time_point masterJoined)
{
    using Clock = CTftpStreamPace::Clock;
    if (block >= m_sentAt.size()) m_sentAt.resize(block + 1);
    const Clock::time_point now = Clock::now();
    if (m_sentAt[block] > masterJoined + kGroupJoinTime) m_pace.Lost(m_sentAt[block], now);
    std::this_thread::sleep_until(m_pace.NextSend());
    const Clock::time_point sent = Clock::now();
    m_pace.Sent(sent);
    m_sentAt[block] = sent;
}
