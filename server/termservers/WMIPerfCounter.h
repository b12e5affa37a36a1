#pragma once
// Rates from pairs of raw performance-counter samples: scale * dv / dt, or scale * (1 - dv / dt)
// for the inverse kind. Plain values: a copy carries the samples on.
#include <cstdint>

class WMIPerfCounter
{
public:
    virtual ~WMIPerfCounter() = default;

    void AddSample(int64_t rawValue, int64_t time);
    void Calculate();
    void SetPercent(bool percent) { m_scale = percent ? 100.0 : 1.0; }
    double GetValue() const { return m_value; }

protected:
    bool m_inverse = false;
    bool m_firstSample = true;
    double m_value = 0;
    int64_t m_previousRaw = 0;
    int64_t m_currentRaw = 0;
    int64_t m_previousTime = 0;
    int64_t m_currentTime = 0;
    double m_scale = 1.0;
};

class WMIPercentCounter : public WMIPerfCounter
{
public:
    WMIPercentCounter() { m_scale = 100.0; }
};

class WMIInvPercentCounter : public WMIPercentCounter
{
public:
    WMIInvPercentCounter() { m_inverse = true; }
};
