/*
 * Fills the page of a display client with two tabs: its settings as attribute and value rows, and
 * its servers ranked by load. Entering a tab registers for the server's matching callback and
 * records the server and object id, then lets the base page do its part; leaving runs the other
 * way round. FillTab sends each fill to the code for the current tab. The load graph exists only
 * while the rank tab is in use, and tearing it down also saves its line colours. Overlays and
 * printing depend on the recorded object id, so registration has to come before them.
 */
#include "TerminalServerGroupView.h"

#include "ComSqlQuery.h"
#include "ConsoleDocument.h"
#include "PageHost.h"
#include "HistogramCtrl.h"
#include "HistogramDataSeries.h"
#include "ListCtrlEx.h"
#include "ListDrawing.h"
#include "LoadGraph.h"
#include "OverlayRows.h"
#include "QtColors.h"
#include "Server.h"
#include "StringListEx.h"
#include "TableIdArray.h"
#include "TerminalServerList.h"
#include "TreeItemData.h"

#include <QSignalBlocker>
#include <QTabBar>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint32_t kTerminalServicesSubKind = 1;
// A list of shadowed terminals up to this long is asked for by an OR list, else by id range.
constexpr int kOrListLimit = 21;

} // namespace

// The two sets of widths match the columns that SetupColumns inserts, two for the settings and
// three for the rank. Change both places together.
TerminalServerGroupView::TerminalServerGroupView(CPageHost* view) : m_view(view)
{
    AddTabColumns({300, 250}, {nullptr, nullptr});
    AddTabColumns({200, 150, 100}, {nullptr, nullptr, nullptr});
}

// The graph goes first, so that line colours are saved even if the page is closed while the rank
// tab is open. Both callback names are then dropped, whichever tab was active.
TerminalServerGroupView::~TerminalServerGroupView()
{
    if (m_graph) DestroyRankGraph();
    if (m_server) {
        m_server->UnregisterForCallbacks("EvenloadStatus");
        m_server->UnregisterForCallbacks("EvenloadLoad");
    }
}

// Adds the tabs that fit the item's sub-kind; other sub-kinds, or no item, add none here. Returns
// 1 when the final tab count differs from the value the base class returned, else 0.
int TerminalServerGroupView::SetupTabs(QTabBar& tabs, const TREEITEMDATA* item)
{
    const int hadTabs = RightViewPage::SetupTabs(tabs, item);
    // Adding tabs and setting the current one would otherwise send change signals while the bar is
    // half built.
    const QSignalBlocker quiet(tabs);
    const uint32_t subKind = item ? item->SubKind : 0;
    if (subKind == kTerminalServicesSubKind) {
        tabs.addTab("Config");
        tabs.addTab("Server Rank");
    } else if (subKind == 2 || subKind == 4 || subKind == 8) {
        tabs.addTab("Config");
        // These sub-kinds have no rank tab, so a rank selection left from an earlier client must
        // fall back to the settings.
        m_currentTab = kConfig;
    }
    tabs.setCurrentIndex(m_currentTab);
    return hadTabs != tabs.count() ? 1 : 0;
}

int TerminalServerGroupView::SetupColumns(int tab, CServer* server, const TREEITEMDATA* item)
{
    RightViewPage::SetupColumns(tab, server, item);
    if (!m_mainList) return 0;
    if (tab == kRank) {
        m_mainList->InsertColumn(0, "Server", LVCFMT_LEFT, 200);
        m_mainList->InsertColumn(1, "Load", LVCFMT_LEFT, 150);
        m_mainList->InsertColumn(2, "Line Color", LVCFMT_LEFT, 100);
    } else {
        m_mainList->InsertColumn(0, "Attribute", LVCFMT_LEFT, 300);
        m_mainList->InsertColumn(1, "Value", LVCFMT_LEFT, 250);
    }
    // Runs after the columns exist, since there is nothing to size before that.
    RestoreColumnWidths();
    return 0;
}

