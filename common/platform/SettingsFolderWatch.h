#pragma once
// The one inotify descriptor behind the settings in memory. It watches the settings file's folder
// (while that folder is missing, the nearest folder above it that exists, for the next folder on
// the way) and, when the file is a symbolic link, the folder of the file the link leads to.
#include "platform/UniqueFd.h"

#include <map>
#include <set>
#include <string>

class CSettingsFolderWatch
{
public:
    CSettingsFolderWatch();
    int GetFd() const { return m_fd.Get(); }
    // Watches the folders that matter for path now; watches that still fit are kept.
    void Arm(const std::string& path);
    // Reads the pending events; true when one may concern the settings file or the folders to watch.
    bool Consume();

private:
    CUniqueFd m_fd;
    std::map<int, std::set<std::string>> m_names;  // watch -> names of interest in its folder
};
