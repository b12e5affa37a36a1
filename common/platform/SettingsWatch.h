#pragma once
// Tells when the settings file may have changed: its descriptor turns readable (for poll or the
// event manager), and Consume() says whether the settings file was touched since the last call.
// Once the folder itself goes away the watch turns invalid and must be made anew.
#include "platform/UniqueFd.h"

#include <string>

class CSettingsWatch
{
public:
    explicit CSettingsWatch(const std::string& path);  // usually GetSettingsPath()
    int GetFd() const { return m_fd.Get(); }
    bool IsValid() const { return m_fd.Get() >= 0 && m_watch >= 0; }
    bool Consume();

private:
    CUniqueFd m_fd;
    int m_watch = -1;
    std::string m_fileName;
};
