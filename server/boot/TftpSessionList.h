#pragma once
// The multicast streams of the multicast-capable TFTP server: one session per file name (compared
// exactly) and server address, with its clients in order; the first client is the master whose
// acknowledgements drive the stream. The thread that created a session owns it; every client list
// is read and changed only under the list's lock.
#include "TftpStreamPace.h"

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct TftpSessionClient
{
    sockaddr_in address{};
    // Blocks the stream sent before it joined were not lost to it.
    std::chrono::steady_clock::time_point joined;
};

struct TftpSession
{
    std::string fileName;
    uint32_t serverAddress = 0;
    std::vector<TftpSessionClient> clients;
};

class CTftpSessionList
{
public:
    enum class JoinResult
    {
        // A new session with the peer as its master; the caller owns it.
        Created,
        // Appended to another thread's session.
        Joined,
        // The peer was already a client: taken out again, to be served by unicast.
        Repeated,
    };

    // session gets the session found or made (null for Repeated); master whether the peer is its
    // only client.
    JoinResult Join(const std::string& fileName, uint32_t serverAddress, const sockaddr_in& peer,
                    TftpSession*& session, bool& master);
    // Removes the first client with the peer's IPv4 address (any port); whether there was one.
    bool RemoveClient(TftpSession& session, const sockaddr_in& peer);
    // The master leaves. The first remaining client becomes master and is returned; without one
    // the session is removed from the list in the same step, so nobody can join it any more.
    std::optional<TftpSessionClient> FinishMaster(TftpSession& session);
    // Removes the session whatever its clients.
    void Remove(TftpSession& session);

    std::vector<sockaddr_in> Clients(const TftpSession& session) const;
    bool IsClient(const TftpSession& session, const sockaddr_in& endpoint) const;
    size_t ClientCount(const TftpSession& session) const;
    size_t SessionCount() const;

    // The gap the last stream through a server address ended with, where the next one starts.
    CTftpStreamPace::Gap LastGap(uint32_t serverAddress) const;
    void KeepGap(uint32_t serverAddress, CTftpStreamPace::Gap gap);

private:
    mutable std::mutex m_mutex;
    std::list<TftpSession> m_sessions;
    std::map<uint32_t, CTftpStreamPace::Gap> m_lastGaps;
};
