// The Users, Sessions and Processes tabs of the terminal-server page, their actions and the
// message of an empty tab.
#include "TerminalServerViewPage.h"

#include "ConsoleDocument.h"
#include "PageHost.h"
#include "GetString.h"
#include "ListCtrlEx.h"
#include "SelectById.h"
#include "Server.h"
#include "TreeCtrlEx.h"
#include "TreeIds.h"
#include "UserPrompts.h"

#include <QAction>
#include <QMenu>

#include <charconv>
#include <cstring>

namespace {

// A blank is not an empty string, so the filter counts as found: FindClientFilter does not walk
// the tree again, and QuerySessions still adds a condition on ClientAddress instead of listing the
// whole server.
constexpr const char* kBlankFilter = " ";

bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts are needed since tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A session or process id as the list shows it; none for a text that is no such number.
std::optional<uint32_t> ParseId(const std::string& text)
{
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    // The number must use up the whole text: "12" gives 12, while "12a", "-1", an empty text and
    // "4294967296", which is too large for 32 bits, give none.
    if (error != std::errc() || next != end) return std::nullopt;
    return value;
}

}  // namespace

// Finds whose sessions the selected tree node stands for and leaves the result in m_clientName and
// m_clientAddress, which QuerySessions turns into a condition. For SubKind 1 and 2 both are
// emptied, so all sessions of the server are listed.
void TerminalServerViewPage::FindClientFilter(CServer* server, const TREEITEMDATA* node)
{
    if (node && (node->SubKind == 1 || node->SubKind == 2)) {
        m_clientName.clear();
        m_clientAddress.clear();
        return;
    }
    // A name found earlier is reused, which saves the tree walk and the query on each refresh.
    // DetachTab empties it, so a new node is searched afresh.
    if (!m_clientName.empty()) return;
    HTREEITEM item = m_view ? m_view->GetDocument().GetSelectedItem() : nullptr;
    int64_t terminalId = -1;
    bool found = false;
    // The search starts at the parent of the selected item and climbs until the nearest terminal
    // or user; items without data are passed over.
    for (item = item ? item->parent() : nullptr; item && !found; item = item->parent()) {
        const TREEITEMDATA* data = CTreeCtrlEx::GetItemData(item);
        if (!data) continue;
        if (data->Kind == KIND_TERMINAL) {
            m_clientName = data->Name;
            terminalId = data->Id;
            found = true;
        } else if (data->Kind == KIND_USER) {
            found = true;
            // With no terminal id there is nothing to look up, so the blank filter is set and the
            // query below is skipped.
            if (data->SecondId == -1) {
                m_clientName = m_clientAddress = kBlankFilter;
                return;
            }
            m_clientName = data->Alias;
            terminalId = data->SecondId;
        }
    }
    if (!found) {
        m_clientName = m_clientAddress = kBlankFilter;
        return;
    }
    if (terminalId == -1 || !server) return;
    CComSqlQuery query;
    query.SetTable("MonitorConnections", CConstructSql::StatementSelect);
    query.AddJoinOn("TerminalStats", "MonitorConnections.Mac = TerminalStats.Mac", "", "join");
    query.AddColumn("TerminalStats.Hostname");
    query.AddColumn("TerminalStats.IPAddress");
    query.AddWhereInt64("MonitorConnections.TerminalId", terminalId, "=", "");
    CDataTable result;
    server->Query(query, result);
    // Without a row the name from the tree stays and the address is left as it was, so
    // QuerySessions can fall back to ClientName.
    if (result.GetRowCount() == 0) return;
    const std::string host = result.GetString(0, "Hostname");
    // "Not Supported" is a placeholder and no host name, so the name from the tree is kept. The
    // address is taken in either case.
    if (host != "Not Supported") m_clientName = host;
    m_clientAddress = result.GetString(0, "IPAddress");
}

bool TerminalServerViewPage::QuerySessions(CServer* server, const TREEITEMDATA* node, CDataTable& result)
{
    if (!server) return false;
    // Must run before the conditions are added, because they read the two members it sets. An
    // address wins over a name, and the name is used only when the address is empty.
    FindClientFilter(server, node);
    CComSqlQuery query;
    query.SetTable("TerminalServerSessions", CConstructSql::StatementSelect);
    query.AddColumn("*");
    query.AddWhereInt64("ServerId", m_serverId, "=", "AND");
    // Names and addresses come from terminals: they reach the statement only quoted.
    if (!m_clientAddress.empty())
        query.AddWhereString("ClientAddress", m_clientAddress, "=", "", true);
    else if (!m_clientName.empty())
        query.AddWhereString("ClientName", m_clientName, "=", "", true);
    return server->Query(query, result);
}