// Each tab listens to one callback only. The server and id are recorded even when the server is
// null, because RefreshTab compares against them.
void TerminalServerGroupView::RegisterTabCallbacks(CServer* server, int64_t objectId, int tab)
{
    if (server) {
        if (tab == kConfig) server->RegisterForCallbacks("EvenloadStatus");
        if (tab == kRank) server->RegisterForCallbacks("EvenloadLoad");
    }
    m_server = server;
    m_shownObjectId = objectId;
}

// Undoes RegisterTabCallbacks for the same tab. It has to be given the server that was registered,
// not the one about to be shown.
void TerminalServerGroupView::UnregisterTabCallbacks(CServer* server, int64_t, int tab)
{
    if (server) {
        if (tab == kConfig) server->UnregisterForCallbacks("EvenloadStatus");
        if (tab == kRank) {
            server->UnregisterForCallbacks("EvenloadLoad");
            // The graph's callback holds the server pointer and its lines belong to the old
            // client, so it cannot be carried over. The next fill builds a new one.
            if (m_graph) DestroyRankGraph();
        }
    }
    ClearShownObject();
}

// Registration comes first, so the recorded object id is already set when the base page enters the
// tab. An id of -1 stands for no item.
void TerminalServerGroupView::EnterTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    RegisterTabCallbacks(server, item ? item->Id : -1, tab);
    RightViewPage::EnterTab(tab, server, item);
}

// The base page leaves while the object id is still recorded; only then is the registration
// dropped.
void TerminalServerGroupView::LeaveTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    RightViewPage::LeaveTab(tab, server, item);
    UnregisterTabCallbacks(server, m_shownObjectId, tab);
    // FillRank paints the list grey, and the settings tab expects the normal window colour.
    SetListBackground(ToColorRef(GetSysColor(COLOR_WINDOW)));
}

// Moves the callbacks when the shown client or server changes, and does nothing when both are the
// same, which keeps the graph and its loaded points. The old registration is dropped through
// m_server, and before the new one, since dropping it clears the recorded object.
void TerminalServerGroupView::RefreshTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    const int64_t id = item ? item->Id : -1;
    if (id == m_shownObjectId && server == m_server) return;
    UnregisterTabCallbacks(m_server, m_shownObjectId, tab);
    RegisterTabCallbacks(server, id, tab);
}

void TerminalServerGroupView::OnSize(int, int, int)
{
    // The graph lies over the list, so it must be fitted again whenever the page changes size.
    if (m_currentTab == kRank) LayoutRankGraph();
}

void TerminalServerGroupView::SetListBackground(COLORREF colour)
{
    if (m_mainList) m_mainList->SetBkColor(colour);
}

void TerminalServerGroupView::FillTab(CServer* server, const TREEITEMDATA* item)
{
    if (!server || !item) return;
    if (m_currentTab == kRank)
        FillRank(*server, *item);
    else
        FillConfig(*server, *item);
}

// The rank tab prints its graph through OnDraw.
int TerminalServerGroupView::OnPrint(QPainter& painter, CPrintInfo& info)
{
    if (m_currentTab == kRank) return -1;
    return RightViewPage::OnPrint(painter, info);
}

void TerminalServerGroupView::OnDraw(QPainter& painter)
{
    if (m_currentTab == kRank && m_graph) PrintGraph(*m_graph, painter, m_title);
}

// Builds the printed title from the document's cached client table, so no query is sent. OnDraw
// later puts this title on the rank graph.
void TerminalServerGroupView::OnBeginPrinting(QPainter& painter, CPrintInfo& info)
{
    if (!m_view) return;
    const CDataTable& cached = m_view->GetDocument().TerminalServerGroups;
    if (!cached.FindColumn("id") || !cached.FindColumn("Name")) return;
    int64_t found = -1;
    // The test on found ends the loop at the first matching row.
    for (int64_t row = 0; row < cached.GetRowCount() && found < 0; ++row)
        if (cached.GetInt64(row, "id") == m_shownObjectId) found = row;
    if (found < 0) return;
    const std::string name = cached.GetString(found, "Name");
    if (m_currentTab == kConfig)
        m_title = "Configuration of Display Client " + name;
    else if (m_currentTab == kRank)
        m_title = "Display Client '" + name + "' Rank Graph";
    else
        m_title = name;
    RightViewPage::OnBeginPrinting(painter, info);
}

