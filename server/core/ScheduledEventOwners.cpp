#include "ScheduledEventOwners.h"

#include "LogFile.h"
#include "ReplaceFile.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace {

// The name the database records for the server's own writes.
constexpr const char* kServerWriter = "System";

// A line break in a name would split its line: such a name becomes one no account has.
std::string StorableName(std::string account)
{
    for (char& c : account)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return account;
}

}  // namespace

CScheduledEventOwners::CScheduledEventOwners(std::function<std::string()> path) : m_path(std::move(path)) {}

void CScheduledEventOwners::Record(int64_t id, const std::string& account)
{
    if (account.empty() || account == kServerWriter) {
        Forget(id);
        return;
    }
    std::lock_guard lock(m_mutex);
    LoadOnce();
    std::string& owner = m_owners[id];
    const std::string name = StorableName(account);
    if (owner == name) return;
    owner = name;
    Save();
}

void CScheduledEventOwners::Forget(int64_t id)
{
    std::lock_guard lock(m_mutex);
    LoadOnce();
    if (m_owners.erase(id) != 0) Save();
}

std::optional<std::string> CScheduledEventOwners::Find(int64_t id)
{
    std::lock_guard lock(m_mutex);
    LoadOnce();
    const auto it = m_owners.find(id);
    if (it == m_owners.end()) return std::nullopt;
    return it->second;
}

void CScheduledEventOwners::LoadOnce()
{
    if (m_loaded) return;
    m_loaded = true;
    std::ifstream file(m_path());
    if (!file) return;
    std::ostringstream text;
    text << file.rdbuf();
    m_owners = ParseScheduledEventOwners(text.str());
}

void CScheduledEventOwners::Save()
{
    std::string error;
    if (!ReplaceFile(m_path(), FormatScheduledEventOwners(m_owners), 0600, error))
        GetLogFile().LogAlways("The owners of scheduled events were not saved: %s\n", error.c_str());
}

std::map<int64_t, std::string> ParseScheduledEventOwners(std::string_view text)
{
    std::map<int64_t, std::string> owners;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals + 1 == line.size()) continue;
        int64_t id = 0;
        const auto [stop, error] = std::from_chars(line.data(), line.data() + equals, id);
        if (error != std::errc() || stop != line.data() + equals) continue;
        owners[id] = std::string(line.substr(equals + 1));
    }
    return owners;
}

std::string FormatScheduledEventOwners(const std::map<int64_t, std::string>& owners)
{
    std::string text;
    for (const auto& [id, account] : owners) text += std::to_string(id) + "=" + account + "\n";
    return text;
}
