/*
 * Turns losses and clean sends into a delay after the last send.
 */
#include "TftpStreamPace.h"

#include <algorithm>

void CTftpStreamPace::Lost(Clock::time_point sentAt, Clock::time_point now)
{
    if (sentAt <= m_widened) return;
    m_gap = m_gap == Gap(0) ? m_limits.first : std::min(m_gap * 2, m_limits.ceiling);
    m_widened = now;
    m_clean = 0;
}

void CTftpStreamPace::Sent(Clock::time_point now)
{
    m_lastSend = now;
    if (m_gap == Gap(0) || ++m_clean < m_limits.cleanRun) return;
    m_clean = 0;
    // With a first step of 200, 400 falls to 200, then 100 is too small and becomes 0.
    m_gap = m_gap / 2 < m_limits.first ? Gap(0) : m_gap / 2;
}

CTftpStreamPace::Clock::time_point CTftpStreamPace::NextSend() const { return m_lastSend + m_gap; }