// Builds the settings rows from one client record, with sections chosen by client type and server
// version. Shadowed terminals, overlays and access groups need queries of their own.
void TerminalServerGroupView::FillConfig(CServer& server, const TREEITEMDATA& item)
{
    CComSqlQuery query;
    query.SetSql("SELECT * FROM TerminalServerGroups WHERE Id = " + std::to_string(item.Id));
    CDataTable client;
    server.Query(query, client);
    // Checked before the rows are cleared, so a lost connection leaves the previous rows in place.
    // A client that is gone, by contrast, gives an empty list.
    if (!server.IsConnected()) return;
    m_rows->clear();
    if (client.GetRowCount() == 0) {
        ShowItems();
        return;
    }
    // A column the server does not have reads as empty text, and yesNo then turns it into NO, so
    // older databases need no special case here.
    const auto text = [&](const char* column) {
        return client.FindColumn(column) ? client.GetString(0, column) : std::string();
    };
    const auto yesNo = [&](const char* column) { return std::atoi(text(column).c_str()) != 0 ? "YES" : "NO"; };
    const auto blank = [this] { AddRow("", "", 0); };
    const int version = server.Version;
    // Only three types are tested by name; any other value, even an empty one, is shown as
    // Terminal Services.
    const std::string kind = text("GroupType");

    AddHeaderRow("Display Client Configuration", "", 0);
    AddRow("Display Client Name", text("Name"), 0);
    if (kind == "VNC") {
        AddRow("Client Type", "Terminal Shadow", 0);
        FillShadowed(server, text("ShadowTerminals"));
    } else if (kind == "CAMERA") {
        AddRow("Client Type", "IP Camera", 0);
    } else if (kind == "WORKSTATION") {
        AddRow("Client Type", "Workstation", 0);
    } else {
        AddRow("Client Type", "Terminal Services", 0);
        // A Metaframe client with a published application skips the server, Evenload and linked
        // application sections. Without one it shows those and the Metaframe section as well.
        const bool publishedApp = kind == "METAFRAME" && !text("CitrixPubAppName").empty();
        if (!publishedApp) {
            CTerminalServerList servers(&server);
            servers.SetFromIdList(text("TerminalServers"));
            AddListRows(std::vector<std::string>(servers.begin(), servers.end()), "TerminalServers", 0);
            AddRow("Enforce Primary Server", yesNo("EnforcePrimary"), 0);
            AddRow("Fallomir", yesNo("Fallomir"), 0);
            AddRow("Allow Auto-login", yesNo("AllowAutoLogin"), 0);
            AddRow("Protocol for connections of this client", text("ConnType"), 0);
            blank();
            AddHeaderRow("Evenload", "", 0);
            if (std::atoi(text("LoadBalanced").c_str()) == 1) {
                AddRow("CPU Weight", text("CPUWeight"), 0);
                AddRow("Memory Weight", text("MemoryWeight"), 0);
                AddRow("Session Weight", text("SessionWeight"), 0);
                AddRow("Minimum Queue Time", text("MinQueueTime"), 0);
                // A stored -1 means there is no upper limit on the queue time.
                AddRow("Maximum Queue Time", text("MaxQueueTime") == "-1" ? "Infinite" : text("MaxQueueTime"), 0);
            } else {
                AddRow("Evenload", yesNo("LoadBalanced"), 0);
            }
            blank();
            AddHeaderRow("Linked Application", "", 0);
            if (std::atoi(text("LinkedApp").c_str()) == 1) {
                AddRow("Linked Application Path", text("LinkedAppName"), 0);
                if (version >= 10) AddRow("Linked Application Command Line Options", text("LinkedAppCommandOptions"), 0);
                if (version >= 9) AddRow("Linked Application Initial Directory", text("LinkedAppDirectory"), 0);
            } else {
                AddRow("Linked Application", yesNo("LinkedApp"), 0);
            }
        }
        if (kind == "METAFRAME") {
            blank();
            AddHeaderRow("Citrix Metaframe Configuration", "", 0);
            AddRow("ICA Browser", text("ICABrowser"), 0);
            AddRow("Published Application", text("CitrixPubAppName"), 0);
            AddRow("ICA Encryption", text("ICAEncryption"), 0);
        }
    }
    blank();
    AddHeaderRow("Display Client Options", "", 0);
    // Cameras get none of the session rows, but the options after this block still apply to them.
    if (kind != "CAMERA") {
        AddRow("Always maintain a session", yesNo("MaintainSession"), 0);
        AddRow("Start a session at boot-up", yesNo("StartSession"), 0);
        if (version >= 8) AddRow("Disconnect session when client is in the background", yesNo("DisconnectInBackground"), 0);
    }
    if (version >= 9) AddRow("Allow client to be Tiled", yesNo("AllowTile"), 0);
    if (version >= 8) AddRow("Client Can be moved (MultiMonitor)", yesNo("IsMoveable"), 0);
    if (version >= 9 && kind == "VNC") {
        blank();
        AddHeaderRow("Shadow Client Options", "", 0);
        AddRow("Interactive Shadow", yesNo("ShadowInteractive"), 0);
    }
    // A missing or empty size becomes 0 here, because atof gives 0 for text without a number.
    FillOverlays(server, std::atof(text("TargetWidth").c_str()), std::atof(text("TargetHeight").c_str()));
    blank();
    AddHeaderRow("Sentrel Access Groups", "", 0);
    CComSqlQuery groups;
    groups.SetSql("SELECT permissions.accessgroup, accessgroups.name AS Name FROM Permissions JOIN AccessGroups ON "
                  "permissions.accessgroup = accessgroups.id WHERE objecttype = 'terminalservergroup' AND objectid = " +
                  std::to_string(item.Id));
    CDataTable members;
    server.Query(groups, members);
    if (members.GetRowCount() > 0 && members.FindColumn("Name")) {
        std::vector<std::string> names;
        for (int64_t row = 0; row < members.GetRowCount(); ++row) names.push_back(members.GetString(row, "Name"));
        AddListRows(names, "Member Of", 0);
    }
    ShowItems();
}

