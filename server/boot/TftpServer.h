#pragma once
// The TFTP server on UDP 4900: one listener at a time, unicast or multicast-capable as the setting
// EnableMulticast chooses, and one thread per request. The server core starts it, asks it to end
// when the mode changes, and starts it again from its housekeeping once the old listener is gone.
#include "FirmwareLock.h"
#include "TftpFirmwareUnits.h"
#include "TftpModuleCache.h"
#include "TftpSessionList.h"
#include "TftpSettings.h"
#include "TftpStatusWriter.h"
#include "TftpTransferTable.h"
#include "platform/Event.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CDBThread;
class CFirmwareStore;
class ITftpRecords;
struct TftpDatagram;

// The protocol's waits; tests shorten them.
struct TftpTimings
{
    // One wait for a count of the firmware lock, and how many are made.
    int lockWaitMs = FirmwareLock::kReaderWaitMs;
    int lockWaits = 21;
    // One wait for an answer.
    int answerWaitMs = 2000;
    // A multicast-capable transfer also times out this long after its send.
    int sendTimeoutMs = 3000;
    // The listener's wait between looks at its stop flags.
    int listenWaitMs = 2000;
    // Every few seconds during a transfer the boot status is written again.
    int statusRefreshMs = 5000;

    // How long a transfer holds a count of the firmware lock before one that waits may recall it:
    // a waiting terminal needs two counts in a row (a look at the image, then its data), both well
    // inside one retry interval.
    std::chrono::milliseconds CountTurn() const
    {
        return std::chrono::milliseconds(std::min(answerWaitMs, sendTimeoutMs) / 4);
    }
};

class CTftpServer
{
public:
    CTftpServer(CFirmwareStore& firmware, ITftpRecords& records, std::string installDirectory,
                TftpTimings timings = {});
    ~CTftpServer();
    CTftpServer(const CTftpServer&) = delete;
    CTftpServer& operator=(const CTftpServer&) = delete;

    // Refreshes the settings from BrevaneConfig; a change of EnableMulticast asks the listener to end.
    void ReadTftpSettings(CDBThread& database);
    // Starts the listener of the current mode (rereading the settings first when asked); nothing
    // while a listener still runs.
    void StartTftpThread(CDBThread& database, bool reread);
    void KillTftpThread();
    // For housekeeping: the listener has ended and its restart delay (after a failure, 1 s
    // doubling to 60 s) has passed.
    bool ListenerRestartDue();
    // Ends the listener and every transfer, and waits for them.
    void Stop();

    // The listener's port, 0 while none listens.
    uint16_t ListenerPort() const { return m_listenerPort.load(); }
    int RunningTransfers() const { return m_transfers.Running(); }
    // What the address holds: transfers, those waiting for a first ACK, counts of the firmware lock.
    TftpAddressLoad AddressLoad(uint32_t address) const;
    // Transfers started since the server was made.
    uint64_t TransfersStarted() const { return m_transfers.Started(); }
    TftpSettings& Settings() { return m_settings; }

    // What the transfer threads use.
    CFirmwareStore& Firmware() { return m_firmware; }
    CTftpModuleCache& Modules() { return m_modules; }
    CTftpFirmwareUnits& Units() { return m_units; }
    ITftpRecords& Records() { return m_records; }
    // The boot status, written without the transfers waiting for the database.
    CTftpStatusWriter& Status() { return m_status; }
    const TftpTimings& Timings() const { return m_timings; }
    CTftpSessionList& Sessions() { return m_sessions; }
    // True once the service or this server stops; transfers end.
    bool Stopping() const;
    // Signalled once this server stops.
    WaitHandle StopHandle() const { return m_shutdown.GetHandle(); }

private:
    void Listen(bool multicast, TftpListenerSettings listener);
    void ListenerEnded(const std::string& failure);
    void HandOver(bool multicast, const TftpListenerSettings& listener, TftpDatagram& datagram);
    void StartTransfer(std::function<void(CTftpTransferTicket&)> work, const TftpListenerSettings& listener,
                       const sockaddr_in& peer, const std::string& request, int64_t arrivedNs);
    void LogDropped(const std::string& reason, const std::string& peer);

    CFirmwareStore& m_firmware;
    ITftpRecords& m_records;
    const std::string m_installDirectory;
    const TftpTimings m_timings;
    TftpSettings m_settings;
    CTftpSessionList m_sessions;
    CEvent m_shutdown{true};
    // Read by every transfer before each block: a flag costs no system call, the event wakes waits.
    std::atomic<bool> m_stopping{false};

    std::mutex m_listenerMutex;
    std::thread m_listener;
    std::atomic<bool> m_listenerEnded{true};
    std::atomic<uint16_t> m_listenerPort{0};
    // Guarded by m_listenerMutex.
    std::chrono::steady_clock::time_point m_nextStart{};
    std::chrono::seconds m_backOff{1};
    std::string m_lastFailure;

    CTftpModuleCache m_modules;
    CTftpFirmwareUnits m_units;
    CTftpTransferTable m_transfers;
    CTftpStatusWriter m_status{m_records};
    std::mutex m_dropMutex;
    int m_dropped = 0;
    std::chrono::steady_clock::time_point m_lastDropLog{};
};
