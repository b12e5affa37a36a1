#pragma once
// The transfers that run. A request is a repeat, and belongs to a running transfer, only when it
// comes from the same address and port and names the same file with the same options as a
// transfer still sending; once its last block is acknowledged a transfer takes no more requests,
// so a client fetching one file after another from one port is answered at once. The table bounds
// the transfers in all and, per address, those at any stage (a share of the whole) and those whose
// peer has not yet answered, so that one host cannot take every slot. A transfer whose part is
// over (its last ACK has arrived, or it gave up) no longer counts against its address; it keeps its
// place in the total until its thread ends, so that threads stay bounded by the total whatever
// they still wait for (a failure record, a stream for other clients).
#include "TftpSettings.h"
#include "TftpSocket.h"

#include <netinet/in.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CTftpTransferTable;

// What one address holds.
struct TftpAddressLoad
{
    int transfers = 0;
    // Transfers whose peer has not sent its first ACK.
    int waiting = 0;
    // Counts of the firmware lock.
    int units = 0;
};

// A running transfer's place in the table, given back when it is destroyed.
class CTftpTransferTicket
{
public:
    struct Entry
    {
        std::string request;
        bool sending = true;
        // The peer's first ACK came: read by the thread, or seen by the listener on the socket.
        bool answered = false;
        // Counted against its address: until the peer's last ACK has arrived, or its part is over.
        bool holdsShare = true;
        // The 16-bit number of the last block once it is sent (-1 before), whose ACK ends the share.
        int lastBlock = -1;
        // The transfer's socket while its thread has it, for the listener to look for that ACK.
        int fd = -1;
        // Once it no longer sends: the same request received before this (kernel time) was a repeat.
        int64_t endedNs = 0;
        // The same request again while sending, by kernel arrival time, with the start of its
        // transfer: one that came after the peer's part ended is a new request after all.
        std::vector<std::pair<int64_t, std::function<void()>>> parked;
    };
    using Place = std::multimap<uint64_t, Entry>::iterator;
    // Made by the table's Begin only.
    CTftpTransferTicket(CTftpTransferTable& table, const sockaddr_in& peer, Place place, int unitShare)
        : m_table(table), m_peer(peer), m_place(place), m_unitShare(unitShare)
    {
    }
    ~CTftpTransferTicket();
    CTftpTransferTicket(const CTftpTransferTicket&) = delete;
    CTftpTransferTicket& operator=(const CTftpTransferTicket&) = delete;

    // The peer's first ACK came: the transfer no longer counts against its address's waiting ones.
    void Answered();
    // The socket on which the peer's first and last ACKs arrive (-1: none any more).
    void Watch(int fd);
    // The last block goes out with this number: its ACK from the peer ends the address's count.
    void LastBlockSent(uint16_t number);
    // Before the thread takes a datagram off the socket: a first or last ACK of the peer waiting
    // there counts now, so that the listener always finds it either on the socket or counted.
    void BeforeReceive(int fd);
    // The peer's part is over at endedNs (kernel time: when its last ACK came; by default now, for
    // a transfer given up or handed to a stream): the same request received after it is a new one,
    // started now if it came while the transfer was still taken for sending, and the transfer no
    // longer counts against its address (the total counts it until the ticket goes). Only the first
    // call counts.
    void Finished(int64_t endedNs = TftpClockNs());
    uint32_t Address() const { return m_peer.sin_addr.s_addr; }
    // The counts of the firmware lock the address may hold.
    int UnitShare() const { return m_unitShare; }

private:
    CTftpTransferTable& m_table;
    const sockaddr_in m_peer;
    const Place m_place;
    const int m_unitShare;
    // Known to the thread: spares it the table's mutex at every later ACK.
    bool m_answered = false;
    // The last block's number while its ACK is still to be looked for.
    int m_lastBlock = -1;
};

// While it lives, the listener may find the peer's first or last ACK on the transfer's socket
// before the transfer's thread has read it. Made after the socket, so that it is gone before the
// socket closes.
class CTftpAckWatch
{
public:
    CTftpAckWatch(CTftpTransferTicket& ticket, int fd) : m_ticket(ticket) { m_ticket.Watch(fd); }
    ~CTftpAckWatch() { m_ticket.Watch(-1); }
    CTftpAckWatch(const CTftpAckWatch&) = delete;
    CTftpAckWatch& operator=(const CTftpAckWatch&) = delete;

private:
    CTftpTransferTicket& m_ticket;
};

class CTftpTransferTable
{
public:
    enum class Admission
    {
        Started,
        // The same request's transfer is still sending.
        Repeated,
        // MaxTftpTransfers threads are running.
        Full,
        // The address holds its share of MaxTftpTransfers.
        AddressFull,
        // The address has its share of transfers waiting for a first ACK.
        AddressBusy,
    };

    // ticket is set when the transfer may start; request is the datagram as it came at arrivedNs
    // (kernel time). A repeat keeps again, run should its transfer's last ACK turn out to be older.
    Admission Begin(const sockaddr_in& peer, const std::string& request, int64_t arrivedNs,
                    const TftpListenerSettings& limits, std::unique_ptr<CTftpTransferTicket>& ticket,
                    std::function<void()> again = {});

    // Transfers whose threads have not ended, finished ones included: what MaxTftpTransfers bounds.
    int Running() const;
    // The address's transfers whose part is not over, and its waiting ones (units are not counted here).
    TftpAddressLoad Load(uint32_t address) const;
    // Transfers started since the server was made.
    uint64_t Started() const;
    void WaitUntilEmpty();

private:
    friend class CTftpTransferTicket;
    void Answered(CTftpTransferTicket::Place place);
    void LastBlockSent(CTftpTransferTicket::Place place, uint16_t number);
    // The peer's ACK of the last block has arrived.
    void LastAcked(CTftpTransferTicket::Place place);
    void Watch(CTftpTransferTicket::Place place, int fd);
    // The first of the address's limits that a new transfer would exceed (Started: none).
    Admission AddressLimit(uint32_t address, const TftpListenerSettings& limits) const;
    // Counts what waits on the sockets of the address's transfers, until it is within its limits: a
    // first ACK as an answer, a last ACK as the end of the transfer's share.
    void FindArrivedAcks(uint32_t address, const TftpListenerSettings& limits);
    // The parked requests to start again.
    std::vector<std::function<void()>> Finished(CTftpTransferTicket::Place place, int64_t endedNs);
    // The transfer stops counting against its address.
    void ReleaseShare(CTftpTransferTicket::Entry& entry, uint32_t address);
    void End(CTftpTransferTicket::Place place);

    mutable std::mutex m_mutex;
    std::condition_variable m_empty;
    // By address and port.
    std::multimap<uint64_t, CTftpTransferTicket::Entry> m_running;
    // The latest transfers that ended, oldest first: a repeat the listener reads only after its
    // transfer has gone is still known by its arrival time.
    struct Ended
    {
        uint64_t endpoint;
        std::string request;
        int64_t endedNs;
    };
    std::deque<Ended> m_ended;
    std::map<uint32_t, TftpAddressLoad> m_addresses;
    uint64_t m_started = 0;
};
