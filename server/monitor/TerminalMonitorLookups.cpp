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

int CTerminalMonitorThread::UpdateTerminalStats(bool identityIncomplete)
{
    CDBThread& db = *m_services.db;
    CDataTable stored;
    RunBound(db, "Select * from TerminalStats where Mac = ?", {mac}, {&stored});
    if (stored.GetRowCount() == 0)
    {
        RunBound(db,
                 "Insert into TerminalStats (Mac, IPAddress, FirmwareVersion, HardwareModel, BootromVersion, Hostname) "
                 "values (?, ?, ?, ?, ?, ?)",
                 {mac, terminalAddress, m_firmwareVersion, m_hardwareModel, m_bootromVersion, m_hostName});
        return 0;
    }
    if (!identityIncomplete)
    {
        ColumnValues changed;
        const std::pair<const char*, const std::string*> columns[] = {
            {"IPAddress", &terminalAddress}, {"FirmwareVersion", &m_firmwareVersion},
            {"HardwareModel", &m_hardwareModel}, {"BootromVersion", &m_bootromVersion}, {"Hostname", &m_hostName}};
        for (const auto& [column, value] : columns)
            if (stored.GetString(0, column) != *value) changed.emplace_back(column, *value);
        UpdateMonitorConnection();
        UpdateColumns(db, "TerminalStats", changed, "Mac = ?", {mac});
    }
    m_statisticsDue = false;
    return 1;
}

void CTerminalMonitorThread::UpdateMonitorConnection()
{
    CDBThread& db = *m_services.db;
    const char* type = IsVyxModel(db, m_hardwareModel) ? "Vyx" : IsPersonalComputer(m_hardwareModel) ? "PC" : "TERMINAL";
    SetMonitorConnection(db, {mac, localAddress, terminalId, terminalAddress, "UP"}, type);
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
