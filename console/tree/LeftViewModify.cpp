// Modify and Add of tree objects: the object's lock, its configuration, its wizard and the save,
// and the wizard for a terminal an unknown MAC booted. Every lock taken is released before the
// command returns; a new object is never locked before its wizard.
#include "AdminWindows.h"
#include "CameraPropertyTable.h"
#include "ConsoleDocument.h"
#include "GroupConfiguration.h"
#include "LeftView.h"
#include "SaveFailure.h"
#include "Server.h"
#include "ServerInterface.h"
#include "ServerWizardsWindows.h"
#include "TSGroupConfiguration.h"
#include "TSGroupData.h"
#include "TerminalConfiguration.h"
#include "TerminalServerConfiguration.h"
#include "TerminalServerData.h"
#include "TerminalWizardsWindows.h"
#include "TreeHeldLock.h"
#include "TreeCommandRules.h"
#include "TreeIds.h"
#include "TreeLockQuestions.h"
#include "TreeTables.h"
#include "UserPrompts.h"
#include "WaitCursor.h"

namespace {

// A table without a row counts as AutoSync 0. The callers compare the result with 0, so a missing
// row and a stored 0 both hand the wizard the same flag.
int AutoSyncOf(const CDataTable& config)
{
    return config.GetRowCount() > 0 ? config.GetInt(0, "AutoSync") : 0;
}

// A lock of a property table or configuration row: taken unforced, else after the question
// forced; released when the command ends.
template <typename Take, typename Release>
class CTakenLock
{
public:
    // The callables passed here capture locals of the command by reference, so a lock has to be
    // declared after the server reference, the configuration or table and the id they use.
    CTakenLock(Take take, Release release) : m_take(std::move(take)), m_release(std::move(release)) {}
    // Runs on every way out of the command, including a return from inside a wizard loop. Locals
    // die in reverse order, so the release still finds the configuration and server reference
    // declared before the lock.
    ~CTakenLock()
    {
        if (m_held) m_release();
    }
    // A copy would carry m_held along and release the same lock a second time.
    CTakenLock(const CTakenLock&) = delete;
    CTakenLock& operator=(const CTakenLock&) = delete;
    // The unforced attempt comes first, so a lock nobody holds costs no question. When the user
    // answers no, m_held stays false and the destructor releases nothing.
    bool Acquire(const CServer* server, LockedObject object, const std::string& name)
    {
        m_held = m_take(false) || (AskTakeOverLock(server, object, name) && (m_take(true), true));
        return m_held;
    }

private:
    Take m_take;
    Release m_release;
    // Starts false so that a lock object that is built but never acquired, as for a new display
    // client or camera, releases nothing.
    bool m_held = false;
};

}  // namespace

void CLeftView::OnModify()
{
    const CWaitCursor wait;
    // Held as a copy: the windows opened below run events, and the tree item it came from may be
    // rebuilt or deleted before they close.
    const TREEITEMDATA node = GetDocument().GetSelectedNode();
    if (!node.CanModify) return;
    CServer* server = GetDocument().GetServer();
    if (!server) return;
    // A server the account may not use offers nothing to modify, and its double click opens nothing.
    if (!server->IsUsable()) {
        // Only the server's own node reconnects, and only while it is disconnected. A node below
        // it, or a server that is connected but not usable, simply does nothing.
        if (node.Kind == KIND_SERVER && !server->IsConnected()) ReconnectServer();
        return;
    }
    // A double click opens no wizard the account's rights could never finish, as the greyed command opens none.
    if (!RightsAllow(ID_MODIFY, node, server->GetKnownRights())) return;
    switch (node.Kind) {
    case KIND_SERVER: {
        AdminWindows().editServerProperties(this, server);
        GetDocument().UpdateAllViews();
        break;
    }
    case KIND_TERMINAL:
    case KIND_TERMINAL_GROUP: ModifyTerminal(node); break;
    case KIND_TERMINAL_SERVER: ModifyTerminalServer(node); break;
    case KIND_USER:
    case KIND_USER_GROUP: ModifyUser(node); break;
    case KIND_DISPLAY_CLIENT:
    case KIND_TERMINAL_DISPLAY_CLIENT: EditDisplayClient(false, node); break;
    case KIND_CAMERA: {
        // The parent comes from the server's camera tree, not from the item above in the view. A
        // camera at the root, or one the tree no longer knows, gets parent 0.
        const CTreeNode* camera = server->CameraTree.FindNode(node.Id);
        EditCamera(camera && camera->GetParent() ? camera->GetParent()->GetId() : 0, node.Id, int(node.SubKind));
        break;
    }
    case KIND_OVERLAY: {
        HTREEITEM item = GetDocument().GetSelectedItem();
        // An overlay is loaded and saved through the display client it belongs to, which is the
        // item directly above it. Without a record there nothing opens.
        if (const TREEITEMDATA* client = item ? Data(item->parent()) : nullptr) EditOverlay(client->Id, node.Id);
        break;
    }
    case KIND_VCENTER:
        if (node.SubKind == SUB_VC_SERVER) EditVCenterServer(node.Id, int(node.SubKind));
        break;
    default: break;
    }
}