// Returns false only when the connection is gone, which makes FillTab leave the list and
// m_filledOnce alone; a message for an empty result counts as a finished fill. The server must not
// be null, which FillTab checks beforehand.
bool TerminalServerViewPage::FillSessions(CServer* server, const TREEITEMDATA* node, bool usersOnly)
{
    CDataTable sessions;
    QuerySessions(server, node, sessions);
    if (!server->IsConnected()) return false;
    // Cells are set by position, so the order here has to match the Users and Sessions columns in
    // ServerTabs.
    static const char* const kUserColumns[] = {"UserName", "SessionName", "SessionId", "State", "InitialProgram"};
    static const char* const kSessionColumns[] = {"SessionName", "UserName",   "SessionId",     "State",
                                                  "Type",        "ClientName", "InitialProgram"};
    // The rows to show are collected first because the list needs its row count before any cell is
    // set. The Users tab drops sessions without a user name.
    std::vector<int64_t> shown;
    for (int64_t row = 0; row < sessions.GetRowCount(); ++row)
        if (!usersOnly || !sessions.GetString(row, "UserName").empty()) shown.push_back(row);
    if (shown.empty()) {
        ShowNoData(server, node, "No sessions to show on the terminal server", !m_filledOnce);
        return true;
    }
    SetRowCount(int(shown.size()));
    int item = 0;
    for (const int64_t row : shown) {
        int column = 0;
        if (usersOnly)
            for (const char* source : kUserColumns) m_mainList->SetItem(item, column++, LVIF_TEXT, sessions.GetString(row, source), 0);
        else
            for (const char* source : kSessionColumns)
                m_mainList->SetItem(item, column++, LVIF_TEXT, sessions.GetString(row, source), 0);
        ++item;
    }
    return true;
}

bool TerminalServerViewPage::FillProcesses(CServer* server, const TREEITEMDATA* node)
{
    CComSqlQuery query;
    query.SetTable("TerminalServerProcesses", CConstructSql::StatementSelect);
    for (const char* column : {"ProcessId", "SessionId", "ProcessName"}) query.AddColumn(column);
    query.AddWhereInt64("ServerId", node ? node->Id : m_serverId, "=", "AND");
    // An empty filter means the processes of all sessions. RefreshTab fills it when the node
    // stands for only some of them.
    if (!m_sessionFilter.empty()) {
        // The parentheses keep the OR terms together; without them a matching session id on
        // another server would pass as well.
        query.OpenParenthesis();
        // Ids are held unsigned and turned back to signed here, so 4294967295 is asked for as -1,
        // the entry RefreshTab stores when no session matched.
        for (const uint32_t session : m_sessionFilter)
            query.AddWhereInt64("SessionId", int64_t(int32_t(session)), "=", "OR");
        query.CloseParenthesis();
    }
    CDataTable processes;
    server->Query(query, processes);
    if (!server->IsConnected()) return false;
    if (processes.GetRowCount() == 0) {
        ShowNoData(server, node, "No processes to show on the terminal server", !m_filledOnce);
        return true;
    }
    SetRowCount(int(processes.GetRowCount()));
    for (int64_t row = 0; row < processes.GetRowCount(); ++row) {
        int column = 0;
        for (const char* source : {"SessionId", "ProcessId", "ProcessName"})
            m_mainList->SetItem(int(row), column++, LVIF_TEXT, processes.GetString(row, source), 0);
    }
    return true;
}

std::string TerminalServerViewPage::GetEvenloadStatus(CServer* server, int64_t serverId)
{
    const CDataTable result = server ? SelectById(*server, "EvenloadStatus", "Status", "ServerId", serverId) : CDataTable();
    // A missing server and a server without a status row both read as "UNKNOWN", which ShowNoData
    // treats like any other status that is not "OK".
    return result.GetRowCount() > 0 ? result.GetString(0, "Status") : "UNKNOWN";
}

// Explains an empty tab. A status other than "OK" is shown itself, as the likely reason for the
// missing rows; otherwise the first fill says that data is being gathered, and later fills show
// the caller's message.
void TerminalServerViewPage::ShowNoData(CServer* server, const TREEITEMDATA* node, const std::string& message, bool first)
{
    const std::string status = GetEvenloadStatus(server, node ? node->Id : m_serverId);
    if (!m_mainList) return;
    if (status != "OK") {
        // The row count is set before the cells, here as in the other fills, since the cells are
        // addressed by row.
        SetRowCount(2);
        m_mainList->SetItem(0, 0, LVIF_TEXT, "No data available", 0);
        m_mainList->SetItem(1, 0, LVIF_TEXT, "Status", 0);
        m_mainList->SetItem(1, 1, LVIF_TEXT, status, 0);
        return;
    }
    SetRowCount(1);
    m_mainList->SetItem(0, 0, LVIF_TEXT, first ? "Gathering data..." : message, 0);
    // The monitor's first rows then refresh the page at once.
    if (first && m_view) m_view->ResetRefreshTime();
}

