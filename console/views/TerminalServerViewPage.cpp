/*
 * Shows one terminal server in ten tabs, from its configuration to a remote desktop connection and
 * a report. EnterTab hands the selected node to AttachTab, which stores it in the members and
 * subscribes to the tables the tab needs; FillTab then fills the list mainly from that stored
 * state. When a refresh finds another node selected, RefreshTab detaches and attaches again
 * without leaving the tab. DetachTab has to be given the tab that was attached, since it undoes
 * exactly that tab's subscriptions.
 */
#include "TerminalServerViewPage.h"

#include "ConsoleDocument.h"
#include "PageHost.h"
#include "EventLogListCtrlEx.h"
#include "EventScheduleConfiguration.h"
#include "HistogramCtrl.h"
#include "HistogramDataSeries.h"
#include "ListCtrlEx.h"
#include "RdpWindow.h"
#include "ReportContainer.h"
#include "ScheduleRows.h"
#include "SelectById.h"
#include "Server.h"
#include "SqlVariableArray.h"
#include "TreeCtrlEx.h"
#include "UpTime.h"
#include "UserPrompts.h"
#include "QtColors.h"

#include <QSignalBlocker>
#include <QTabBar>

#include <cstdio>

namespace {

// The layout of one tab. The columns and compare lists run in parallel, one entry per column, and
// a null compare entry gives that column no compare function.
struct ServerTab
{
    const char* caption;
    std::vector<std::pair<const char*, unsigned>> columns;
    std::vector<PFNLVCOMPARE> compare;
    // Takes the server name at "%s"; null means the tab sets no print title of its own.
    const char* printTitle;
};

// The position in this table is the tab number, used for the tab bar, the columns and the print
// title alike. A tab added or moved here has to be matched in the tab constants and in the order
// of the constructor's calls.
const std::vector<ServerTab>& ServerTabs()
{
    using P = RightViewPage;
    static const std::vector<ServerTab> tabs = {
        {"Config", {{"Attribute", 250}, {"Value", 250}}, {nullptr, nullptr}, "Configuration of Terminal Server %s"},
        {"Properties", {{"Attribute", 250}, {"Value", 250}}, {nullptr, nullptr}, "Properties of Terminal Server %s"},
        {"Schedule", {{"Type", 200}, {"Time", 400}}, {nullptr, nullptr}, "Schedule for Terminal Server %s"},
        {"Users",
         {{"User", 150}, {"Session", 200}, {"Session ID", 100}, {"State", 100}, {"Initial Program", 100}},
         {P::CompareText, P::CompareText, P::CompareNumber, P::CompareText, nullptr},
         "Sessions on Terminal Server %s"},
        {"Sessions",
         {{"Session", 200}, {"User", 150}, {"Session ID", 100}, {"State", 100}, {"Type", 100}, {"Client Name", 100},
          {"Initial Program", 100}},
         {P::CompareText, P::CompareText, P::CompareNumber, P::CompareText, P::CompareText, P::CompareText, nullptr},
         "Sessions on Terminal Server %s"},
        {"Processes",
         {{"Session Id", 100}, {"Process Id", 100}, {"Program ", 300}},
         {P::CompareNumber, P::CompareNumber, P::CompareText},
         "Processes on Terminal Server %s"},
        {"Graph", {{"Attribute", 200}, {"Value", 200}, {"Line Color", 100}}, {nullptr, nullptr, nullptr}, nullptr},
        {"Event Log", {}, {}, "Event Log of Terminal Server %s"},
        {"Connect", {}, {}, "%s"},
        {"Report", {}, {}, "%s"},
    };
    return tabs;
}

}  // namespace

TerminalServerViewPage::TerminalServerViewPage(CPageHost* view)
    : m_view(view), m_eventLog(*this, "terminalserver", kEventLog), m_report(std::make_unique<CReportContainer>())
{
    // AddTabColumns takes no tab number, so only the order of the calls ties a layout to its tab.
    // Tabs before kEventLog take their columns from ServerTabs; the event log adds its own
    // afterwards.
    for (int tab = 0; tab < kEventLog; ++tab) {
        const ServerTab& layout = ServerTabs()[size_t(tab)];
        ColumnWidthList widths;
        for (const auto& column : layout.columns) widths.push_back(column.second);
        AddTabColumns(widths, layout.compare);
    }
    m_eventLog.AddColumnLayout();
    // The Connect tab has no columns; the Report tab has no layout at all.
    AddTabColumns({}, {});
}

