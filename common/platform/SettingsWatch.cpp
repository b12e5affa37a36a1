#include "platform/SettingsWatch.h"

#include <sys/inotify.h>

#include <cerrno>
#include <climits>
#include <cstring>

CSettingsWatch::CSettingsWatch(const std::string& path) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    m_fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    if (m_fd.Get() < 0) return;
    // The folder is watched, not the file: editors and installers replace the file by renaming.
    m_watch = inotify_add_watch(m_fd.Get(), dir.c_str(),
                                IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                    IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF);
}

bool CSettingsWatch::Consume()
{
    if (!IsValid()) return true;
    bool changed = false;
    alignas(inotify_event) char buffer[sizeof(inotify_event) + NAME_MAX + 1];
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
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))
            {
                // The folder is gone or moved: this watch sees nothing more.
                if (m_watch >= 0) inotify_rm_watch(m_fd.Get(), m_watch);
                m_watch = -1;
                changed = true;
            }
            else if (event->mask & IN_Q_OVERFLOW)
                changed = true;
            else if (event->len > 0 && m_fileName == event->name)
                changed = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return changed;
}
