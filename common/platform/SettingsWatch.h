#pragma once
// Tells when the settings in memory were read anew from a changed settings file: its descriptor
// turns readable (for poll or the event manager), and Consume() says whether that happened since
// the last call. The values are already in force when the descriptor turns readable.
#include "platform/UniqueFd.h"

class CSettingsWatch
{
public:
    CSettingsWatch();
    ~CSettingsWatch();
    CSettingsWatch(const CSettingsWatch&) = delete;
    CSettingsWatch& operator=(const CSettingsWatch&) = delete;

    int GetFd() const { return m_fd.Get(); }
    bool IsValid() const { return m_fd.Get() >= 0; }
    bool Consume();

private:
    CUniqueFd m_fd;
};
