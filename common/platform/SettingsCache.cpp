#include "platform/SettingsCache.h"

#include "StringEx.h"
#include "platform/SettingsFolderWatch.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>

namespace {

std::map<std::string, SettingsSnapshot::Section> Parse(const std::string& text)
{
    std::map<std::string, SettingsSnapshot::Section> sections;
    std::istringstream in(text);
    SettingsSnapshot::Section* current = nullptr;
    for (std::string line; std::getline(in, line);)
    {
        const std::string_view trimmed = TrimSpace(line);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
        if (trimmed.front() == '[' && trimmed.back() == ']')
        {
            current = &sections[LowerCase(TrimSpace(trimmed.substr(1, trimmed.size() - 2)))];
            continue;
        }
        const auto equals = trimmed.find('=');
        if (!current || equals == std::string_view::npos) continue;
        const std::string_view name = TrimSpace(trimmed.substr(0, equals));
        if (name.empty()) continue;
        (*current)[LowerCase(name)] = {std::string(name), std::string(TrimSpace(trimmed.substr(equals + 1)))};
    }
    return sections;
}

// The file opened for reading; on failure, or for a folder, error says why ("" when it does not exist).
CUniqueFd OpenSettingsFile(const std::string& path, std::string& error)
{
    error.clear();
    CUniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
    {
        if (errno != ENOENT) error = std::strerror(errno);
        return fd;
    }
    struct stat st{};
    if (fstat(fd.Get(), &st) == 0 && S_ISDIR(st.st_mode))
    {
        error = std::strerror(EISDIR);
        fd.Reset();
    }
    return fd;
}

// The whole file through one descriptor; none, with error as OpenSettingsFile gives it, when it
// cannot be read.
std::optional<std::string> ReadSettingsFile(const std::string& path, std::string& error)
{
    const CUniqueFd fd = OpenSettingsFile(path, error);
    if (fd.Get() < 0) return std::nullopt;
    std::string text;
    char buffer[8192];
    for (;;)
    {
        const ssize_t n = read(fd.Get(), buffer, sizeof buffer);
        if (n == 0) return text;
        if (n > 0)
            text.append(buffer, size_t(n));
        else if (errno != EINTR)
        {
            error = std::strerror(errno);
            return std::nullopt;
        }
    }
}

class CSettingsCache
{
public:
    CSettingsCache()
    {
        std::lock_guard lock(m_mutex);
        m_path = ResolvePath();
        Reload();
        if (m_watch.GetFd() < 0) return;
        m_watching = true;
        // The thread starts with every signal blocked: they are for the threads that wait for them
        // (a signalfd needs them blocked everywhere).
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        std::thread([this] { Run(); }).detach();
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    uint64_t Generation() const { return m_generation.load(std::memory_order_acquire); }

    // Without a working watch (no inotify descriptor left, or its wait failed) every read looks at
    // the file itself, so a changed value still needs no restart.
    void ReloadUnlessWatched()
    {
        if (m_watching) return;
        std::lock_guard lock(m_mutex);
        Reload();
    }

    std::shared_ptr<const SettingsSnapshot> Snapshot(uint64_t& generation)
    {
        std::lock_guard lock(m_mutex);
        generation = m_generation.load(std::memory_order_relaxed);
        return m_snapshot;
    }

    void SetExplicitPath(const std::string& path)
    {
        std::lock_guard lock(m_mutex);
        m_explicitPath = path;
        m_path = ResolvePath();
        Reload();
    }

    std::string ResolvedPath()
    {
        std::lock_guard lock(m_mutex);
        return ResolvePath();
    }

    void Subscribe(int eventFd)
    {
        std::lock_guard lock(m_mutex);
        m_subscribers.insert(eventFd);
    }

    void Unsubscribe(int eventFd)
    {
        std::lock_guard lock(m_mutex);
        m_subscribers.erase(eventFd);
    }

private:
    std::string ResolvePath() const
    {
        if (!m_explicitPath.empty()) return m_explicitPath;
        if (const char* env = std::getenv("BREVANE_CONFIG"); env && *env) return env;
        return "/etc/brevane/brevane.conf";
    }

    void Run()
    {
        pollfd watch{m_watch.GetFd(), POLLIN, 0};
        for (;;)
        {
            if (poll(&watch, 1, -1) < 0 && errno != EINTR)
            {
                m_watching = false;
                return;
            }
            std::lock_guard lock(m_mutex);
            if (m_watch.Consume()) Reload();
        }
    }

    // Called with the mutex held.
    void Reload()
    {
        m_watch.Arm(m_path);
        auto snapshot = std::make_shared<SettingsSnapshot>();
        snapshot->path = m_path;
        std::string error;
        snapshot->text = ReadSettingsFile(m_path, error);
        // A file that is there but cannot be read keeps the values last read, never the defaults.
        if (!snapshot->text && m_snapshot && m_snapshot->path == m_path && !error.empty()) return;
        if (m_snapshot && m_snapshot->path == snapshot->path && m_snapshot->text == snapshot->text) return;
        if (snapshot->text) snapshot->sections = Parse(*snapshot->text);
        m_snapshot = std::move(snapshot);
        m_generation.fetch_add(1, std::memory_order_release);
        const uint64_t one = 1;
        for (const int fd : m_subscribers)
        {
            [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);  // a full counter has the news
        }
    }

    std::mutex m_mutex;
    std::atomic<uint64_t> m_generation{0};
    std::atomic<bool> m_watching{false};
    std::shared_ptr<const SettingsSnapshot> m_snapshot;
    std::string m_explicitPath;
    std::string m_path;
    CSettingsFolderWatch m_watch;
    std::set<int> m_subscribers;
};

CSettingsCache& TheCache()
{
    // Never destroyed: its thread waits on the watch until the process ends, and code that runs
    // late in the exit may still read settings.
    static CSettingsCache* const cache = std::make_unique<CSettingsCache>().release();
    return *cache;
}

}  // namespace

const SettingsSnapshot& CurrentSettings()
{
    thread_local std::shared_ptr<const SettingsSnapshot> held;
    thread_local uint64_t heldGeneration = 0;
    CSettingsCache& cache = TheCache();
    cache.ReloadUnlessWatched();
    if (!held || cache.Generation() != heldGeneration) held = cache.Snapshot(heldGeneration);
    return *held;
}

void SetExplicitSettingsPath(const std::string& path) { TheCache().SetExplicitPath(path); }

std::string ResolveSettingsPath() { return TheCache().ResolvedPath(); }

void SubscribeToSettings(int eventFd) { TheCache().Subscribe(eventFd); }

void UnsubscribeFromSettings(int eventFd) { TheCache().Unsubscribe(eventFd); }

std::optional<std::string> ReadSettingsText(const std::string& path)
{
    std::string error;
    return ReadSettingsFile(path, error);
}

std::string SettingsReadError(const std::string& path)
{
    std::string error;
    OpenSettingsFile(path, error);
    return error;
}
