/*
 * Runs one listener thread, which receives requests and hands each to a detached thread that holds
 * a ticket of the transfer table. Each request carries its own copy of the settings, so a refresh
 * does not reach transfers under way. StopFlag asks the listener to end and m_listenerEnded
 * reports that it has; only then may StartTftpThread join the old thread and start another. A
 * failed listener sets the time of the next start, which housekeeping polls through
 * ListenerRestartDue.
 */
#include "TftpServer.h"

#include "DetachedThread.h"
#include "EventLog.h"
#include "IPAddress.h"
#include "LogFile.h"
#include "ServerStop.h"
#include "TftpPacket.h"
#include "TftpRecords.h"
#include "TftpRequest.h"
#include "TftpSocket.h"
#include "TftpTransfer.h"
#include "TftpUnicastTransfer.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <system_error>

namespace {

constexpr std::chrono::seconds kMaxBackOff{60};
constexpr std::chrono::seconds kDropLogInterval{10};

}  // namespace

CTftpServer::CTftpServer(CFirmwareStore& firmware, ITftpRecords& records, std::string installDirectory,
                         TftpTimings timings)
    : m_firmware(firmware),
      m_records(records),
      m_installDirectory(std::move(installDirectory)),
      m_timings(timings),
      m_units(FirmwareLock::kCounts, timings.CountTurn())
{
}

CTftpServer::~CTftpServer() { Stop(); }

// Works on a snapshot, so a failed read leaves both the stored settings and the running listener
// alone. The install directory and the database are no columns of the table and are filled in here
// before the record is stored.
void CTftpServer::ReadTftpSettings(CDBThread& database)
{
    TftpSettingsValues values = m_settings.Snapshot();
    const bool wasMulticast = values.EnableMulticast;
    if (!ReadTftpConfig(database, values)) return;
    if (values.EnableMulticast != wasMulticast) KillTftpThread();
    values.BaseDirectory = m_installDirectory;
    values.Database = &database;
    m_settings.Store(values);
}

void CTftpServer::StartTftpThread(CDBThread& database, bool reread)
{
    if (reread) ReadTftpSettings(database);
    std::lock_guard lock(m_listenerMutex);
    if (!m_listenerEnded.load()) return;
    // An ended thread stays joinable until joined, and assigning over a joinable std::thread
    // terminates the process. Joining under the mutex cannot deadlock, since the old listener
    // raises m_listenerEnded only after its last use of the mutex.
    if (m_listener.joinable()) m_listener.join();
    m_settings.StopFlag = false;
    const bool multicast = m_settings.EnableMulticast();
    GetLogFile().Log(LOG_THREADS, multicast ? "Starting multicast TFTP thread\n" : "Starting unicast TFTP thread\n");
    // Cleared before the thread exists: a listener that fails at once sets it to true, and
    // clearing it afterwards would hide that end for good.
    m_listenerEnded = false;
    try {
        m_listener = std::thread(&CTftpServer::Listen, this, multicast, ReadTftpListenerSettings());
    } catch (const std::system_error&) {
        // No thread was made, so both flags go back to the ended state and ListenerRestartDue lets
        // housekeeping try again.
        m_listenerEnded = true;
        m_settings.StopFlag = true;
    }
}

void CTftpServer::KillTftpThread()
{
    GetLogFile().Log(LOG_THREADS, "Kill TFTP thread\n");
    m_settings.StopFlag = true;
}

// Both flags are needed: before the first start m_listenerEnded is already true, but unless
// something has set StopFlag there is nothing to restart.
bool CTftpServer::ListenerRestartDue()
{
    std::lock_guard lock(m_listenerMutex);
    return m_settings.StopFlag.load() && m_listenerEnded.load() && std::chrono::steady_clock::now() >= m_nextStart;
}

void CTftpServer::Stop()
{
    // The flags are set before the event, so a thread that the event wakes already finds them set.
    m_settings.StopFlag = true;
    m_stopping = true;
    m_shutdown.Set();
    m_units.Stop();
    std::thread listener;
    {
        std::lock_guard lock(m_listenerMutex);
        listener = std::move(m_listener);
    }
    // The listener takes the mutex on its way out.
    if (listener.joinable()) listener.join();
    // Only after the join, when the listener can admit no more requests. The status writer stops
    // last because transfers may use it until they end.
    m_transfers.WaitUntilEmpty();
    m_status.Stop();
}