TerminalServerViewPage::~TerminalServerViewPage()
{
    // The remote desktop window and the graph go first, while the page's other members still
    // exist.
    m_rdp.reset();
    DestroyGraph();
    // Covers a page destroyed while a tab is still attached. The open tab is not consulted: the
    // four tables are all those for which AttachTab may have started collection.
    if (m_server)
        for (const char* table :
             {"TerminalServerSessions", "TerminalServerProcesses", "TerminalServerProcessors", "TerminalServerOSStats"}) {
            m_server->UnregisterForCallbacks(table);
            m_server->CollectData(m_serverName, table, false);
        }
}

int TerminalServerViewPage::SetupTabs(QTabBar& tabs, const TREEITEMDATA* item)
{
    const int changed = RightViewPage::SetupTabs(tabs, item);
    // Adding the first tab and setting the current one would make the tab bar signal a tab change;
    // blocking the signals keeps half-built tabs from triggering a switch.
    const QSignalBlocker quiet(tabs);
    for (const ServerTab& layout : ServerTabs()) tabs.addTab(layout.caption);
    tabs.setCurrentIndex(m_currentTab);
    // The base result is turned round: its 0 becomes 1, and anything else becomes 0.
    return changed == 0 ? 1 : 0;
}

int TerminalServerViewPage::SetupColumns(int tab, CServer* server, const TREEITEMDATA* item)
{
    RightViewPage::SetupColumns(tab, server, item);
    if (tab == kEventLog) {
        m_eventLog.SetupColumns();
        return 0;
    }
    // Connect and Report have no list columns, and this test also keeps the index into ServerTabs
    // within range.
    if (tab < 0 || tab >= kEventLog || !m_mainList) return 0;
    int index = 0;
    for (const auto& [caption, width] : ServerTabs()[size_t(tab)].columns)
        m_mainList->InsertColumn(index++, caption, LVCFMT_LEFT, int(width));
    RestoreColumnWidths();
    return 0;
}

// Gives the data of the selected tree item, or null without a host page. RefreshTab compares the
// pointer itself to tell whether another tree node has been selected.
const TREEITEMDATA* TerminalServerViewPage::SelectedToken() const
{
    if (!m_view) return nullptr;
    return CTreeCtrlEx::GetItemData(m_view->GetDocument().GetSelectedItem());
}

// Makes the node the current one and starts what the tab needs: table callbacks, data collection,
// the event log, the remote connection or the report. DetachTab is its counterpart, so a table
// watched here must be unwatched there with the same collect flag.
void TerminalServerViewPage::AttachTab(CServer* server, int64_t nodeId, const std::string& nodeName,
                                       const TREEITEMDATA* token, int tab)
{
    // Stored before anything else, because watch passes m_serverName to CollectData. The node is
    // kept even when there is no server to subscribe to.
    m_serverId = nodeId;
    m_server = server;
    m_serverName = nodeName;
    m_nodeToken = token;
    if (!server) return;
    const auto watch = [&](const char* table, bool collect) {
        server->RegisterForCallbacks(table);
        if (collect) server->CollectData(m_serverName, table, true);
    };
    switch (tab) {
    // Properties and Schedule only listen for changes; the tabs with collect set also ask the
    // server to gather that table for this terminal server.
    case kProperties: watch("TerminalServerProcessors", false); break;
    case kSchedule: watch("ScheduledEvents", false); break;
    case kUsers:
    case kSessions: watch("TerminalServerSessions", true); break;
    // Processes can be narrowed to certain sessions, so this tab needs the session table as well
    // as its own.
    case kProcesses:
        watch("TerminalServerSessions", true);
        watch("TerminalServerProcesses", true);
        break;
    case kGraph:
        watch("TerminalServerProcessors", true);
        watch("TerminalServerOSStats", true);
        break;
    case kEventLog: {
        TREEITEMDATA node;
        node.Id = nodeId;
        m_eventLog.Enter(server, &node);
        break;
    }
    case kConnect: {
        // A right of 0 means no permission: the user is told, and no connection is started. Any
        // other value is passed on to ConnectRdp.
        const int right = GetConnectRight(server);
        if (right == 0) {
            UserPrompts().MessageBox("You do not have permission to connect to the terminal server",
                                     "Terminal Server Connect", MB_OK);
            break;
        }
        ConnectRdp(server, m_serverName, right);
        break;
    }
    case kReport: {
        if (!m_view) break;
        CSqlVariableArray variables;
        variables.AddNameValue("ServerId", std::to_string(nodeId));
        // The report takes the place of the lists, so both are hidden before it is run in the
        // rectangle of the main list.
        ShowBothLists(false);
        m_report->RunReport(server, m_view->GetDocument().GetTerminalServerReport(), PageRect(), m_view, &variables);
        break;
    }
    default: break;
    }
}

