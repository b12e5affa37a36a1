/*
 * Holds the state the console's views share: the current server, the selected tree node, tables
 * read from that server and its report choices. SetServer ties them together by saving the old
 * server's reports, switching, then reloading tables and reports. Views register themselves and
 * hear of changes through UpdateAllViews, which SetSelection and SetReports do not call.
 */
#include "CorvisklineDoc.h"

#include "ConsoleSettings.h"
#include "Server.h"

#include <algorithm>

CCorvisklineDoc::CCorvisklineDoc() { m_selectedNode.Reset(); }

// Saving reads the server's name, so a server that is still current must outlive the document.
CCorvisklineDoc::~CCorvisklineDoc() { SaveReportSettings(); }

void CCorvisklineDoc::AddView(IDocumentView* view) { m_views.push_back(view); }

void CCorvisklineDoc::RemoveView(IDocumentView* view) { std::erase(m_views, view); }

void CCorvisklineDoc::UpdateAllViews()
{
    // Loops over a copy, so a view may add or remove itself in OnUpdate without breaking the
    // iteration.
    for (IDocumentView* view : std::vector<IDocumentView*>(m_views)) view->OnUpdate();
}

void CCorvisklineDoc::SetServer(CServer* server)
{
    if (server == m_server) return;
    // Has to come before the assignment, because the profile keys are built from the name of the
    // current server.
    SaveReportSettings();
    m_server = server;
    ReloadTables();
    LoadReportSettings();
}

void CCorvisklineDoc::SetSelection(const TREEITEMDATA& node, HTREEITEM item)
{
    m_selectedNode = node;
    m_selectedItem = item;
}

void CCorvisklineDoc::ClearSelection()
{
    m_selectedNode.Reset();
    m_selectedItem = nullptr;
}

void CCorvisklineDoc::ReloadTables()
{
    ReloadTerminalServerGroups();
    ReloadTerminalServers();
    ReloadBrevaneConfig();
    ReloadOverlayOwner();
}

void CCorvisklineDoc::ReloadTable(const std::string& name, CDataTable& table)
{
    // Without a connection the table is emptied, so rows of a former server do not linger.
    if (!m_server || !m_server->IsConnected()) {
        table = CDataTable();
        return;
    }
    CComSqlQuery query;
    query.SetTable(name, CConstructSql::StatementSelect);
    query.AddColumn("*");
    m_server->Query(query, table);
}

void CCorvisklineDoc::LoadReportSettings()
{
    if (!m_server) return;
    // Each server has its own keys: for "alpha" the first is "SystemReport_alpha".
    const std::string& name = m_server->GetName();
    m_systemReport = GetProfileString("Settings", "SystemReport_" + name, "");
    m_terminalReport = GetProfileString("Settings", "TerminalReport_" + name, "");
    m_userReport = GetProfileString("Settings", "UserReport_" + name, "");
    m_terminalServerReport = GetProfileString("Settings", "TerminalServerReport_" + name, "");
}

void CCorvisklineDoc::SaveReportSettings()
{
    if (!m_server) return;
    const std::string& name = m_server->GetName();
    WriteProfileString("Settings", "SystemReport_" + name, m_systemReport);
    WriteProfileString("Settings", "TerminalReport_" + name, m_terminalReport);
    WriteProfileString("Settings", "UserReport_" + name, m_userReport);
    WriteProfileString("Settings", "TerminalServerReport_" + name, m_terminalServerReport);
}

// Changes memory only; the profile is written when the server changes or the document goes.
void CCorvisklineDoc::SetReports(std::string system, std::string terminal, std::string user, std::string terminalServer)
{
    m_systemReport = std::move(system);
    m_terminalReport = std::move(terminal);
    m_userReport = std::move(user);
    m_terminalServerReport = std::move(terminalServer);
}
