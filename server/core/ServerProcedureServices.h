#pragma once
// The server manager's side of what procedure bodies need: its event history, its terminal-server
// monitors, the terminal-services API and its installable files.
#include "ProcedureServices.h"

class CBVDBMgr;

class CServerProcedureServices final : public CProcedureServices
{
public:
    explicit CServerProcedureServices(CBVDBMgr& manager) : m_manager(manager) {}

    void AddEventHistory(const std::string& option, const ProcedureEvent& event) override;
    bool SendMonitorCommandByName(const std::string& serverName, MonitorCommand code, int32_t value,
                                  const std::string& text) override;
    bool SendMonitorCommandById(int64_t serverId, MonitorCommand code, int32_t value, const std::string& text) override;
    bool EnumerateTerminalServers(const std::string& domain, std::vector<std::string>& names) override;
    CServerFiles* ServerFiles() override;
    void RequestRefresh() override;

private:
    CBVDBMgr& m_manager;
};
