#include "ServerProcedureServices.h"

#include "BVDBMgr.h"
#include "BrevaneQuery.h"
#include "DataTable.h"
#include "DirectoryAccount.h"
#include "SqlFunctionsDate.h"
#include "LogFile.h"
#include "TSAPI.h"

void CServerProcedureServices::AddEventHistory(const std::string& option, const ProcedureEvent& event)
{
    m_manager.AddEventHistory(m_manager.GetHistoryDB(), option, event.parameter, event.value, event.objectType,
                              event.objectId, event.objectName, event.user, event.description,
                              DateToTimestamp(m_manager.OleNow()));
}

bool CServerProcedureServices::SendMonitorCommandByName(const std::string& serverName, MonitorCommand code,
                                                        int32_t value, const std::string& text)
{
    return m_manager.Parts().monitors->SendCommandByName(serverName, static_cast<int>(code), value, text);
}

bool CServerProcedureServices::SendMonitorCommandById(int64_t serverId, MonitorCommand code, int32_t value,
                                                      const std::string& text)
{
    return m_manager.Parts().monitors->SendCommandById(serverId, static_cast<int>(code), value, text);
}

bool CServerProcedureServices::EnumerateTerminalServers(const std::string& domain, std::vector<std::string>& names)
{
    CDataTable accounts;
    CBrevaneQuery query;
    query.SetSql("select Domain, Username, Password from TerminalServers where Username <> '' order by Id");
    if (CDBThread* database = m_manager.GetConfigDB()) query.ExecuteInto(*database, accounts);
    const DirectoryAccount account = ChooseDirectoryAccount(accounts, domain);
    CTSAPI api(MakeTermServBackend(), "", account.logonDomain, account.user, account.password);
    WTSServerList servers;
    if (!api.OpenServer() || !api.EnumerateServers(account.domain, servers))
    {
        GetLogFile().LogAlways("Terminal servers of domain '%s' not listed: error %u\n", account.domain.c_str(),
                               api.GetLastError());
        return false;
    }
    for (const auto& server : servers) names.push_back(server->serverName);
    return true;
}

CServerFiles* CServerProcedureServices::ServerFiles() { return m_manager.GetServerFiles(); }

void CServerProcedureServices::RequestRefresh() { m_manager.RefreshTreeFlag = true; }