void TerminalServerViewPage::OnContextMenu(QWidget* host, QWidget*, const QPoint& point)
{
    QMenu menu(host);
    menu.setObjectName("TerminalServerMenu");
    std::vector<std::pair<const char*, int>> entries;
    // Tabs 3 and 4 are Users and Sessions, 5 is Processes, by their position in ServerTabs.
    if (m_currentTab == 3 || m_currentTab == 4)
        entries = {{"&Reset Session", ID_RESET_SESSION}, {"&Disconnect Session", ID_DISCONNECT_SESSION},
                   {"&Send Message", ID_SEND_MESSAGE}};
    else if (m_currentTab == 5)
        entries = {{"&Kill Process", ID_KILL_PROCESS}};
    // The other tabs have no commands: an empty menu would only take the click.
    if (entries.empty()) return;
    // The command id travels as the action's object name, in decimal text, and is read back with
    // toInt after the menu closes. A menu closed without a choice gives 0, which runs nothing.
    for (const auto& [text, id] : entries) menu.addAction(text)->setObjectName(QString::number(id));
    // The list keeps its rows while the menu is open, so the command acts on the rows chosen.
    m_menuOpen = true;
    QAction* chosen = UserPrompts().RunPopupMenu(menu, point);
    // Cleared before the command runs, so refreshes fill the list again while a question is open.
    // OnCommand copes by reading its targets first.
    m_menuOpen = false;
    const int command = chosen ? chosen->objectName().toInt() : 0;
    if (command != 0) OnCommand(command, 0);
}

int TerminalServerViewPage::OnCommand(int command, intptr_t)
{
    static const std::map<int, std::pair<const char*, const char*>> kConfirmations = {
        {ID_RESET_SESSION, {"Each session will be reset. Continue?", "Reset Session(s)"}},
        {ID_KILL_PROCESS, {"The selected process(es) will be terminated. Continue?", "Terminate Process(es)"}},
        {ID_DISCONNECT_SESSION, {"Each session will be disconnected. Continue?", "Disconnect Session(s)"}}};
    if (command == 2) {
        GoFullScreen();
        return 0;
    }
    // Every target is read before the question: a refresh while the box is open refills the rows,
    // and a delete by another console moves the page to another terminal server.
    const std::vector<uint32_t> ids = SelectedIds(command);
    const CServerRef server = m_server;
    const std::string serverName = m_serverName;
    std::string message;
    // Every command that gets past this point has been confirmed or has a message text; any other
    // id returns without touching the server.
    if (const auto it = kConfirmations.find(command); it != kConfirmations.end()) {
        if (UserPrompts().MessageBox(it->second.first, it->second.second, MB_YESNO | MB_ICONWARNING) != IDYES) return 0;
    } else if (command == ID_SEND_MESSAGE) {
        CGetString prompt("Enter Message to send", "", message, m_mainList);
        if (prompt.DoModal() != IDOK) return 0;
    } else {
        return 0;
    }
    for (const uint32_t id : ids) {
        // A console that left the list meanwhile takes no calls.
        CServer* target = server;
        if (!target) break;
        ExecuteAction(*target, serverName, command, id, message);
    }
    return 0;
}

// Gives the ids of the selected rows for a command: process ids for a kill, session ids for the
// rest. Cells are found by column heading, ignoring case, so "Session Id" also matches the heading
// "Session ID" of the Users and Sessions tabs.
std::vector<uint32_t> TerminalServerViewPage::SelectedIds(int command) const
{
    std::vector<uint32_t> ids;
    if (!m_mainList) return ids;
    for (const int row : m_mainList->GetSelectedItems()) {
        const std::string key = GetCellByColumnName(command == ID_KILL_PROCESS ? "Process Id" : "Session Id", row);
        // A key that is no id (the empty-tab rows, a cell a server filled with text) sends nothing.
        if (const std::optional<uint32_t> id = key == "NONE" ? std::nullopt : ParseId(key)) ids.push_back(*id);
    }
    return ids;
}

// Runs the server procedure that belongs to the command, with one input row holding the server
// name, the id and the message. It is called once per selected id, and a command without a
// procedure is ignored.
void TerminalServerViewPage::ExecuteAction(CServer& server, const std::string& serverName, int command, uint32_t id,
                                           const std::string& message)
{
    static const std::map<int, const char*> kProcedures = {{ID_RESET_SESSION, "ResetSession"},
                                                           {ID_KILL_PROCESS, "TerminateProcess"},
                                                           {ID_SEND_MESSAGE, "SendMessage"},
                                                           {ID_DISCONNECT_SESSION, "DisconnectSession"}};
    const auto procedure = kProcedures.find(command);
    if (procedure == kProcedures.end()) return;
    CDataTable input;
    input.AddColumn("Server", 1);
    input.AddColumn("Id", 2);
    input.AddColumn("Msg", 1);
    const int64_t added = input.AddRows(1);
    input.SetString(added, "Server", serverName);
    input.SetInt64(added, "Id", int64_t(id));
    // The Msg column exists for every procedure but is filled only when a message is sent.
    if (command == ID_SEND_MESSAGE) input.SetString(added, "Msg", message);
    server.Execute(procedure->second, &input, nullptr);
}

// Returns the text "NONE" when there is no list or no such heading, and SelectedIds skips that
// value.
std::string TerminalServerViewPage::GetCellByColumnName(const std::string& caption, int row) const
{
    if (!m_mainList) return "NONE";
    for (int column = 0; column < m_mainList->GetColumnCount(); ++column)
        if (EqualIgnoringCase(m_mainList->GetColumnHeading(column), caption)) return m_mainList->GetItemText(row, column);
    return "NONE";
}