void CLeftView::ModifyTerminal(const TREEITEMDATA& node)
{
    // The reference turns null when the server is removed while a window runs events. That is why
    // it is tested again after each wizard or question instead of once at the start.
    const CServerRef server = GetDocument().GetServer();
    HTREEITEM item = FindTerminalInFolder(node.Id);
    if (!server || !item) return;
    // The parent is read before the lock and the wizard, while the item just found is still known
    // to exist.
    const TREEITEMDATA* parent = Data(item->parent());
    const int64_t parentId = parent ? parent->Id : 0;
    CHeldLock lock(*server, "Terminals", node.Id);
    if (!lock.Take("Unable to Lock Terminal \n")) return;
    // The result is declared outside the block so that the configuration is destroyed first and
    // the lock released afterwards, in EndModify.
    int result = 0;
    {
        std::unique_ptr<CNodeConfiguration> configuration;
        if (node.Kind == KIND_TERMINAL_GROUP)
            configuration = std::make_unique<CGroupConfiguration>(server, node, parentId);
        else
            configuration = std::make_unique<CTerminalConfiguration>(server, node, parentId);
        // Marks the default terminal by its exact name. A group called "Default" is left alone
        // because the kind is tested too.
        if (node.Kind == KIND_TERMINAL && node.Name == "Default") configuration->DefaultNode = true;
        // Stays set for as long as the wizard is open. EndModify clears it, but only when the lock
        // was released or the server is gone.
        Busy = true;
        result = TerminalWizardsWindows().editTerminal(this, "Terminal Properties", *configuration,
                                                       AutoSyncOf(GetDocument().BrevaneConfig) == 0, false,
                                                       int(node.Kind), nullptr);
    }
    EndModify(lock, !server, result);
}

// Takes the server's removal as a flag because the caller's reference is what knows it. Cancel
// with a good release clears Busy and updates no view; a finished wizard with a good release does
// both; a failed release on a server that still exists leaves Busy set and updates nothing.
void CLeftView::EndModify(CHeldLock& lock, bool serverRemoved, int result)
{
    // A lost connection leaves the busy flag to the next rebuild; a removed server has none.
    if (serverRemoved) Busy = false;
    const bool released = lock.Release();
    if (released) Busy = false;
    // The tree may have moved while the wizard held the selection: the pane follows it now.
    FollowTreeSelection();
    if (released && result != IDCANCEL) GetDocument().UpdateAllViews();
}

void CLeftView::ModifyTerminalServer(const TREEITEMDATA& node)
{
    const CServerRef server = GetDocument().GetServer();
    if (!server) return;
    CTerminalServerConfiguration configuration(server);
    configuration.Load();
    CTerminalServerData data(server);
    data.Attach(&configuration, node.Id);
    // Both callables test the server when they are called, not when they are built, so neither
    // reaches a server that was removed during the question or the wizard.
    const auto take = [&](bool force) { return server && configuration.Lock(node.Id, force); };
    const auto release = [&] {
        if (server) configuration.Unlock(node.Id);
    };
    CTakenLock lock(take, release);
    // The question names the server by its loaded row and falls back to the tree's name when no
    // row was attached. The server is tested once more because the question runs events.
    if (!lock.Acquire(server, LockedObject::TerminalServer, data.GetRowCount() > 0 ? data.GetString(0, "Name") : node.Name) || !server)
        return;
    if (ServerWizardsWindows().editTerminalServer(this, server, data, "Terminal Server List") && server) {
        // The wizard edited data, while Save belongs to the configuration, so Commit has to come
        // first. After a cancel both are skipped and only the lock is given back.
        data.Commit();
        ShowSaveFailure(server, configuration.Save());
    }
}

