/*
 * Guards the shared settings record and fills it from two sources. Snapshot and Store copy the
 * whole record under the mutex, so a reader never sees half of a refresh. ReadTftpConfig changes
 * only the caller's copy, which the caller must store; the listener's own settings come from the
 * settings file.
 */
#include "TftpSettings.h"

#include "BrevaneQuery.h"
#include "DataTable.h"
#include "FirmwareLock.h"
#include "LogFile.h"
#include "TftpPacket.h"
#include "platform/Settings.h"

#include <algorithm>

TftpSettingsValues TftpSettings::Snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

void TftpSettings::Store(const TftpSettingsValues& values)
{
    std::lock_guard lock(m_mutex);
    m_values = values;
}

bool TftpSettings::EnableMulticast() const
{
    std::lock_guard lock(m_mutex);
    return m_values.EnableMulticast;
}

bool ReadTftpConfig(CDBThread& database, TftpSettingsValues& values)
{
    CBrevaneQuery query;
    query.SetSql("select EnableMulticast, EnableSmartMulticast, MulticastAddress, MulticastPort, MulticastTTL, "
                 "IGMPVersion, IGMPTTL, MaxFirmwarePacketSize from BrevaneConfig");
    CDataTable row;
    // Returns before the first assignment, so a failed or empty read changes nothing.
    if (query.ExecuteInto(database, row) != 0 || row.GetRowCount() < 1) return false;
    values.EnableMulticast = row.GetInt64(0, "EnableMulticast") >= 1;
    values.EnableSmartMulticast = row.GetInt64(0, "EnableSmartMulticast") >= 1;
    values.MulticastAddress = row.GetString(0, "MulticastAddress");
    values.MulticastPort = uint32_t(row.GetInt64(0, "MulticastPort"));
    values.MulticastTTL = uint32_t(row.GetInt64(0, "MulticastTTL"));
    values.IGMPVersion = uint32_t(row.GetInt64(0, "IGMPVersion"));
    values.IGMPTTL = uint32_t(row.GetInt64(0, "IGMPTTL"));
    const int64_t packetSize = row.GetInt64(0, "MaxFirmwarePacketSize");
    // A DATA packet carries at most 2044 bytes.
    if (packetSize > kTftpMaxBlockSize)
        GetLogFile().Log(LOG_THREADS, "MaxFirmwarePacketSize %lld is above %d; %d is used\n",
                         static_cast<long long>(packetSize), kTftpMaxBlockSize, kTftpMaxBlockSize);
    // Clamped while still signed: -1 becomes 0, where a plain cast would give 4294967295, and 4000
    // becomes 2044.
    values.MaxFirmwarePacketSize = uint32_t(std::clamp<int64_t>(packetSize, 0, kTftpMaxBlockSize));
    return true;
}

// Rounds down but grants at least one: 500 transfers at 10 percent give 50, while 5 at 10 percent
// would give 0 and shut out every address.
int TftpListenerSettings::TransfersPerAddress() const
{
    return std::max(1, int(int64_t(maxTransfers) * sharePerAddress / 100));
}

int TftpListenerSettings::UnitsPerAddress() const { return std::max(1, FirmwareLock::kCounts * sharePerAddress / 100); }

TftpListenerSettings ReadTftpListenerSettings()
{
    TftpListenerSettings settings;
    settings.bindAddress = GetSettingString("TftpBindAddress", settings.bindAddress);
    if (settings.bindAddress.empty()) settings.bindAddress = "0.0.0.0";
    const int64_t port = GetSettingInt("TftpPort", settings.port);
    // Checked before narrowing, as 70000 would turn into port 4464. Here and below, a value out of
    // range is not clamped but leaves the default: MaxTftpTransfers 0 gives 500.
    if (port >= 0 && port <= 65535) settings.port = uint16_t(port);
    const int64_t maxTransfers = GetSettingInt("MaxTftpTransfers", settings.maxTransfers);
    if (maxTransfers >= 1 && maxTransfers <= 100000) settings.maxTransfers = int(maxTransfers);
    const int64_t share = GetSettingInt("MaxTftpSharePerAddress", settings.sharePerAddress);
    if (share >= 1 && share <= 100) settings.sharePerAddress = int(share);
    const int64_t waiting = GetSettingInt("MaxTftpWaitingPerAddress", settings.maxWaitingPerAddress);
    if (waiting >= 1 && waiting <= 100000) settings.maxWaitingPerAddress = int(waiting);
    return settings;
}
