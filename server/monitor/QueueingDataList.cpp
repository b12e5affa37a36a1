#include "QueueingDataList.h"

void QueueingDataList::Add(const QueueingData& entry)
{
    std::lock_guard lock(m_mutex);
    m_entries.push_back(entry);
}

std::optional<QueueingData> QueueingDataList::Find(int64_t serverId)
{
    std::lock_guard lock(m_mutex);
    for (const QueueingData& entry : m_entries)
        if (entry.serverId == serverId) return entry;
    return std::nullopt;
}

void QueueingDataList::Remove(int64_t serverId)
{
    std::lock_guard lock(m_mutex);
    m_entries.remove_if([serverId](const QueueingData& entry) { return entry.serverId == serverId; });
}

void QueueingDataList::RemoveAll()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

QueueingDataList& GetQueueingDataList()
{
    static QueueingDataList list;
    return list;
}