// Serves both New and Edit. A new client starts from a temporary id and is not locked; an existing
// one is loaded alone and locked under its own id. Both then share the name loop and the save.
void CLeftView::EditDisplayClient(bool add, const TREEITEMDATA& node)
{
    const CServerRef server = GetDocument().GetServer();
    if (!server) return;
    CTSGroupConfiguration configuration(server);
    CTSGroupData data(server);
    int64_t id = node.Id;
    if (add) {
        configuration.LoadAll();
        // The post-decrement hands out the current value and moves the counter down, so a second
        // new record in the same configuration would get a different id.
        id = configuration.NextTemporaryId--;
        data.SetGroupById(&configuration, id);
        // SubKind picks the type by the values 1, 2, 4 and 8: a folder with SubKind 4 makes a
        // "CAMERA" client. Any other value gives an empty type.
        const char* type = node.SubKind == 1 ? "RDP" : node.SubKind == 2 ? "VNC" : node.SubKind == 4 ? "CAMERA"
                                                     : node.SubKind == 8 ? "WORKSTATION" : "";
        data.SetGroupType(type);
    } else {
        configuration.LoadGroup(id);
        data.SetGroupById(&configuration, id);
    }
    const auto take = [&](bool force) { return server && configuration.Lock(id, force); };
    const auto release = [&] {
        if (server) configuration.Unlock(id);
    };
    CTakenLock lock(take, release);
    // The lock stays held while the wizard runs again after a refused name.
    if (!add && !lock.Acquire(server, LockedObject::DisplayClient, data.GetName())) return;
    // Ends with a return on cancel or a removed server, and with a break once the name is free. A
    // taken name opens the wizard again on the same data, so the user's entries are kept.
    for (;;) {
        // Each question runs events: the server may have been removed meanwhile.
        if (!server || !ServerWizardsWindows().editDisplayClient(this, server, data, add ? "New Display Client" : "Edit Display Client") ||
            !server)
            return;
        std::string sql = "SELECT Id FROM TerminalServerGroups WHERE Name = " + SqlQuoteString(data.GetName());
        // An existing client must not collide with itself: for id 12 the query gains " AND Id <>
        // 12", so keeping the name passes. A new client has no row yet and needs no exclusion.
        if (!add) sql += " AND Id <> " + std::to_string(id);
        if (QueryRows(*server, sql).GetRowCount() == 0) break;
        UserPrompts().MessageBox("Display Client '" + data.GetName() + "' is already defined", kCaption, MB_OK);
    }
    data.UpdateConfiguration();
    // Set up before the save it watches, and asked only after a failure, once the created records
    // have been taken back.
    const CSaveWatch save(server);
    if (configuration.Save()) return;
    // The command gives the record up: nothing of it stays half made on the server.
    configuration.TakeBackCreated();
    save.ShowFailure();
}

void CLeftView::EditOverlay(int64_t clientId, int64_t overlayId)
{
    const CServerRef server = GetDocument().GetServer();
    if (!server) return;
    CTSGroupConfiguration configuration(server);
    CTSGroupData data(server);
    configuration.LoadGroup(clientId);
    data.SetGroupById(&configuration, clientId);
    // Lock answers twice: its return value tells whether the call worked, locked whether the lock
    // was granted. Either one being false sends Acquire on to the question.
    const auto take = [&](bool force) {
        bool locked = false;
        return server && server->Lock("Overlays", overlayId, locked, force) && locked;
    };
    const auto release = [&] {
        bool done = false;
        if (server) server->Unlock("Overlays", overlayId, done, false);
    };
    CTakenLock lock(take, release);
    if (!lock.Acquire(server, LockedObject::Overlay, data.Overlays.GetAttribute(overlayId, "Name"))) return;
    for (;;) {
        if (!server || !ServerWizardsWindows().editOverlay(this, server, data, overlayId, "Edit Overlay") || !server) return;
        std::string message;
        // The check is put to the overlays loaded with this client, new name included, and fills
        // the message shown before the wizard opens again.
        if (data.Overlays.IsNameUnique(overlayId, message)) break;
        UserPrompts().MessageBox(message, kCaption, MB_OK);
    }
    data.UpdateConfiguration();
    const CSaveWatch save(server);
    if (configuration.Save()) return;
    // The command gives the record up: nothing of it stays half made on the server.
    configuration.TakeBackCreated();
    save.ShowFailure();
}

