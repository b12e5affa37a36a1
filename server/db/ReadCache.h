#pragma once
// Results of the reads every boot repeats (settings, groups, servers, capabilities), kept until
// a write touches one of the tables they read. The writer's thread notes each changed row's
// table and publishes the notes once the change is committed; an entry read before a table's
// publication is not served after it.
#include "DataTable.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CReadCache
{
public:
    // Past this many entries the cache starts again empty.
    static constexpr size_t kMaxEntries = 2048;

    // Writer's thread: a row of the table changed (an update hook).
    void NoteChanged(const char* table);
    // Writer's thread, as it commits: the noted tables' entries are stale from now on, and no read
    // is kept until the commit is published (one that began before the commit could be kept over
    // one that saw it).
    void BeforeCommit();
    // Writer's thread, with no transaction open: the noted tables' entries are stale from now on.
    void Publish();
    // Every entry is stale (a restore, another file).
    void Invalidate();

    // The rows kept for the key while none of the tables changed; otherwise read() fills them and
    // its SQLite result is returned, the rows kept when it succeeded.
    int Read(const std::string& key, const std::vector<std::string>& tables, CDataTable& rows,
             const std::function<int(CDataTable&)>& read);

private:
    // The state of the tables a read depends on, taken before it reads: a write published
    // meanwhile keeps its rows out.
    struct Stamp
    {
        uint64_t epoch = 0;
        bool keepable = true;
        std::vector<std::string> tables;
        std::vector<uint64_t> versions;
    };
    Stamp Take(const std::vector<std::string>& tables);
    bool Find(const std::string& key, CDataTable& rows);
    void Store(const std::string& key, const Stamp& stamp, const CDataTable& rows);
    struct Entry
    {
        Stamp stamp;
        CDataTable rows;
    };
    bool IsCurrent(const Stamp& stamp) const;

    // Only the writer's thread touches the notes.
    std::set<std::string> m_noted;
    std::mutex m_mutex;
    uint64_t m_epoch = 0;
    bool m_committing = false;
    std::map<std::string, uint64_t> m_versions;
    std::map<std::string, Entry> m_entries;
};
