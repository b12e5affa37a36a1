#pragma once
// Who last wrote each scheduled event: the account its run takes its rights from. Kept in the
// install folder's "ScheduledEventOwners" (one "id=account" line each, owner-only, replaced whole
// on every change), since anyone who may write ScheduledEvents could change a column holding it.
// Rows the server wrote itself have no owner.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class CScheduledEventOwners
{
public:
    // The file's path is asked for at the first use, once the install folder is known.
    explicit CScheduledEventOwners(std::function<std::string()> path);

    // The writer of an inserted or updated row; "System" or no name forgets the owner.
    void Record(int64_t id, const std::string& account);
    void Forget(int64_t id);
    std::optional<std::string> Find(int64_t id);

private:
    void LoadOnce();
    void Save();

    std::function<std::string()> m_path;
    std::mutex m_mutex;
    bool m_loaded = false;
    std::map<int64_t, std::string> m_owners;
};

// The owners of the file's text; lines that are not "id=account" with a decimal id are skipped.
std::map<int64_t, std::string> ParseScheduledEventOwners(std::string_view text);
std::string FormatScheduledEventOwners(const std::map<int64_t, std::string>& owners);
