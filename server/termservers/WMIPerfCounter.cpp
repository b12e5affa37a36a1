#include "WMIPerfCounter.h"

void WMIPerfCounter::AddSample(int64_t rawValue, int64_t time)
{
    if (m_firstSample)
    {
        m_currentRaw = rawValue;
        m_currentTime = time;
        m_firstSample = false;
        return;
    }
    m_previousRaw = m_currentRaw;
    m_previousTime = m_currentTime;
    m_currentRaw = rawValue;
    m_currentTime = time;
    Calculate();
}

void WMIPerfCounter::Calculate()
{
    if (m_currentTime == m_previousTime)
    {
        m_value = 0;
        return;
    }
    // Differences wrap rather than overflow: the samples are raw counters.
    const double dv = static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(m_currentRaw) -
                                                               static_cast<uint64_t>(m_previousRaw)));
    const double dt = static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(m_currentTime) -
                                                               static_cast<uint64_t>(m_previousTime)));
    m_value = m_inverse ? m_scale * (1.0 - dv / dt) : m_scale * dv / dt;
}
