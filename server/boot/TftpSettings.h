#pragma once
// The TFTP server's settings: the record the server core keeps (refreshed from BrevaneConfig), the
// copy a request takes of it, and what the listener reads from the settings file when it starts.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CDBThread;

struct TftpSettingsValues
{
    // Ends with '/'; names are appended as they stand.
    std::string BaseDirectory;
    bool EnableMulticast = false;
    bool EnableSmartMulticast = true;
    std::string MulticastAddress;
    uint32_t MulticastPort = 1758;
    uint32_t MulticastTTL = 60;
    uint32_t IGMPVersion = 2;
    uint32_t IGMPTTL = 1;
    // Where boot status and multicast failures are written; none before the first read.
    CDBThread* Database = nullptr;
    uint32_t MaxFirmwarePacketSize = 1432;
};

class TftpSettings
{
public:
    TftpSettingsValues Snapshot() const;
    void Store(const TftpSettingsValues& values);
    bool EnableMulticast() const;

    // Asks the listener to end; the listener also sets it when it ends for any reason.
    std::atomic<bool> StopFlag{false};

private:
    mutable std::mutex m_mutex;
    TftpSettingsValues m_values;
};

// The BrevaneConfig columns over values (the install directory and database are the caller's).
// False when the row cannot be read: the values stay as they were.
bool ReadTftpConfig(CDBThread& database, TftpSettingsValues& values);

// Settings file: "TftpPort" (4900), "TftpBindAddress" (0.0.0.0, also for the transfer sockets),
// "MaxTftpTransfers" (500), "MaxTftpSharePerAddress" (10: the percentage of MaxTftpTransfers, and
// of the firmware lock's counts, one address may hold at any stage of its transfers) and
// "MaxTftpWaitingPerAddress" (8: transfers of one address whose peer has not yet sent its first
// ACK), read each time the listener starts.
struct TftpListenerSettings
{
    std::string bindAddress = "0.0.0.0";
    uint16_t port = 4900;
    int maxTransfers = 500;
    int sharePerAddress = 10;
    int maxWaitingPerAddress = 8;

    int TransfersPerAddress() const;
    int UnitsPerAddress() const;
};
TftpListenerSettings ReadTftpListenerSettings();