// Turns the stored list of terminal ids into full path names. An empty list, or one whose first id
// is 0, means every terminal may be shadowed.
void TerminalServerGroupView::FillShadowed(CServer& server, const std::string& shadowTerminals)
{
    CTableIdArray listed;
    listed.AddFromString(shadowTerminals);
    if (listed.GetSize() == 0 || listed[0] == 0) {
        AddRow("Terminals available to be shadowed", "All Terminals", 0);
        return;
    }
    // A path needs the name of each group above the terminal, so ancestors are fetched too.
    // Terminals in one group share ancestors, and the Find test keeps each id once.
    CTableIdArray wanted;
    for (int64_t id : listed) {
        CInt64Array ancestors;
        server.TerminalTree.GetAncestors(id, ancestors);
        if (wanted.Find(id) < 0) wanted.Add(id);
        for (int64_t ancestor : ancestors)
            if (wanted.Find(ancestor) < 0) wanted.Add(ancestor);
    }
    std::string condition;
    // The count includes ancestors: 20 ids still make an OR list, 21 use the range.
    if (wanted.GetSize() < kOrListLimit) {
        for (int64_t id : wanted) condition += (condition.empty() ? "" : " OR ") + std::string("TerminalId = ") + std::to_string(id);
        // Without the brackets AND would bind tighter than OR, and the test for the Name attribute
        // would cover only the first id.
        condition = "(" + condition + ")";
    } else {
        // The list holds at least one id here, so both iterators can be read. Ids 5, 9 and 40
        // become 5 to 40; the extra terminals this brings in do no harm, since names are looked up
        // by id.
        const auto [low, high] = std::minmax_element(wanted.begin(), wanted.end());
        condition = "TerminalId <= " + std::to_string(*high) + " AND TerminalId >= " + std::to_string(*low);
    }
    CComSqlQuery query;
    query.SetSql("SELECT TerminalId, Value FROM Terminals WHERE Attribute = 'Name' AND " + condition);
    CDataTable names;
    server.Query(query, names);
    // The path lookup below reads both columns by name, so they must exist even if the query
    // failed.
    if (!names.FindColumn("TerminalId")) names.AddColumn("TerminalId", CDataColumn::TypeInt64);
    if (!names.FindColumn("Value")) names.AddColumn("Value", CDataColumn::TypeString);
    // Maps each listed id to its path. Ancestors are left out, as they only supply parts of the
    // names.
    CDataTable paths;
    paths.AddColumn("TerminalId", CDataColumn::TypeInt64);
    paths.AddColumn("Name", CDataColumn::TypeString);
    for (int64_t id : listed) {
        const int64_t row = paths.AddRows(1);
        paths.SetInt64(row, "TerminalId", id);
        paths.SetString(row, "Name", server.TerminalTree.GetPathName(id, names, "TerminalId", "Value", true));
    }
    // The rows follow the order of the stored text, which is split at semicolons, and the table
    // above supplies the name for each id.
    CStringListEx texts(shadowTerminals, ';');
    AddMappedListRows(std::vector<std::string>(texts.begin(), texts.end()), paths, "TerminalId", "Name",
                      "Terminals available to be shadowed", 0);
}