// The two counts are read one after the other without a common lock, so they may belong to
// slightly different moments.
TftpAddressLoad CTftpServer::AddressLoad(uint32_t address) const
{
    TftpAddressLoad load = m_transfers.Load(address);
    load.units = m_units.HeldBy(address);
    return load;
}

bool CTftpServer::Stopping() const { return ServerStopFlag().load() || m_stopping.load(); }

void CTftpServer::ListenerEnded(const std::string& failure)
{
    {
        std::lock_guard lock(m_listenerMutex);
        const auto now = std::chrono::steady_clock::now();
        if (failure.empty()) {
            m_backOff = std::chrono::seconds(1);
            m_lastFailure.clear();
            m_nextStart = now;
        } else {
            // A listener that cannot work is retried ever more slowly, with one error per kind of failure.
            if (failure != m_lastFailure) m_records.WriteEventLog(EVENTLOG_ERROR_TYPE, failure);
            m_lastFailure = failure;
            m_nextStart = now + m_backOff;
            // Failures in a row wait 1, 2, 4, 8, 16, 32 and then 60 seconds. An end without
            // failure, or a successful bind, sets the delay back to 1 second.
            m_backOff = std::min(m_backOff * 2, kMaxBackOff);
        }
    }
    m_listenerPort = 0;
    m_settings.StopFlag = true;
    // Must come last: once this is true, StartTftpThread may clear StopFlag for a new listener,
    // and setting StopFlag after that would end the new one.
    m_listenerEnded = true;
}

void CTftpServer::Listen(bool multicast, TftpListenerSettings listener)
{
    CUniqueFd socket = OpenTftpSocket(listener.bindAddress, listener.port);
    if (socket.Get() < 0) {
        ListenerEnded(errno == EADDRINUSE || errno == EACCES || errno == EADDRNOTAVAIL || errno == EINVAL
                          ? "Cannot bind to port " + std::to_string(listener.port)
                          : "cannot create tftpd socket");
        return;
    }
    // Asked of the socket because TftpPort may be 0, in which case the system chooses the port.
    m_listenerPort = TftpSocketPort(socket.Get());
    {
        std::lock_guard lock(m_listenerMutex);
        m_backOff = std::chrono::seconds(1);
        m_lastFailure.clear();
    }
    const size_t capacity = multicast ? kTftpRequestBytes - 1 : kTftpRequestBytes;
    std::string failure;
    for (;;) {
        if (!multicast && ServerStopFlag()) break;
        const TftpWait wait = WaitTftpSocket(socket.Get(), StopHandle(), m_timings.listenWaitMs);
        const bool stop = ServerStopFlag() || m_settings.StopFlag.load();
        // After StopFlag the multicast-capable listener ends at once, even with a datagram
        // waiting. The unicast one still serves what has arrived and ends after the first wait
        // that brings nothing. StopFlag does not wake the wait, so on a quiet socket it is noticed
        // after up to listenWaitMs.
        if (wait == TftpWait::Stopped || (stop && (multicast || wait == TftpWait::Timeout))) break;
        if (wait == TftpWait::Timeout) continue;
        if (wait == TftpWait::Failed) {
            failure = "Fatal error in select";
            break;
        }
        TftpDatagram datagram;
        if (!ReceiveTftpDatagram(socket.Get(), capacity, datagram)) continue;
        HandOver(multicast, listener, datagram);
    }
    // Closed before the end is reported, so that the next listener can bind the same port.
    socket.Reset();
    ListenerEnded(failure);
}

