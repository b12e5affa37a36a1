/*
 * Keeps the server tree, the server combo box and the document's selection in step with the server
 * list. A selection change flows from the tree into the document and then to its views. Connection
 * messages arrive in customEvent, which refreshes the node, then the document's tables, and last
 * passes the news to the right pane. The timer started in the constructor drives the servers' own
 * periodic work.
 */
#include "ServerListPane.h"

#include "ConsoleSettings.h"
#include "CoreIds.h"
#include "CorviskTreeCtrl.h"
#include "CorvisklineDoc.h"
#include "PostTarget.h"
#include "ServerInterface.h"
#include "ServerList.h"
#include "TreeIds.h"

#include <QComboBox>

namespace {

constexpr int kConnectTimer = 1;

}  // namespace

CServerListPane::CServerListPane(CServerInterface& servers, CCorvisklineDoc& document, QWidget* parent)
    : CTreeViewEx(parent), m_servers(servers), m_document(document)
{
    createNewTerminals = GetProfileInt("", "CreateNewDlg", 0) != 0;
    createNewUsers = GetProfileInt("", "CreateNewUserDlg", 0) != 0;
    showOnlyConnected = GetProfileInt("Settings", "ShowOnlyConnected", 0) != 0;
    // Connected before any node is inserted, so the first selection made by AddSavedServers
    // already reaches the document.
    connect(&GetTreeCtrl(), &QTreeWidget::currentItemChanged, this, [this] { OnSelectionChanged(); });
    TreeViewWindow().Set(this);
    SetTimer(kConnectTimer, 1000);
}

CServerListPane::~CServerListPane() { TreeViewWindow().Clear(); }

void CServerListPane::AddSavedServers()
{
    for (const std::string& name : LoadServerList()) {
        // A name listed twice, or already present, gets one server and one node.
        if (m_servers.FindServer(name)) continue;
        CServer* server = m_servers.AddServer(name);
        server->NoAutoConnect = 0;
        InsertServerNode(*server);
    }
    if (GetTreeCtrl().topLevelItemCount() > 0) GetTreeCtrl().SelectAndNotify(GetTreeCtrl().topLevelItem(0));
}

void CServerListPane::AddServer(const std::string& name)
{
    CServer* server = m_servers.AddServer(name);
    server->NoAutoConnect = 0;
    InsertServerNode(*server);
    SaveSettings();
    // Takes the last top node as the new one, which relies on InsertNode appending at the end.
    GetTreeCtrl().SelectAndNotify(GetTreeCtrl().topLevelItem(GetTreeCtrl().topLevelItemCount() - 1));
}

void CServerListPane::SaveSettings() const
{
    SaveServerList(m_servers);
    WriteProfileInt("", "CreateNewDlg", createNewTerminals ? 1 : 0);
    WriteProfileInt("", "CreateNewUserDlg", createNewUsers ? 1 : 0);
}

void CServerListPane::InsertServerNode(CServer& server)
{
    auto data = std::make_unique<TREEITEMDATA>();
    data->SetServerNode(server.GetName());
    HTREEITEM node = GetTreeCtrl().InsertNode(server.GetName(), std::move(data), 13, nullptr);
    GetTreeCtrl().UpdateServerImage(node);
    GetServerCombo().addItem(QString::fromStdString(server.GetName()));
    RecalcLayout();
}

void CServerListPane::OnSelectionChanged()
{
    HTREEITEM item = GetTreeCtrl().currentItem();
    const TREEITEMDATA* data = item ? CTreeCtrlEx::GetItemData(item) : nullptr;
    // No current item, or one without data, empties the document's selection, and the views are
    // still told.
    if (!data) {
        m_document.ClearSelection();
        m_document.UpdateAllViews();
        return;
    }
    m_document.SetSelection(*data, item);
    CServer* server = m_servers.FindServer(data->Name);
    GetTreeCtrl().SetServer(server);
    // Node and server are both set before UpdateAllViews; notified earlier, a view would pair the
    // new node with the previous server.
    m_document.SetServer(server);
    m_document.UpdateAllViews();
}

void CServerListPane::UpdateServerNode(const std::string& name)
{
    CServer* server = m_servers.FindServer(name);
    for (int i = 0; i < GetTreeCtrl().topLevelItemCount(); ++i) {
        HTREEITEM node = GetTreeCtrl().topLevelItem(i);
        TREEITEMDATA* data = CTreeCtrlEx::GetItemData(node);
        if (!data || data->Name != name) continue;
        // A server no longer in the list counts as not connected and gets state 0.
        data->SetState(server && server->IsConnected() ? 3 : 0);
        GetTreeCtrl().UpdateServerImage(node);
        // The document holds its own copy of the node data, so the selected node must be handed
        // over again or its state there would stay old.
        if (node == m_document.GetSelectedItem()) m_document.SetSelection(*data, node);
    }
}

void CServerListPane::OnTimer(int id)
{
    if (id == kConnectTimer) m_servers.OnTimer();
}

void CServerListPane::customEvent(QEvent* event)
{
    CPostedMessage* message = AsPostedMessage(event);
    if (!message) return;
    const int number = message->Number();
    if (number != MSG_SERVER_CONNECTED && number != MSG_SERVER_DISCONNECTED) return;
    UpdateServerNode(message->server);
    CServer* current = m_document.GetServer();
    // Runs for a disconnect too, where the reload clears the tables. It comes before the post so
    // that the right pane finds them up to date.
    if (current && current->GetName() == message->server) m_document.ReloadTables();
    // Qt deletes a posted event after delivery, so the received one cannot be passed on; a new
    // message takes its number and server name.
    auto copy = std::make_unique<CPostedMessage>(number);
    copy->server = message->server;
    RightPaneWindow().Post(std::move(copy));
}