// Adds a block for each camera overlay of the client. It goes by m_shownObjectId, not a parameter,
// so the tab must be registered first.
void TerminalServerGroupView::FillOverlays(CServer& server, double targetWidth, double targetHeight)
{
    CComSqlQuery query;
    query.SetSql("SELECT Overlays.OverlayId AS OverlayId, Overlays.Attribute AS Attribute, Overlays.Value AS Value FROM "
                 "OverlayOwner JOIN Overlays ON Overlays.OverlayId = OverlayOwner.OverlayId WHERE OverlayOwner.GroupId = " +
                 std::to_string(m_shownObjectId));
    CDataTable attributes;
    server.Query(query, attributes);
    if (!attributes.FindColumn("OverlayId") || !attributes.FindColumn("Attribute") || !attributes.FindColumn("Value"))
        return;
    // The query gives one row per attribute, so an overlay's id comes up many times. This keeps
    // each id once, in the order first seen.
    CTableIdArray overlays;
    for (int64_t row = 0; row < attributes.GetRowCount(); ++row) {
        const int64_t id = attributes.GetInt64(row, "OverlayId");
        if (overlays.Find(id) < 0) overlays.Add(id);
    }
    // Returning here avoids both an empty heading and a needless query for camera names.
    if (overlays.GetSize() == 0) return;
    const CDataTable cameras = QueryCameraNames(server);
    AddRow("", "", 0);
    AddHeaderRow("Camera Overlays", "", 0);
    for (int64_t id : overlays) {
        // Gathers the row numbers of one overlay. If the rows carry ids 7, 7 and 9, overlay 7 gets
        // rows 0 and 1 and overlay 9 gets row 2; rows of one overlay need not be adjacent.
        std::vector<int64_t> rows;
        for (int64_t row = 0; row < attributes.GetRowCount(); ++row)
            if (attributes.GetInt64(row, "OverlayId") == id) rows.push_back(row);
        AddRow("", "", 0);
        AddOverlayRows(*this, attributes, rows, cameras, server.CameraTree, OverlayTarget{targetWidth, targetHeight});
    }
}