// Undoes AttachTab for the given tab and then forgets the node. Without a server only the stored
// state is cleared. m_server itself is kept, and the destructor still uses it.
void TerminalServerViewPage::DetachTab(CServer* server, int tab)
{
    if (server) {
        const auto unwatch = [&](const char* table, bool collect) {
            server->UnregisterForCallbacks(table);
            if (collect) server->CollectData(m_serverName, table, false);
        };
        switch (tab) {
        case kProperties: unwatch("TerminalServerProcessors", false); break;
        case kSchedule: unwatch("ScheduledEvents", false); break;
        case kUsers:
        case kSessions: unwatch("TerminalServerSessions", true); break;
        case kProcesses:
            unwatch("TerminalServerSessions", true);
            unwatch("TerminalServerProcesses", true);
            break;
        case kGraph:
            unwatch("TerminalServerProcessors", true);
            unwatch("TerminalServerOSStats", true);
            DestroyGraph();
            break;
        case kEventLog: m_eventLog.Leave(server); break;
        case kConnect: DisconnectRdp(); break;
        case kReport:
            m_report->CloseReport();
            ShowList(m_mainList);
            break;
        default: break;
        }
    }
    // Cleared only after the switch, because unwatch needs the name to stop the collection.
    // Emptying the client name also makes FindClientFilter search the tree again for the next
    // node.
    m_serverName.clear();
    m_clientName.clear();
    m_clientAddress.clear();
    m_serverId = -1;
    m_nodeToken = nullptr;
    m_sessionFilter.clear();
}

void TerminalServerViewPage::EnterTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    if (!server) return;
    AttachTab(server, item ? item->Id : -1, item ? item->Name : std::string(), SelectedToken(), tab);
    RightViewPage::EnterTab(tab, server, item);
    // Marks the next fill as the first, so an empty result reads "Gathering data..." instead of
    // claiming that there is nothing.
    m_filledOnce = false;
}

void TerminalServerViewPage::LeaveTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    RightViewPage::LeaveTab(tab, server, item);
    DetachTab(server, tab);
    SetListBackground(ToColorRef(GetSysColor(COLOR_WINDOW)));
}

void TerminalServerViewPage::LeaveCurrentTab(CServer* server, const TREEITEMDATA* item)
{
    RightViewPage::LeaveCurrentTab(server, item);
    // Coming back to the server never reconnects by itself.
    if (m_currentTab == kConnect) m_currentTab = kConfig;
}

void TerminalServerViewPage::RefreshTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    RightViewPage::RefreshTab(tab, server, item);
    const TREEITEMDATA* token = SelectedToken();
    const int64_t nodeId = item ? item->Id : -1;
    if (tab == kConnect) {
        // Selecting another server while connected moves to Config instead of attaching again, so
        // a mere change of selection opens no new connection.
        if (nodeId != m_serverId) SelectTab(kConfig, server, item);
    } else if ((tab >= kUsers && tab <= kProcesses) ? token != m_nodeToken : nodeId != m_serverId) {
        // Users, Sessions and Processes compare the tree node, the other tabs only the server id.
        // The same server can stand below two terminals: the id is then equal, yet the client
        // filter differs and must be found again. The old server is detached before the new one is
        // attached.
        DetachTab(m_server, tab);
        AttachTab(server, nodeId, item ? item->Name : std::string(), token, tab);
        m_filledOnce = false;
    }
    // Rebuilt on every refresh, since sessions come and go. It stays empty, meaning no
    // restriction, unless the SubKind is 4 or 8.
    m_sessionFilter.clear();
    if (server && item && (item->SubKind == 4 || item->SubKind == 8)) {
        CDataTable sessions;
        QuerySessions(server, item, sessions);
        for (int64_t row = 0; row < sessions.GetRowCount(); ++row)
            m_sessionFilter.push_back(uint32_t(sessions.GetInt64(row, "SessionId")));
        // When no session matches, an entry of -1 keeps the filter from being empty; FillProcesses
        // would otherwise list the processes of the whole server.
        if (sessions.GetRowCount() == 0) m_sessionFilter.push_back(uint32_t(-1));
    }
}

