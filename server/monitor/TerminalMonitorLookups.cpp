#include "TerminalMonitorThread.h"

#include "BoundStatement.h"
#include "RuntimeTableWriters.h"
#include "StoredProcedures.h"
#include "TerminalLookups.h"

namespace {

int64_t FirstId(CDBThread& db, const std::string& sql, const std::vector<BoundValue>& values)
{
    const std::string id = SelectText(db, sql, values);
    return id.empty() ? -1 : std::stoll(id);
}

struct TerminalStatsRow
{
    std::string mac;
    std::string address;
    std::string firmwareVersion;
    std::string hardwareModel;
    std::string bootromVersion;
    std::string hostName;
    std::string serverAddress;
    int64_t terminalId;
};

// Adds the row when the MAC has none (true); else, for a complete identity, updates the columns that
// differ and the terminal's MonitorConnections row.
bool WriteTerminalStats(CDBThread& db, const TerminalStatsRow& row, bool identityIncomplete)
{
    CDataTable stored;
    RunBound(db, "Select * from TerminalStats where Mac = ?", {row.mac}, {&stored});
    if (stored.GetRowCount() == 0)
    {
        RunBound(db,
                 "Insert into TerminalStats (Mac, IPAddress, FirmwareVersion, HardwareModel, BootromVersion, Hostname) "
                 "values (?, ?, ?, ?, ?, ?)",
                 {row.mac, row.address, row.firmwareVersion, row.hardwareModel, row.bootromVersion, row.hostName});
        return true;
    }
    if (identityIncomplete) return false;
    ColumnValues changed;
    const std::pair<const char*, const std::string*> columns[] = {
        {"IPAddress", &row.address}, {"FirmwareVersion", &row.firmwareVersion},
        {"HardwareModel", &row.hardwareModel}, {"BootromVersion", &row.bootromVersion}, {"Hostname", &row.hostName}};
    for (const auto& [column, value] : columns)
        if (stored.GetString(0, column) != *value) changed.emplace_back(column, *value);
    const char* type = IsVyxModel(db, row.hardwareModel)          ? "Vyx"
                       : IsPersonalComputer(row.hardwareModel) ? "PC"
                                                               : "TERMINAL";
    SetMonitorConnection(db, {row.mac, row.serverAddress, row.terminalId, row.address, "UP"}, type);
    UpdateColumns(db, "TerminalStats", changed, "Mac = ?", {row.mac});
    return false;
}

}  // namespace

int CTerminalMonitorThread::LoadTerminalProperties()
{
    if (terminalId < 0) return -1;
    CDataTable loaded;
    CStoredProcedures().GetTerminalProperties(*m_services.db, terminalId, nullptr, loaded);
    // A query's result keeps room for a block of rows; the copy the session keeps holds its rows only.
    m_terminalProperties = loaded;
    const int64_t row = m_terminalProperties.FindRowString("Attribute", "Username");
    m_configuredUserName = row >= 0 ? m_terminalProperties.GetString(row, "GroupValue") : "";
    LoadTerminalGroups();
    return 0;
}

int CTerminalMonitorThread::LookUpTerminalId()
{
    const int64_t id = FindTerminalIdByMac(*m_services.db, mac);
    if (id < 0) return 0;
    terminalId = id;
    LoadTerminalProperties();
    return 1;
}

int64_t CTerminalMonitorThread::FindUserByName(const std::string& name)
{
    return FirstId(*m_services.db, "Select UserId from Users where Attribute = 'Name' and lower(Value) = lower(?)", {name});
}

int64_t CTerminalMonitorThread::FindUserByCard(const std::string& card)
{
    return FirstId(*m_services.db, "Select UserId from Users where Attribute = 'CardNumber' and Value = ?", {card});
}

void CTerminalMonitorThread::UpdateTerminalStats(bool identityIncomplete)
{
    const TerminalStatsRow row{mac,           terminalAddress, m_firmwareVersion, m_hardwareModel,
                               m_bootromVersion, m_hostName,   localAddress,      terminalId};
    Write(
        [row, identityIncomplete, added = m_statisticsAdded](CDBThread& db) {
            if (WriteTerminalStats(db, row, identityIncomplete)) added->store(true);
        },
        !m_statisticsQueued);
    m_statisticsQueued = true;
    m_statisticsDue = false;
}

TerminalGroup* CTerminalMonitorThread::FindTerminalGroup(int64_t groupId)
{
    for (TerminalGroup& group : m_groups)
        if (group.id == groupId) return &group;
    return nullptr;
}

TerminalGroup* CTerminalMonitorThread::FindTerminalGroupByName(const std::string& name)
{
    for (TerminalGroup& group : m_groups)
        if (group.name == name) return &group;
    return nullptr;
}
