#pragma once
// The servers that load balancing holds back for a while after sending one to a terminal, shared
// by every monitor session of the process.
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>

struct QueueingData
{
    std::string serverName;
    int64_t serverId = 0;
    int64_t loadTimeStamp = 0;
    int64_t queuedAt = 0;
    int64_t queueTime = 0;
};

class QueueingDataList
{
public:
    void Add(const QueueingData& entry);
    // A copy of the first entry of the server.
    std::optional<QueueingData> Find(int64_t serverId);
    // Every entry of the server.
    void Remove(int64_t serverId);
    void RemoveAll();

private:
    std::mutex m_mutex;
    std::list<QueueingData> m_entries;
};

QueueingDataList& GetQueueingDataList();
