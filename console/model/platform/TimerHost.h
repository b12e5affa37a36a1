#pragma once
// The timers of one window, by id: setting an id that runs replaces it; all stop with the host.
#include "ConsoleClock.h"

#include <map>

class CTimerHost
{
public:
    CTimerHost() = default;
    virtual ~CTimerHost();
    CTimerHost(const CTimerHost&) = delete;
    CTimerHost& operator=(const CTimerHost&) = delete;

    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    bool HasTimer(int id) const { return m_handles.count(id) != 0; }

protected:
    virtual void OnTimer(int id) = 0;

private:
    std::map<int, int> m_handles;
};