// Fills the current tab from the stored node. A fill that could not finish, because the menu is
// open or the connection was lost, skips the sorting and leaves m_filledOnce as it was.
void TerminalServerViewPage::FillTab(CServer* server, const TREEITEMDATA* node)
{
    if (!server) {
        SetRowCount(0);
        ReSort();
        return;
    }
    bool completed = true;
    switch (m_currentTab) {
    case kConfig: FillConfig(*server); break;
    case kProperties: FillProperties(*server); break;
    case kSchedule: FillSchedule(*server); break;
    case kUsers:
    case kSessions: completed = !m_menuOpen && FillSessions(server, node, m_currentTab == kUsers); break;
    case kProcesses: completed = !m_menuOpen && FillProcesses(server, node); break;
    case kGraph: FillGraph(server, node); break;
    case kEventLog: {
        // The event log is given a node with the stored id, so it shows the attached server and
        // not whatever node was passed in.
        TREEITEMDATA shown;
        shown.Id = m_serverId;
        m_eventLog.Fill(server, &shown);
        break;
    }
    default: break;
    }
    if (!completed) return;
    ReSort();
    m_filledOnce = true;
}

void TerminalServerViewPage::FillConfig(CServer& server)
{
    const CDataTable table = SelectById(server, "TerminalServers", "*", "Id", m_serverId);
    m_rows->clear();
    // A server that is no longer in the table leaves the rows empty, and ShowItems then clears the
    // page.
    if (table.GetRowCount() > 0) {
        const auto value = [&](const char* column) { return table.GetString(0, column); };
        AddHeaderRow("Terminal Server Identification", "", 0);
        AddRow("Server Name", value("Name"), 0);
        AddRow("IP Address", value("IPAddress"), 0);
        AddRow(" ", " ", 0);
        AddHeaderRow("Terminal Server Configuration", "", 0);
        // One server can support several connection types, so those set to "1" are collected and
        // listed under a single caption.
        std::vector<std::string> types;
        if (value("Metaframe") == "1") types.push_back("Citrix Metaframe");
        if (value("DeviceServices") == "1") types.push_back("Citrix Device Services");
        if (value("RDP") == "1") types.push_back("Remote Desktop Protocol");
        AddListRows(types, "Connection Types Supported", 0);
        const int64_t loadBalanced = table.GetInt64(0, "LoadBalanced");
        AddRow("Evenload", loadBalanced != 0 ? "YES" : "NO", 0);
        AddRow(" ", " ", 0);
        AddHeaderRow("Data Collection Update Times", "", 0);
        AddRow("Evenload Update Time", value("ServerUpdate"), 0);
        AddRow("Process Information Update Time", value("ProcessUpdate"), 0);
        AddRow("Session Information Update Time", value("SessionUpdate"), 0);
        AddRow(" ", " ", 0);
        if (loadBalanced == 1) {
            AddHeaderRow("Evenload Settings", "", 0);
            AddRow("CPU Utilization Min", value("CPUMin"), 0);
            AddRow("CPU Utilization Max", value("CPUMax"), 0);
            AddRow("Memory Utilization Min", value("MemMin"), 0);
            AddRow("Memory Utilization Max", value("MemMax"), 0);
            AddRow("Session Count Min", value("SessionMin"), 0);
            AddRow("Session Count Max", value("SessionMax"), 0);
        }
    }
    ShowItems();
}

// Three outcomes: a server missing from the table, one without Evenload, for which only a notice
// is shown, and an Evenload server with its system and processor data.
void TerminalServerViewPage::FillProperties(CServer& server)
{
    m_rows->clear();
    const CDataTable balanced = SelectById(server, "TerminalServers", "LoadBalanced", "Id", m_serverId);
    if (balanced.GetRowCount() == 0) {
        AddRow("Data not available for this server", "", 0);
    } else if (balanced.GetInt64(0, "LoadBalanced") == 0) {
        AddRow("Data only available for Evenload servers", "", 0);
    } else {
        const CDataTable processors = SelectById(server, "TerminalServerProcessors", "*", "ServerId", m_serverId);
        const CDataTable os = SelectById(server, "TerminalServerOSStats", "*", "ServerId", m_serverId);
        AddHeaderRow("System Information", "", 0);
        if (os.GetRowCount() > 0) {
            char text[64];
            AddRow("Operating System", os.GetString(0, "OS"), 0);
            AddRow("Service Pack", os.GetString(0, "ServicePack"), 0);
            for (const auto& [caption, column] : {std::pair{"Total Physical Memory", "TotalPhysicalMemory"},
                                                  std::pair{"Free Physical Memory", "FreePhysicalMemory"}}) {
                // The stored figure is divided by 1024 for display: 2097152 becomes "2048.00 Mb".
                std::snprintf(text, sizeof text, "%.2f Mb", os.GetDouble(0, column) / 1024);
                AddRow(caption, text, 0);
            }
        }
        // The up time is taken from the "CPU_Total" row, which the processor loop below skips.
        // Without that row it is formatted from 0.
        const int64_t total = processors.FindRowString("DeviceId", "CPU_Total");
        AddRow("Up Time", CUpTime(total >= 0 ? processors.GetInt64(total, "UpTime") : 0).Format(false), 0);
        AddRow(" ", " ", 0);
        AddHeaderRow("Processor Information", "", 0);
        int counter = 0;
        for (int64_t row = 0; row < processors.GetRowCount(); ++row) {
            if (processors.GetString(row, "DeviceId") == "CPU_Total") continue;
            // The row count includes "CPU_Total". One processor makes two rows and gets no number;
            // two processors make three rows and are headed "CPU 0" and "CPU 1".
            if (processors.GetRowCount() > 2) AddBoldRow("CPU " + std::to_string(counter++), "", 0);
            AddRow("Vendor", processors.GetString(row, "Manufacturer"), 0);
            AddRow("Name", processors.GetString(row, "Name"), 0);
            AddRow("Clock Speed", processors.GetString(row, "ClockSpeed") + " MHz", 0);
            AddRow("Cache Size", processors.GetString(row, "CacheSize"), 0);
            AddRow(" ", " ", 0);
        }
    }
    ShowItems();
}

