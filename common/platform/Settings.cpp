#include "platform/Settings.h"

#include "StringEx.h"
#include "platform/SettingsWatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>

namespace {

using Section = std::map<std::string, std::pair<std::string, std::string>>;  // lower name -> (name, value)

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Nothing when the file is there but cannot be read: its values stay as last read, never defaults.
std::optional<std::map<std::string, Section>> Parse(const std::string& path)
{
    std::map<std::string, Section> sections;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return std::nullopt;
    errno = 0;
    std::ifstream in(path);
    if (!in && errno != ENOENT) return std::nullopt;
    Section* current = nullptr;
    for (std::string line; std::getline(in, line);)
    {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']')
        {
            current = &sections[LowerCase(Trim(line.substr(1, line.size() - 2)))];
            continue;
        }
        const auto equals = line.find('=');
        if (!current || equals == std::string::npos) continue;
        std::string name = Trim(line.substr(0, equals));
        if (name.empty()) continue;
        (*current)[LowerCase(name)] = {name, Trim(line.substr(equals + 1))};
    }
    return sections;
}

// What the path leads to now, through any symbolic link: a link into another folder is not seen
// by the folder's watch, so each read also compares this.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    int64_t mtimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const std::string& path)
{
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return {};
    return {st.st_dev, st.st_ino, st.st_size, int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
}

struct Cache
{
    std::mutex mutex;
    std::string explicitPath;
    std::string path;
    std::unique_ptr<CSettingsWatch> watch;
    bool loaded = false;
    FileIdentity identity;
    std::map<std::string, Section> sections;
};

Cache& TheCache()
{
    static Cache cache;
    return cache;
}

std::string ResolvePath(const Cache& cache)
{
    if (!cache.explicitPath.empty()) return cache.explicitPath;
    if (const char* env = std::getenv("BREVANE_CONFIG"); env && *env) return env;
    return "/etc/brevane/brevane.conf";
}

// Brings the cache up to date with the file; the caller holds the mutex.
void Refresh(Cache& cache)
{
    const std::string path = ResolvePath(cache);
    if (path != cache.path || !cache.watch)
    {
        cache.path = path;
        cache.watch.reset();
        cache.loaded = false;
    }
    const FileIdentity identity = IdentityOf(path);
    bool stale = !cache.loaded || identity != cache.identity;
    if (cache.watch && cache.watch->IsValid() && cache.watch->Consume()) stale = true;
    if (!cache.watch || !cache.watch->IsValid())
    {
        // Without a watch (the folder may not exist yet) the file is read every time.
        cache.watch = std::make_unique<CSettingsWatch>(path);
        stale = true;
    }
    if (stale)
    {
        auto sections = Parse(path);
        if (sections) cache.sections = std::move(*sections);
        cache.identity = identity;
        // A file that could not be read is tried again at the next read.
        cache.loaded = sections && cache.watch->IsValid();
    }
}

std::optional<std::string> Find(const std::string& section, const std::string& name)
{
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    Refresh(cache);
    const auto s = cache.sections.find(LowerCase(section));
    if (s == cache.sections.end()) return std::nullopt;
    const auto v = s->second.find(LowerCase(name));
    if (v == s->second.end()) return std::nullopt;
    return v->second.second;
}

}  // namespace

void SetSettingsPath(const std::string& path)
{
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    cache.explicitPath = path;
}

std::string GetSettingsPath()
{
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    return ResolvePath(cache);
}

std::string SettingsFileError()
{
    const std::string path = GetSettingsPath();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? std::string() : std::strerror(errno);
    struct stat st{};
    const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    close(fd);
    return folder ? std::strerror(EISDIR) : std::string();
}

std::string GetSettingString(const std::string& name, const std::string& defaultValue)
{
    return Find("Corviskline", name).value_or(defaultValue);
}

int64_t GetSettingInt(const std::string& name, int64_t defaultValue)
{
    const auto text = Find("Corviskline", name);
    if (!text || text->empty()) return defaultValue;
    const char* first = text->data();
    const char* last = first + text->size();
    int64_t value = 0;
    std::from_chars_result result{};
    if (text->size() > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X'))
    {
        uint64_t bits = 0;
        result = std::from_chars(first + 2, last, bits, 16);
        value = static_cast<int64_t>(bits);
    }
    else
        result = std::from_chars(first, last, value);
    if (result.ec != std::errc() || result.ptr != last) return defaultValue;
    return value;
}

std::map<std::string, std::string> GetSettingsSection(const std::string& section)
{
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    Refresh(cache);
    std::map<std::string, std::string> values;
    if (const auto s = cache.sections.find(LowerCase(section)); s != cache.sections.end())
        for (const auto& [lower, entry] : s->second) values[entry.first] = entry.second;
    return values;
}
