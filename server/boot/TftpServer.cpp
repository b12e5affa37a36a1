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
    : m_firmware(firmware), m_records(records), m_installDirectory(std::move(installDirectory)), m_timings(timings)
{
}

CTftpServer::~CTftpServer() { Stop(); }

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
    if (m_listener.joinable()) m_listener.join();
    m_settings.StopFlag = false;
    const bool multicast = m_settings.EnableMulticast();
    GetLogFile().Log(LOG_THREADS, multicast ? "Starting multicast TFTP thread\n" : "Starting unicast TFTP thread\n");
    m_listenerEnded = false;
    try {
        m_listener = std::thread(&CTftpServer::Listen, this, multicast, ReadTftpListenerSettings());
    } catch (const std::system_error&) {
        m_listenerEnded = true;
        m_settings.StopFlag = true;
    }
}

void CTftpServer::KillTftpThread()
{
    GetLogFile().Log(LOG_THREADS, "Kill TFTP thread\n");
    m_settings.StopFlag = true;
}

bool CTftpServer::ListenerRestartDue()
{
    std::lock_guard lock(m_listenerMutex);
    return m_settings.StopFlag.load() && m_listenerEnded.load() && std::chrono::steady_clock::now() >= m_nextStart;
}

void CTftpServer::Stop()
{
    m_settings.StopFlag = true;
    m_shutdown.Set();
    std::thread listener;
    {
        std::lock_guard lock(m_listenerMutex);
        listener = std::move(m_listener);
    }
    // The listener takes the mutex on its way out.
    if (listener.joinable()) listener.join();
    std::unique_lock lock(m_transferMutex);
    m_transfersDone.wait(lock, [this] { return m_transfers == 0; });
}

int CTftpServer::RunningTransfers() const
{
    std::lock_guard lock(m_transferMutex);
    return m_transfers;
}

bool CTftpServer::Stopping() const { return ServerStopFlag().load() || m_shutdown.IsSet(); }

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
            m_backOff = std::min(m_backOff * 2, kMaxBackOff);
        }
    }
    m_listenerPort = 0;
    m_settings.StopFlag = true;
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
    socket.Reset();
    ListenerEnded(failure);
}

void CTftpServer::HandOver(bool multicast, const TftpListenerSettings& listener, TftpDatagram& datagram)
{
    const std::string peer = FormatIPv4(datagram.peer.sin_addr.s_addr);
    if (multicast) {
        auto request = std::make_shared<TftpRequest>(
            TftpRequest{std::move(datagram), m_settings.Snapshot(), listener.bindAddress});
        StartTransfer([this, request] { TftpTransferThread(*this, std::move(*request)); }, listener.maxTransfers,
                      peer);
        return;
    }
    // The unicast server takes only the base directory and the packet size bound under the mutex.
    const TftpSettingsValues values = m_settings.Snapshot();
    auto request = std::make_shared<tftp_t_nonmc>(
        tftp_t_nonmc{std::move(datagram), values.BaseDirectory, listener.bindAddress, values.MaxFirmwarePacketSize});
    StartTransfer([this, request] { TftpUnicastTransferThread(*this, std::move(*request)); }, listener.maxTransfers,
                  peer);
}

void CTftpServer::StartTransfer(std::function<void()> work, int maxTransfers, const std::string& peer)
{
    {
        std::lock_guard lock(m_transferMutex);
        if (m_transfers >= maxTransfers) {
            ++m_dropped;
            const auto now = std::chrono::steady_clock::now();
            if (now - m_lastDropLog >= kDropLogInterval) {
                m_records.WriteEventLog(EVENTLOG_WARNING_TYPE,
                                        "TFTP request from " + peer + " dropped: " + std::to_string(m_transfers) +
                                            " transfers are running (MaxTftpTransfers); " +
                                            std::to_string(m_dropped) + " dropped since the last report");
                m_lastDropLog = now;
                m_dropped = 0;
            }
            return;
        }
        ++m_transfers;
    }
    const bool started = StartDetachedThread([this, work = std::move(work)] {
        try {
            work();
        } catch (const std::exception& error) {
            m_records.WriteEventLog(EVENTLOG_ERROR_TYPE, std::string("TFTP transfer ended: ") + error.what());
        }
        std::lock_guard lock(m_transferMutex);
        --m_transfers;
        m_transfersDone.notify_all();
    });
    if (!started) {
        std::lock_guard lock(m_transferMutex);
        --m_transfers;
        m_transfersDone.notify_all();
    }
}