// A cameraId of -1 means a new camera, which starts from defaults and takes no lock here. Any
// other id is loaded and locked before its wizard opens.
void CLeftView::EditCamera(int64_t parentId, int64_t cameraId, int kind)
{
    const CServerRef server = GetDocument().GetServer();
    if (!server) return;
    CCameraPropertyTable table(server);
    const bool existing = cameraId != -1;
    if (existing) table.SetNodeId(cameraId);
    table.SetParentId(parentId);
    if (existing) {
        table.Load();
    } else {
        table.LoadDefaults();
        // Set after LoadDefaults so that the defaults cannot replace it.
        if (kind == SUB_CAMERA_GROUP) table.SetValue("Type", "Group");
    }
    const auto take = [&](bool force) { return server && table.Lock(force); };
    // A new camera's lock comes with its insertion, at the save.
    const auto release = [&] {
        if (server) table.Unlock(false);
    };
    CTakenLock lock(take, release);
    // A new camera skips Acquire through the short circuit, yet the server is tested in both
    // cases.
    if ((existing && !lock.Acquire(server, LockedObject::Camera, table.GetValue("Name"))) || !server) return;
    if (!ServerWizardsWindows().editCamera(this, server, table, kind, "Edit Camera") || !server) return;
    // A new camera's save that fails takes its tree row and lock back itself.
    const int rc = table.Save();
    // The lock object never held a new camera's lock, so its destructor will not release it; after
    // a successful save, code 0, it is given back here. An existing camera's lock is left to the
    // destructor.
    if (!existing && rc == 0) table.Unlock(false);
    ShowSaveFailure(server, rc);
}

void CLeftView::OnAdd()
{
    HTREEITEM item = GetTreeCtrl().currentItem();
    if (!item) {
        UserPrompts().MessageBox("Please Select a server or group first", kCaption, MB_OK);
        return;
    }
    CServer* server = GetDocument().GetServer();
    const TREEITEMDATA* data = Data(item);
    if (!server || !server->IsConnected() || !data) return;
    // Copied because the handlers receive it by reference and use it while their wizards run
    // events, when the item itself may go away.
    const TREEITEMDATA node = *data;
    switch (node.Kind) {
    case KIND_SERVER:
    case KIND_TERMINAL_GROUP:
    // The selected node becomes the parent of the new terminal. A selected terminal is not among
    // these kinds, so Add does nothing on it.
    case KIND_TERMINALS_FOLDER: AddTerminal(node.Id); break;
    case KIND_DISPLAY_SERVERS_FOLDER:
        if (node.SubKind == SUB_TERMINAL_SERVERS_FOLDER) AddTerminalServer(false);
        if (node.SubKind == SUB_CAMERAS_FOLDER) AddCamera(node.Id, SUB_CAMERA);
        break;
    // A selected camera passes its own id as the parent, so the new one is created below it.
    case KIND_CAMERA: AddCamera(node.Id, SUB_CAMERA); break;
    case KIND_DISPLAY_CLIENTS_FOLDER: EditDisplayClient(true, node); break;
    case KIND_USER_GROUP:
    case KIND_USERS_FOLDER: AddUser(node.Id, int(KIND_USER)); break;
    case KIND_VCENTER: AddVCenterServer(item); break;
    default: break;
    }
}

void CLeftView::OnAddVirtualServer()
{
    HTREEITEM item = GetTreeCtrl().currentItem();
    if (!item) {
        UserPrompts().MessageBox("Please Select an item in the tree first", kCaption, MB_OK);
        return;
    }
    CServer* server = GetDocument().GetServer();
    const TREEITEMDATA* data = Data(item);
    if (server && server->IsConnected() && data && data->Kind == KIND_DISPLAY_SERVERS_FOLDER &&
        data->SubKind == SUB_TERMINAL_SERVERS_FOLDER)
        AddTerminalServer(true);
}

void CLeftView::AddTerminal(int64_t parentId)
{
    const CWaitCursor wait;
    CServer* server = GetDocument().GetServer();
    if (!server) return;
    // The two empty strings stand where CreateTerminalForMac passes the MAC and the model: a
    // terminal added by hand has neither until the wizard supplies them.
    CTerminalConfiguration configuration(server, parentId, "", "", KIND_TERMINAL);
    // The summaries count at once what the wizard made, not at their next timed refresh.
    if (TerminalWizardsWindows().editTerminal(this, "New Terminal", configuration,
                                              AutoSyncOf(GetDocument().BrevaneConfig) == 0, false, KIND_TERMINAL, nullptr) != IDCANCEL)
        GetDocument().UpdateAllViews();
}