void TerminalServerViewPage::FillSchedule(CServer& server)
{
    m_rows->clear();
    CEventScheduleTerminalServerConfiguration schedule;
    // The server and the object id must be set before LoadForObject, which has no arguments to
    // tell it what to load.
    schedule.SetServer(&server);
    schedule.ObjectId = m_serverId;
    schedule.LoadForObject();
    if (schedule.Rows.GetRowCount() == 0) AddRow("Terminal Server does not have a schedule", "", 0);
    AddScheduleRows(*this, schedule);
    ShowItems();
}

void TerminalServerViewPage::OnDoubleClick(CServer* server, int item, QWidget*)
{
    // An item of -1 means the double click hit no row.
    if (m_currentTab == kEventLog && item != -1) m_eventLog.ShowEventDetails(server, item);
}

void TerminalServerViewPage::OnColumnClick(int column)
{
    // The event log sorts by its own rules; the other tabs use the compare functions registered in
    // the constructor.
    if (m_currentTab == kEventLog)
        m_eventLog.OnColumnClick(column);
    else
        RightViewPage::OnColumnClick(column);
}

// The main list marks the page area, so the remote desktop window and the report are laid over its
// rectangle. Without a list the rectangle is empty.
QRect TerminalServerViewPage::PageRect() const
{
    return m_mainList ? m_mainList->geometry() : QRect();
}

void TerminalServerViewPage::OnSize(int, int, int)
{
    // The graph, the remote desktop window and the report are separate from the list and have to
    // be fitted to its new size here. Each is touched only on its own tab, and the last two only
    // if they exist.
    if (m_currentTab == kGraph) LayoutGraph();
    if (m_currentTab == kConnect && m_rdp) m_rdp->setGeometry(PageRect());
    if (m_currentTab == kReport && m_report->IsCreated() && m_report->IsVisible()) m_report->setGeometry(PageRect());
}

// Only the report prints itself and answers 0; for every other tab -1 tells the caller that
// nothing was printed here.
int TerminalServerViewPage::PrintSelf()
{
    if (m_currentTab != kReport) return -1;
    m_report->Print();
    return 0;
}

int TerminalServerViewPage::OnPrint(QPainter& painter, CPrintInfo& info)
{
    // The graph tab does not go through the list printing of the base class.
    if (m_currentTab == kGraph) return -1;
    return RightViewPage::OnPrint(painter, info);
}

void TerminalServerViewPage::OnBeginPrinting(QPainter& painter, CPrintInfo& info)
{
    // The range test protects the index into ServerTabs. A tab with a null printTitle, such as
    // Graph, leaves m_title unchanged.
    if (m_currentTab >= 0 && m_currentTab < int(ServerTabs().size()) && ServerTabs()[size_t(m_currentTab)].printTitle)
        m_title = WithName(ServerTabs()[size_t(m_currentTab)].printTitle, m_serverName);
    RightViewPage::OnBeginPrinting(painter, info);
    // The graph prints on one page.
    if (m_currentTab == kGraph) info.maxPage = 1;
}

void TerminalServerViewPage::SetListBackground(COLORREF colour)
{
    if (m_mainList) m_mainList->SetBkColor(colour);
}

// Either list may not have been created yet, so each is tested by itself.
void TerminalServerViewPage::ShowBothLists(bool show)
{
    if (m_mainList) m_mainList->setVisible(show);
    if (m_eventLogList) m_eventLogList->setVisible(show);
}
