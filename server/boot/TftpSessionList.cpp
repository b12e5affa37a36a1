/*
 * Keeps the sessions in a std::list, so the pointers Join hands out stay valid while other
 * sessions come and go. The creating thread drives a session while other threads add or remove
 * clients, all under one mutex. The order of the clients carries meaning: whoever stands first is
 * master, and FinishMaster passes that place on. The gaps are kept apart from the sessions and
 * outlive them.
 */
#include "TftpSessionList.h"

#include "TftpSocket.h"

#include <algorithm>

namespace {

// Call with the mutex held. The port is ignored, so a client that asks again from another port is
// still found. Erasing keeps the order of the rest; if the first goes, the next becomes master.
bool RemoveByAddress(TftpSession& session, const sockaddr_in& peer)
{
    const auto found =
        std::find_if(session.clients.begin(), session.clients.end(), [&](const TftpSessionClient& client) {
            return client.address.sin_addr.s_addr == peer.sin_addr.s_addr;
        });
    if (found == session.clients.end()) return false;
    session.clients.erase(found);
    return true;
}

}  // namespace

CTftpSessionList::JoinResult CTftpSessionList::Join(const std::string& fileName, uint32_t serverAddress,
                                                    const sockaddr_in& peer, TftpSession*& session, bool& master)
{
    std::lock_guard lock(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    const auto found = std::find_if(m_sessions.begin(), m_sessions.end(), [&](const TftpSession& candidate) {
        return candidate.fileName == fileName && candidate.serverAddress == serverAddress;
    });
    if (found == m_sessions.end()) {
        session = &m_sessions.emplace_back(TftpSession{fileName, serverAddress, {{peer, now}}});
        master = true;
        return JoinResult::Created;
    }
    // This may leave the session without clients, yet still in the list until its owner finishes
    // or removes it.
    if (RemoveByAddress(*found, peer)) {
        session = nullptr;
        master = false;
        return JoinResult::Repeated;
    }
    found->clients.push_back({peer, now});
    session = &*found;
    // True when the peer joins a session whose clients have all left: it is master then, though
    // another thread still owns the session.
    master = found->clients.size() == 1;
    return JoinResult::Joined;
}

bool CTftpSessionList::RemoveClient(TftpSession& session, const sockaddr_in& peer)
{
    std::lock_guard lock(m_mutex);
    return RemoveByAddress(session, peer);
}

// With clients A, B and C, A is erased and B returned. With A alone, the session is destroyed and
// the caller's reference must not be used again.
std::optional<TftpSessionClient> CTftpSessionList::FinishMaster(TftpSession& session)
{
    std::lock_guard lock(m_mutex);
    if (!session.clients.empty()) session.clients.erase(session.clients.begin());
    if (!session.clients.empty()) return session.clients.front();
    m_sessions.remove_if([&](const TftpSession& candidate) { return &candidate == &session; });
    return std::nullopt;
}

void CTftpSessionList::Remove(TftpSession& session)
{
    std::lock_guard lock(m_mutex);
    // Compared by address, since the session is the very element of the list; the reference is
    // dead afterwards.
    m_sessions.remove_if([&](const TftpSession& candidate) { return &candidate == &session; });
}

// Returns a copy, so the caller can send without holding the mutex; clients that join or leave
// later do not change it.
std::vector<sockaddr_in> CTftpSessionList::Clients(const TftpSession& session) const
{
    std::lock_guard lock(m_mutex);
    std::vector<sockaddr_in> addresses;
    for (const TftpSessionClient& client : session.clients) addresses.push_back(client.address);
    return addresses;
}

bool CTftpSessionList::IsClient(const TftpSession& session, const sockaddr_in& endpoint) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(session.clients.begin(), session.clients.end(),
                       [&](const TftpSessionClient& client) { return SameTftpEndpoint(client.address, endpoint); });
}

size_t CTftpSessionList::ClientCount(const TftpSession& session) const
{
    std::lock_guard lock(m_mutex);
    return session.clients.size();
}

size_t CTftpSessionList::SessionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_sessions.size();
}

// Zero for a server address that has no gap kept yet.
CTftpStreamPace::Gap CTftpSessionList::LastGap(uint32_t serverAddress) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_lastGaps.find(serverAddress);
    return found == m_lastGaps.end() ? CTftpStreamPace::Gap(0) : found->second;
}

void CTftpSessionList::KeepGap(uint32_t serverAddress, CTftpStreamPace::Gap gap)
{
    std::lock_guard lock(m_mutex);
    m_lastGaps[serverAddress] = gap;
}
