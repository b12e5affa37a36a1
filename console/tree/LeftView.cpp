/*
 * Turns posted server messages into changes of the tree: an event becomes a ServerMessage, passes
 * the queue, and Run hands it to the connect, disconnect, refresh or change-table path. A connect
 * fills the branches of the current server, and a change table is split into rows that Dispatch
 * routes by table name. Two flags tie the methods together: Busy keeps selection moves made by a
 * fill away from the document, and Closing stops the handlers during destruction. Dialogs run
 * events and can re-enter these methods, so servers are looked up again by name and list entries
 * found again after one returns.
 */
#include "LeftView.h"

#include "ConsoleClock.h"
#include "ConsoleSettings.h"
#include "CoreIds.h"
#include "ConsoleDocument.h"
#include "CorvisklineEventManager.h"
#include "NoRedraw.h"
#include "PostTarget.h"
#include "RebootTestDlg.h"
#include "Server.h"
#include "ServerInterface.h"
#include "ServerList.h"
#include "StringEx.h"
#include "TreeIds.h"
#include "UserPrompts.h"
#include "WaitCursor.h"

#include <algorithm>

#include <unistd.h>

namespace {

// The server timer ticks each second once OnInitialUpdate has run; the queue timer exists only
// from the first held message until a tick finds the queue empty.
constexpr int kServerTimer = 0;
constexpr int kQueueTimer = 1;

enum MessageType { kChanges = 1, kConnected = 2, kDisconnected = 3, kRefresh = 4 };

bool HasRight(const CStringArrayEx& rights, const char* name)
{
    return std::find(rights.begin(), rights.end(), name) != rights.end();
}

std::string LocalHostName()
{
    char name[512] = {};
    // The size passed is one less than the buffer, so the last zero byte stays in place even when
    // a long name is cut off without a terminator.
    if (gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

}  // namespace

CLeftView::CLeftView(CServerInterface& servers, IConsoleDocument& document, QWidget* parent)
    : CCorviskTreeView(servers, document, parent), m_rebootTest(std::make_unique<RebootTestDlg>(this)),
      m_lastSyncFailureTime(ConsoleClock().GetTime())
{
    // The tree reports by code: a new selection is copied to the document, a double click acts as
    // Modify, and the start of a label edit goes through the Rename command.
    connect(&GetTreeCtrl(), &CTreeCtrlEx::notify, this, [this](int, int code) {
        if (code == TREE_TVN_SELCHANGED) OnSelectionChanged();
        if (code == TREE_NM_DBLCLK) OnModify();
        if (code == TREE_TVN_BEGINLABELEDIT) OnRename();
    });
    CreateUnknownTerminal = [this](const std::string& server, const std::string& mac, const std::string& model) {
        CreateTerminalForMac(server, mac, model);
    };
    CreateUserForCard = [this](const std::string& server, const std::string& card) { CreateUserForCardNumber(server, card); };
    ConnectLabelEditing();
    // Registering comes last: messages posted to the tree-view target find both creators and the
    // label editing already connected.
    TreeViewWindow().Set(this);
}

CLeftView::~CLeftView()
{
    // Closing goes up before the nodes are removed, because removing them can move the selection
    // and OnSelectionChanged would then update views from a half-emptied tree.
    Closing = true;
    TreeViewWindow().Clear();
    RemoveAllNodes();
}

void CLeftView::OnInitialUpdate()
{
    Busy = true;
    // The settings and saved servers are read on the first call only; a later call just sets the
    // timer again.
    if (!m_initialised) {
        m_initialised = true;
        ShowOnlyConnected = GetProfileInt("Settings", "ShowOnlyConnected", 0) != 0;
        OnAddSavedServers();
        // OnAddSavedServers leaves Busy false, so it is raised again for the rest of this method.
        Busy = true;
    }
    SetTimer(kServerTimer, 1000);
    Busy = false;
}

void CLeftView::ReadServerList(std::vector<std::string>& list)
{
    list = LoadServerList();
    // The present value serves as the default, so a switch missing from the settings keeps its
    // state.
    CreateNewDlg = GetProfileInt("", "CreateNewDlg", CreateNewDlg ? 1 : 0) != 0;
    CreateNewUserDlg = GetProfileInt("", "CreateNewUserDlg", CreateNewUserDlg ? 1 : 0) != 0;
}

void CLeftView::OnAddSavedServers()
{
    Busy = true;
    {
        // The inner block ends the redraw lock before the viewport update below, so that update
        // can paint the finished tree.
        const CNoRedraw quiet(GetTreeCtrl());
        std::vector<std::string> names;
        // The names must be read in full before the loop, since AddServer writes the list back
        // after each server. With A and B saved and an empty list at the start, the settings hold
        // only A after the first pass and both again after the second.
        ReadServerList(names);
        if (names.empty()) names.push_back(LocalHostName());
        // A server already in the list is skipped, so MSG_ADD_SAVED_SERVERS may arrive again later
        // without making duplicates.
        for (const std::string& name : names)
            if (!GetServers().FindServer(name)) AddServer(name);
        SelectStartServer();
    }
    GetTreeCtrl().viewport()->update();
    Busy = false;
    // The fill ignored the selection it made itself; without it the commands would not know the
    // server node is selected.
    FollowTreeSelection();
}

void CLeftView::AddServer(const std::string& name)
{
    GetServers().AddServer(name);
    AddServerName(name);
    SaveSettings();
}

void CLeftView::RemoveServer(const std::string& serverName)
{
    // The name may be the server's own, which goes with it.
    const std::string name = serverName;
    // The current selection and the tree's own server pointer are let go before the server leaves
    // the list, so neither refers to a server that is gone.
    if (IsCurrent(name)) SelectServerByIndex(-1);
    if (GetTreeCtrl().GetServer() && GetTreeCtrl().GetServer()->GetName() == name) GetTreeCtrl().SetServer(nullptr);
    GetServers().RemoveServer(name);
    RemoveServerName(name);
    SaveSettings();
}

void CLeftView::DeleteServer()
{
    CServer* server = GetDocument().GetServer();
    if (!server) return;
    // The name is copied because the pointer may no longer be valid once the question below has
    // been answered.
    const std::string name = server->GetName();
    if (UserPrompts().MessageBox("Delete Server " + name + ". Are You Sure?", "Corviskline", MB_YESNO) != IDYES) return;
    // The box ran events: the server may have left the list meanwhile.
    if (!GetServers().FindServer(name)) return;
    // The replacement is chosen while the doomed server is still in the list, so the indexes count
    // it. With A, B and C, deleting B or C selects index 0, deleting A selects index 1, which is
    // B, and deleting a lone A selects -1, no server.
    CServer* first = GetServers().GetServerAt(0);
    if (first && !first->IsNamed(name))
        SelectServerByIndex(0);
    else
        SelectServerByIndex(GetServers().GetCount() > 1 ? 1 : -1);
    GetDocument().UpdateAllViews();
    RemoveServer(name);
}

void CLeftView::SaveSettings() const
{
    SaveServerList(GetServers());
    WriteProfileInt("", "CreateNewDlg", CreateNewDlg ? 1 : 0);
    WriteProfileInt("", "CreateNewUserDlg", CreateNewUserDlg ? 1 : 0);
}

void CLeftView::OnSelectionChanged()
{
    // A move ignored here is not repeated by the tree; after a fill, FollowTreeSelection compares
    // the tree's node with the document's and catches up.
    if (Busy || Closing) return;
    HTREEITEM item = GetTreeCtrl().currentItem();
    const TREEITEMDATA* data = item ? CTreeCtrlEx::GetItemData(item) : nullptr;
    if (data)
        GetDocument().SetSelection(*data, item);
    else
        GetDocument().ClearSelection();
    GetTreeCtrl().viewport()->update();
    GetDocument().UpdateAllViews();
    // A shortcut of a command greyed for the node before would otherwise stay dead until a menu opens.
    if (CCommandTable* commands = GetTreeCtrl().GetCommands()) commands->UpdateStates();
}

void CLeftView::FollowTreeSelection()
{
    if (!Busy && GetTreeCtrl().currentItem() != GetDocument().GetSelectedItem()) OnSelectionChanged();
}

void CLeftView::SyncDocument(HTREEITEM node)
{
    if (node && node == GetDocument().GetSelectedItem()) GetDocument().SetSelection(*CTreeCtrlEx::GetItemData(node), node);
}

void CLeftView::OnTimer(int id)
{
    if (id == kServerTimer) {
        if (GetServers().OnTimer()) GetDocument().UpdateAllViews();
    } else if (id == kQueueTimer && !InsideSentMessage) {
        // The tick that drains the queue leaves the timer running, and the next one finds the
        // queue empty and stops it. While InsideSentMessage is set the ticks do nothing and the
        // timer goes on.
        if (m_queue.empty())
            KillTimer(kQueueTimer);
        else
            Drain();
    }
}

void CLeftView::customEvent(QEvent* event)
{
    CPostedMessage* posted = AsPostedMessage(event);
    if (!posted) return;
    ServerMessage message;
    message.server = posted->server;
    switch (posted->Number()) {
    case MSG_TABLE_CHANGED:
        message.type = kChanges;
        // The rows are moved out because Qt deletes the event after delivery, while the message
        // may wait in the queue much longer.
        message.rows = std::move(posted->rows);
        break;
    case MSG_SERVER_CONNECTED: message.type = kConnected; break;
    case MSG_SERVER_DISCONNECTED: message.type = kDisconnected; break;
    case MSG_REFRESH_TREE: message.type = kRefresh; break;
    // This request bypasses the queue and runs at once, even when InsideSentMessage is set.
    case MSG_ADD_SAVED_SERVERS: OnAddSavedServers(); return;
    default: return;
    }
    OnServerMessage(std::move(message));
}

void CLeftView::OnServerMessage(ServerMessage message)
{
    if (InsideSentMessage) {
        m_queue.push_back(std::move(message));
        SetTimer(kQueueTimer, 100);
        return;
    }
    // Held messages run before the new one, which keeps the order of arrival: a change table must
    // not overtake the connect that came before it.
    Drain();
    Run(message);
}

void CLeftView::Drain()
{
    while (!m_queue.empty()) {
        // The message leaves the queue before it runs. A handler's dialog can bring in another
        // message and a nested Drain, which then goes on with the next entry instead of running
        // this one twice.
        ServerMessage message = std::move(m_queue.front());
        m_queue.pop_front();
        Run(message);
    }
}

void CLeftView::Run(ServerMessage& message)
{
    switch (message.type) {
    case kChanges:
        if (message.rows) DispatchChanges(*message.rows, message.server);
        break;
    case kConnected: OnServerConnected(message.server); break;
    case kDisconnected: OnServerDisconnected(message.server); break;
    case kRefresh:
        // RefreshServerTree does not test Closing itself, unlike the handlers of the other three
        // kinds, so the test stands here.
        if (!Closing) RefreshServerTree(message.server);
        break;
    default: break;
    }
}

void CLeftView::Forward(int number, const std::string& name)
{
    auto message = std::make_unique<CPostedMessage>(number);
    message->server = name;
    RightPaneWindow().Post(std::move(message));
}

void CLeftView::OnServerDisconnected(const std::string& name)
{
    if (Closing) return;
    // Only the current server has branches in the tree; for another one the right pane is told and
    // the nodes stay as they are.
    if (IsCurrent(name) && m_serverNode) {
        CTreeCtrlEx::GetItemData(m_serverNode)->SetState(0);
        m_serverNode->setExpanded(false);
        ClearServerBranches();
        GetTreeCtrl().UpdateServerImage(m_serverNode);
        // The node selected before may have gone with the branches, so the selection moves to the
        // server node, which remains.
        GetTreeCtrl().SelectAndNotify(m_serverNode);
    }
    Busy = false;
    Forward(MSG_SERVER_DISCONNECTED, name);
}

void CLeftView::OnServerConnected(const std::string& name)
{
    if (Closing) return;
    const CWaitCursor wait;
    CServer* server = GetServers().FindServer(name);
    if (!server) return;
    // Version decides how far a connect gets: 11 is told it is too old and disconnected, 12 goes
    // straight on to its trees, and 13 or later must first grant "Connect" or "Mirrored".
    if (server->Version < 12) {
        UserPrompts().MessageBox("Brevane '" + name +
                                     "' is an older version. This version of Corviskline cannot communicate with this version of Brevane.",
                                 "Incompatible Brevane Version", MB_OK);
        // The box ran events: the server may have left the list meanwhile.
        if (CServer* again = GetServers().FindServer(name)) again->Disconnect();
        return;
    }
    if (server->Version >= 13) {
        CStringArrayEx rights;
        server->GetPermissions(rights);
        if (!HasRight(rights, "Connect") && !HasRight(rights, "Mirrored")) {
            const char* const refusal = "You do not have permission to connect to this Brevane";
            // The refusal and its text are stored before the node and the views are refreshed,
            // because those show them, and before the message box, which runs events.
            server->ConnectRefused = 1;
            server->SetError(0, refusal);
            // Nothing below the server can be read: its node stands alone and its page says why.
            if (IsCurrent(name)) ShowServer(name);
            GetDocument().UpdateAllViews();
            UserPrompts().MessageBox(refusal, "Permission Error", MB_OK);
            return;
        }
    }
    server->LoadTrees();
    // The start showed a server nobody chose: the first to connect is the one to work on.
    if (m_takeFirstConnected) {
        if (IsCurrent(name))
            m_takeFirstConnected = false;
        else
            SelectServer(name);
    }
    // Without a current server the one that just connected stands in, passes the comparison below,
    // and is made current by RebuildCurrent. If another server is current, the tree is left alone.
    CServer* reference = GetDocument().GetServer() ? GetDocument().GetServer() : server;
    if (server->GetName() == reference->GetName()) {
        try {
            RebuildCurrent(*reference);
        } catch (const std::exception&) {
            // RebuildCurrent raises Busy and lowers it only at its normal end; left up after an
            // exception, it would make the tree ignore every later selection. The unknown
            // terminals are still read and the right pane still told.
            Busy = false;
        }
    }
    ReadUnknownTerminals(name);
    Forward(MSG_SERVER_CONNECTED, name);
}

void CLeftView::RebuildCurrent(CServer& server)
{
    Busy = true;
    // Without a current server the caches would stay empty while the tree shows this one.
    if (!GetDocument().GetServer()) GetDocument().SetServer(&server);
    // The document's tables are reloaded before any node is built, so the branches are filled from
    // current values.
    GetDocument().ReloadTables();
    {
        const CNoRedraw quiet(GetTreeCtrl());
        BuildTopNodes(server);
        ReadUseNameServer();
        LoadServerTree(server.GetName(), m_terminals);
        if (m_terminals) GetTreeCtrl().SortChildren(m_terminals, true);
        GetTreeCtrl().SortChildren(nullptr, true);
    }
    GetTreeCtrl().viewport()->update();
    CTreeCtrlEx::GetItemData(m_serverNode)->SetState(3);
    GetTreeCtrl().UpdateServerImage(m_serverNode);
    // Busy is still up, so setCurrentItem alone would not reach the document; it is given the
    // server node directly. A selection that survived the rebuild is kept.
    if (!GetDocument().GetSelectedItem()) {
        GetDocument().SetSelection(*CTreeCtrlEx::GetItemData(m_serverNode), m_serverNode);
        GetTreeCtrl().setCurrentItem(m_serverNode);
    }
    Busy = false;
}

void CLeftView::ReadUnknownTerminals(const std::string& name)
{
    // Covers the MACs that were in the table before the connect, for which no insert message
    // comes. The server is looked up by name again, since the steps before may have run events.
    CServer* server = GetServers().FindServer(name);
    if (!server || !server->IsConnected()) return;
    const CDataTable rows = QueryRows(*server, "SELECT Mac, Model FROM UnknownTerminals");
    for (int64_t row = 0; row < rows.GetRowCount(); ++row)
        AddPendingUnknownTerminal(name, rows.GetString(row, "Mac"), rows.GetString(row, "Model"));
    // Creation starts once, after all rows are in the list; rows already waiting were dropped by
    // AddPendingUnknownTerminal.
    if (rows.GetRowCount() > 0) ProcessPendingUnknownTerminals();
}

void CLeftView::RefreshServerTree(const std::string& name)
{
    // A server that is not current has no branches to rebuild, so reloading its cached trees is
    // enough; selecting it later can build from them.
    if (!IsCurrent(name)) {
        if (CServer* server = GetServers().FindServer(name)) server->LoadTrees();
        return;
    }
    CServer* server = GetDocument().GetServer();
    const CNoRedraw quiet(GetTreeCtrl());
    GetDocument().ReloadTables();
    server->LoadTrees();
    // The top nodes stay and only what hangs below them is cleared and filled again, unlike
    // RebuildCurrent, which builds the top nodes too.
    ClearServerBranches();
    ReadUseNameServer();
    LoadServerTree(name, m_terminals);
}

void CLeftView::RefreshCurrentServer()
{
    if (CServer* server = GetDocument().GetServer()) RefreshServerTree(server->GetName());
}

void CLeftView::DispatchChanges(const CDataTable& changes, const std::string& server)
{
    if (Closing) return;
    for (int64_t row = 0; row < changes.GetRowCount(); ++row) {
        const std::unique_ptr<TableChangeMessage> change = BuildTableChangeMessage(server, changes, row);
        // Rows are handled in table order, and the reboot test sees each change after the tree has
        // taken it in.
        Dispatch(*change);
        m_rebootTest->OnTableChange(*change);
    }
}

void CLeftView::Dispatch(const TableChangeMessage& change)
{
    const std::string& table = change.table;
    const bool current = IsCurrent(change.server);
    // The hierarchy tables and the two lists of unknowns concern any server, so they are routed
    // before the test for the current one; the hierarchy handlers get that answer as an argument.
    if (table == "Tree") return OnTreeChanged(change, current);
    if (table == "UserTree") return OnUserTreeChanged(change, current);
    if (table == "CameraTree") return OnCameraTreeChanged(change, current);
    if (table == "VMObjectTree") return OnVMObjectTreeChanged(change, current);
    if (table == "UnknownTerminals") return OnUnknownTerminalsChanged(change);
    if (table == "UnknownUsers") return OnUnknownUsersChanged(change);
    // The tables from here on change only nodes or document data of the current server, so rows of
    // other servers end here. A table name without a branch is ignored.
    if (!current) return;
    IConsoleDocument& document = GetDocument();
    if (table == "Terminals") return OnTerminalsChanged(change);
    if (table == "MonitorConnections") return OnMonitorConnectionsChanged(change);
    if (table == "TerminalProperties") return OnTerminalPropertiesChanged(change);
    if (table == "Users") return OnUsersChanged(change);
    if (table == "UserProperties") return OnUserPropertiesChanged(change);
    if (table == "UserLogin") return OnUserLoginChanged(change);
    if (table == "Locks") return OnLocksChanged(change);
    if (table == "BootStatus") return OnBootStatusChanged(change);
    if (table == "ConfigurationOverride") return OnConfigurationOverrideChanged(change);
    // The document keeps its own copy of this table and the three below it, and it is reloaded
    // first so that the handler reads the new values.
    if (table == "TerminalServers") {
        document.ReloadTerminalServers();
        return OnTerminalServersChanged(change);
    }
    if (table == "TerminalServerGroups") {
        document.ReloadTerminalServerGroups();
        return OnTerminalServerGroupsChanged(change);
    }
    if (table == "BrevaneConfig") {
        document.ReloadBrevaneConfig();
        return OnBrevaneConfigChanged(change);
    }
    if (table == "OverlayOwner") {
        document.ReloadOverlayOwner();
        return OnOverlayOwnerChanged(change);
    }
    if (table == "ServerProperties") return OnServerPropertiesChanged(change);
    if (table == "EvenloadStatus") return OnEvenloadStatusChanged(change);
    if (table == "Cameras") return OnCamerasChanged(change);
    if (table == "CameraStatus") return OnCameraStatusChanged(change);
    if (table == "Overlays") return OnOverlaysChanged(change);
    if (table == "OverlayStatus") return OnOverlayStatusChanged(change);
    if (table == "VMServer") return OnVMServerChanged(change);
    if (table == "VMObject") return OnVMObjectChanged(change);
}

void CLeftView::AddPendingUnknownTerminal(const std::string& server, const std::string& mac, const std::string& model)
{
    // One entry per server and MAC: a second would open a second wizard for a MAC the first
    // already made a terminal of.
    const auto same = [&](const PendingTerminal& entry) { return EqualNoCase(entry.server, server) && entry.mac == mac; };
    // The server name is compared without regard to case, the MAC exactly. The entry in m_creating
    // has already left the list, so it is tested separately.
    if ((m_creating && same(*m_creating)) || std::any_of(m_pendingTerminals.begin(), m_pendingTerminals.end(), same)) return;
    m_pendingTerminals.push_back({server, mac, model});
}

void CLeftView::ProcessPendingUnknownTerminals()
{
    // Entries stay in the list when this returns early and wait for a later call. The m_creating
    // test stops a nested run: an insert arriving while a creator's dialog is open is only queued,
    // and the outer loop takes it next.
    if (!CreateNewDlg || CreateWizardOpen || m_creating || !CreateUnknownTerminal) return;
    if (QWidget* frame = window()) {
        if (frame->isMinimized()) frame->showNormal();
        frame->raise();
        frame->activateWindow();
    }
    while (!m_pendingTerminals.empty() && CreateUnknownTerminal) {
        // The entry is moved out and popped before the creator runs, so a delete message meanwhile
        // cannot take it away. The creator gets references into m_creating, which therefore is
        // reset only after it returns.
        m_creating = std::move(m_pendingTerminals.front());
        m_pendingTerminals.pop_front();
        CreateUnknownTerminal(m_creating->server, m_creating->mac, m_creating->model);
        m_creating.reset();
    }
}

void CLeftView::OnUnknownTerminalsChanged(const TableChangeMessage& change)
{
    const std::string mac = ChangeValue(change, 0);
    if (change.operation == "insert") {
        AddPendingUnknownTerminal(change.server, mac, ChangeValue(change, 1));
        ProcessPendingUnknownTerminals();
    } else if (change.operation == "delete") {
        // The row may belong to the terminal being created right now, which is no longer in the
        // list, so the open wizard is told as well.
        if (CreateWizardOpen && TerminalWizard) TerminalWizard->CloseIfMacMatches(mac);
        // One erase is enough, as the list holds at most one entry per server and MAC.
        const auto found = std::find_if(m_pendingTerminals.begin(), m_pendingTerminals.end(), [&](const PendingTerminal& entry) {
            return EqualNoCase(entry.server, change.server) && entry.mac == mac;
        });
        if (found != m_pendingTerminals.end()) m_pendingTerminals.erase(found);
    }
}

void CLeftView::OnUnknownUsersChanged(const TableChangeMessage& change)
{
    // With the switch off a card is dropped for good, whereas an unknown terminal is queued
    // whatever its switch says and waits.
    if (!GetServers().FindServer(change.server) || change.operation != "insert" || !CreateNewUserDlg) return;
    const std::string card = ChangeValue(change, 0);
    const bool pending = std::any_of(m_pendingUsers.begin(), m_pendingUsers.end(),
                                     [&](const UnknownUser& entry) { return entry.card == card && entry.server == change.server; });
    if (!pending) m_pendingUsers.push_back({change.server, card});
    ProcessPendingUsers();
}

void CLeftView::ProcessPendingUsers()
{
    // The flag keeps a card that arrives during a wizard from starting a second loop; it joins the
    // list and the running loop reaches it.
    if (CreateWizardOpen || m_processingUsers || !CreateUserForCard) return;
    m_processingUsers = true;
    if (QWidget* frame = window()) {
        if (frame->isMinimized()) frame->showNormal();
        frame->raise();
        frame->activateWindow();
    }
    while (!m_pendingUsers.empty() && CreateUserForCard) {
        // A copy is needed because the list may grow and move its elements while the wizard runs.
        // The original stays in the list until then, so the same card reported again is recognised
        // as pending.
        const UnknownUser entry = m_pendingUsers.front();
        CreateUserForCard(entry.server, entry.card);
        // The wizard ran events: the entry may have left the list, or others joined it.
        const auto done = std::find_if(m_pendingUsers.begin(), m_pendingUsers.end(), [&](const UnknownUser& other) {
            return other.server == entry.server && other.card == entry.card;
        });
        if (done != m_pendingUsers.end()) m_pendingUsers.erase(done);
    }
    m_processingUsers = false;
}