// The peer, the bytes and the arrival time are copied first, because the datagram is then moved
// into the request while the transfer table still needs them. Copies of the work share that one
// request, and the transfer's call may empty it, so the work is meant to run once.
void CTftpServer::HandOver(bool multicast, const TftpListenerSettings& listener, TftpDatagram& datagram)
{
    const sockaddr_in peer = datagram.peer;
    const std::string bytes(datagram.bytes.begin(), datagram.bytes.end());
    const int64_t arrivedNs = datagram.arrivedNs;
    if (multicast) {
        auto request = std::make_shared<TftpRequest>(
            TftpRequest{std::move(datagram), m_settings.Snapshot(), listener.bindAddress});
        StartTransfer([this, request](CTftpTransferTicket& ticket) {
            TftpTransferThread(*this, std::move(*request), ticket);
        }, listener, peer, bytes, arrivedNs);
        return;
    }
    // The unicast server takes only the base directory and the packet size bound under the mutex.
    const TftpSettingsValues values = m_settings.Snapshot();
    auto request = std::make_shared<tftp_t_nonmc>(
        tftp_t_nonmc{std::move(datagram), values.BaseDirectory, listener.bindAddress, values.MaxFirmwarePacketSize});
    StartTransfer([this, request](CTftpTransferTicket& ticket) {
        TftpUnicastTransferThread(*this, std::move(*request), ticket);
    }, listener, peer, bytes, arrivedNs);
}

void CTftpServer::StartTransfer(std::function<void(CTftpTransferTicket&)> work, const TftpListenerSettings& listener,
                                const sockaddr_in& peer, const std::string& request, int64_t arrivedNs)
{
    std::unique_ptr<CTftpTransferTicket> ticket;
    // Captures everything by value: it may run on another transfer's thread, long after the
    // listener's references are gone. It goes through admission again with the original arrival
    // time.
    const auto again = [this, work, listener, peer, request, arrivedNs] {
        StartTransfer(work, listener, peer, request, arrivedNs);
    };
    switch (m_transfers.Begin(peer, request, arrivedNs, listener, ticket, again)) {
    case CTftpTransferTable::Admission::Started:
        break;
    case CTftpTransferTable::Admission::Repeated:
        // The client asked again before our answer reached it, and its transfer answers; or it asked
        // again just after the last ACK, which that transfer finds out and starts this one.
        return;
    case CTftpTransferTable::Admission::Full:
        LogDropped(std::to_string(m_transfers.Running()) + " transfers are running (MaxTftpTransfers)",
                   FormatIPv4(peer.sin_addr.s_addr));
        return;
    case CTftpTransferTable::Admission::AddressFull:
        LogDropped("its address holds " + std::to_string(listener.TransfersPerAddress()) +
                       " transfers (MaxTftpSharePerAddress)",
                   FormatIPv4(peer.sin_addr.s_addr));
        return;
    case CTftpTransferTable::Admission::AddressBusy:
        LogDropped(std::to_string(listener.maxWaitingPerAddress) +
                       " of its transfers wait for a first ACK (MaxTftpWaitingPerAddress)",
                   FormatIPv4(peer.sin_addr.s_addr));
        return;
    }
    // The ticket goes with the work and is given back when the thread ends, or at once when none starts.
    std::shared_ptr<CTftpTransferTicket> held(std::move(ticket));
    StartDetachedThread([this, work = std::move(work), held] {
        // Caught here, a std::exception costs this transfer only; the ticket is still given back
        // when the work is released.
        try {
            work(*held);
        } catch (const std::exception& error) {
            m_records.WriteEventLog(EVENTLOG_ERROR_TYPE, std::string("TFTP transfer ended: ") + error.what());
        }
    });
}

// Writes at most one event per 10 seconds and counts the drops between. With drops at 100, 103,
// 107 and 111 s, the first is reported as 1, the next two are only counted, and the last reports
// 3. The reason and the peer are those of the drop that triggers the report.
void CTftpServer::LogDropped(const std::string& reason, const std::string& peer)
{
    std::lock_guard lock(m_dropMutex);
    ++m_dropped;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastDropLog < kDropLogInterval) return;
    m_records.WriteEventLog(EVENTLOG_WARNING_TYPE, "TFTP request from " + peer + " dropped: " + reason + "; " +
                                                       std::to_string(m_dropped) + " dropped since the last report");
    m_lastDropLog = now;
    m_dropped = 0;
}
