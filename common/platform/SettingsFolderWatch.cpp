#include "platform/SettingsFolderWatch.h"

#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

std::pair<std::string, std::string> Split(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool IsFolder(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// (folder, name) pairs to watch for path.
std::vector<std::pair<std::string, std::string>> Targets(const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> targets;
    auto [folder, name] = Split(path);
    // A missing folder: the nearest one above that exists, for the next folder on the way.
    while (!IsFolder(folder) && folder != "/" && folder != ".")
        std::tie(folder, name) = Split(folder);
    targets.emplace_back(folder, name);
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    {
        const std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
        if (real) targets.push_back(Split(real.get()));
    }
    return targets;
}

}  // namespace

CSettingsFolderWatch::CSettingsFolderWatch() : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

void CSettingsFolderWatch::Arm(const std::string& path)
{
    if (m_fd.Get() < 0) return;
    std::map<int, std::set<std::string>> names;
    auto targets = Targets(path);
    // A folder on the way made between the look and the watch sent its event to no one: look again
    // until the folders stay as they were watched (one round a level at most).
    for (auto rounds = std::count(path.begin(), path.end(), '/') + 1; rounds > 0; --rounds)
    {
        std::map<int, std::set<std::string>> armed;
        for (const auto& [folder, name] : targets)
        {
            // The same folder twice gives the same watch.
            const int watch = inotify_add_watch(m_fd.Get(), folder.c_str(), kFolderEvents);
            if (watch >= 0) armed[watch].insert(name);
        }
        for (const auto& [watch, unused] : names)
            if (!armed.contains(watch) && !m_names.contains(watch)) inotify_rm_watch(m_fd.Get(), watch);
        names = std::move(armed);
        auto again = Targets(path);
        if (again == targets) break;
        targets = std::move(again);
    }
    for (const auto& [watch, unused] : m_names)
        if (!names.contains(watch)) inotify_rm_watch(m_fd.Get(), watch);
    m_names = std::move(names);
}

bool CSettingsFolderWatch::Consume()
{
    bool changed = false;
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;)
    {
        const ssize_t n = read(m_fd.Get(), buffer, sizeof buffer);
        if (n <= 0)
        {
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        for (ssize_t at = 0; at < n;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW)
            {
                changed = true;
                continue;
            }
            // Events of a watch removed by Arm are late news.
            const auto names = m_names.find(event->wd);
            if (names == m_names.end()) continue;
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))
            {
                if (event->mask & IN_IGNORED) m_names.erase(names);
                changed = true;
            }
            else if (event->len > 0 && names->second.contains(event->name))
                changed = true;
        }
    }
    return changed;
}
