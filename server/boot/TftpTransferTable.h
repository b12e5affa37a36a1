#pragma once
// The transfers that run, one per peer address and port: a request that comes again from the same
// port while its transfer runs is that transfer's, never a second one. It bounds the transfers in
// all, and per address those whose peer has not yet answered, so that one host sending requests it
// never follows up cannot take every slot.
#include <netinet/in.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

class CTftpTransferTable;

// A running transfer's place in the table, given back when it is destroyed.
class CTftpTransferTicket
{
public:
    CTftpTransferTicket(CTftpTransferTable& table, const sockaddr_in& peer) : m_table(table), m_peer(peer) {}
    ~CTftpTransferTicket();
    CTftpTransferTicket(const CTftpTransferTicket&) = delete;
    CTftpTransferTicket& operator=(const CTftpTransferTicket&) = delete;

    // The peer's first ACK came: the transfer no longer counts against its address's waiting ones.
    void Answered();

private:
    CTftpTransferTable& m_table;
    const sockaddr_in m_peer;
    bool m_answered = false;
};

class CTftpTransferTable
{
public:
    enum class Admission
    {
        Started,
        // The peer's transfer runs already.
        Repeated,
        // MaxTftpTransfers are running.
        Full,
        // The address has its share of transfers waiting for a first ACK.
        AddressBusy,
    };

    // ticket is set when the transfer may start.
    Admission Begin(const sockaddr_in& peer, int maxTransfers, int maxWaitingPerAddress,
                    std::unique_ptr<CTftpTransferTicket>& ticket);

    int Running() const;
    // Transfers started since the server was made.
    uint64_t Started() const;
    void WaitUntilEmpty();

private:
    friend class CTftpTransferTicket;
    void Answered(const sockaddr_in& peer);
    void End(const sockaddr_in& peer, bool answered);

    mutable std::mutex m_mutex;
    std::condition_variable m_empty;
    // Address and port of each.
    std::set<uint64_t> m_running;
    // Transfers per address whose peer has not answered yet.
    std::map<uint32_t, int> m_waiting;
    uint64_t m_started = 0;
};