void CLeftView::AddTerminalServer(bool virtualServer)
{
    const CServerRef server = GetDocument().GetServer();
    if (!server) return;
    CTerminalServerConfiguration configuration(server);
    configuration.Load();
    CTerminalServerData data(server);
    data.Attach(&configuration, configuration.NextTemporaryId--);
    // Set before the wizard opens, so that it already works on a virtual server.
    if (virtualServer) data.SetString(0, "Type", "VirtualServer");
    if (!ServerWizardsWindows().editTerminalServer(
            this, server, data, virtualServer ? "Virtual Terminal Server Wizard" : "Terminal Server Wizard") ||
        !server)
        return;
    data.Commit();
    ShowSaveFailure(server, configuration.Save());
}

// The -1 is what EditCamera takes for a camera that does not exist yet.
void CLeftView::AddCamera(int64_t parentId, int kind) { EditCamera(parentId, -1, kind); }

void CLeftView::OnConfigureDefaultTerminal()
{
    const CServerRef server = GetDocument().GetServer();
    if (!server || !server->IsConnected()) return;
    // The default terminal is recognised by its stored MAC, not by its name. If no row has it, the
    // wizard creates one below parent 0 without a lock; otherwise the existing one is locked and
    // edited.
    const CDataTable found = QueryRows(*server, "SELECT TerminalId FROM Terminals WHERE Attribute = 'MAC' AND Value = 'DEFAULT'");
    const int64_t id = found.GetRowCount() > 0 ? found.GetInt64(0, "TerminalId") : -1;
    const bool autoSync = AutoSyncOf(GetDocument().BrevaneConfig) != 0;
    if (id == -1) {
        CTerminalConfiguration configuration(server, 0, "DEFAULT", "RK-30-100", KIND_TERMINAL);
        configuration.DefaultNode = true;
        configuration.SetName("Default");
        TerminalWizardsWindows().editTerminal(this, "Terminal Properties", configuration, !autoSync, false,
                                              KIND_TERMINAL, nullptr);
        return;
    }
    const CDataTable tree = QueryRows(*server, "SELECT ParentId FROM Tree WHERE TerminalId = " + std::to_string(id));
    const int64_t parentId = tree.GetRowCount() > 0 ? tree.GetInt64(0, "ParentId") : 0;
    // Looked up after both queries, so no item pointer is held across them.
    HTREEITEM item = FindTerminalInFolder(id);
    const TREEITEMDATA* data = Data(item);
    if (!data) return;
    const TREEITEMDATA node = *data;
    bool locked = false;
    // Two different failures: a call that did not work ends the command without a word here, while
    // a call that worked but was not granted the lock shows the message below.
    if (!server->Lock("Terminals", node.Id, locked, false)) return;
    if (!locked) {
        UserPrompts().MessageBox("Unable to Lock Terminal \n", kCaption, MB_OK);
        return;
    }
    {
        const CWaitCursor wait;
        CTerminalConfiguration configuration(server, node, parentId);
        configuration.DefaultNode = true;
        TerminalWizardsWindows().editTerminal(this, "Terminal Properties", configuration, !autoSync, false,
                                              KIND_TERMINAL, nullptr);
    }
    bool done = false;
    if (server) server->Unlock("Terminals", node.Id, done, false);
}

void CLeftView::CreateTerminalForMac(const std::string& serverName, const std::string& mac, const std::string& model)
{
    const CServerRef server = GetServers().FindServer(serverName);
    if (!server) return;
    // A refusal's box runs events: the server may be removed meanwhile.
    if (!server->HasPermission(server->Version < 10 ? "Create" : "Create Terminals") || !server) return;
    // Set once the last early return is behind, so each path that sets the flag also reaches the
    // line that clears it.
    CreateWizardOpen = true;
    // Every server's terminals start at its root, whatever the tree shows meanwhile.
    const CDataTable config = QueryRows(*server, "SELECT AutoSync FROM BrevaneConfig");
    {
        CTerminalConfiguration configuration(server, kRootFolderId, mac, model, KIND_TERMINAL);
        TerminalWizardsWindows().editTerminal(this, "New Terminal", configuration, AutoSyncOf(config) == 0, true,
                                              KIND_TERMINAL, &TerminalWizard);
    }
    // Offered in a wizard, finished or not, the MAC leaves the unknown list; one never offered stays.
    if (server) server->SqlQueries({"DELETE FROM UnknownTerminals WHERE MAC = " + SqlQuoteString(mac)});
    CreateWizardOpen = false;
}
