#pragma once
// The tree pane, the main frame's left pane: it receives what happens on the servers (a server
// disconnected 1130, connected 1131, changed tables 1132, asked for a rebuild 1134) through the
// program-wide tree-view target, holds back what arrives inside another thread's sent message
// until its 100 ms timer finds the thread outside one, cuts change tables into records for the
// handlers of each table, and offers to create a terminal for an unknown MAC and a user for an
// unknown card. No handler keeps a node across a dialog: dialogs run events, among them rebuilds.
#include "CorviskTreeView.h"
#include "HeldContinuousSync.h"
#include "HeldWizards.h"
#include "TableChangeMessage.h"
#include "TimerHost.h"
#include "TreeIds.h"

#include <QPersistentModelIndex>

#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CCommandTable;
class CHeldLock;
class RebootTestDlg;

class CLeftView : public CCorviskTreeView, public CTimerHost
{
public:
    // A message held back: its kind (1 changes, 2 connected, 3 disconnected, 4 refresh) and its payload.
    struct ServerMessage
    {
        int type = 0;
        std::string server;
        std::unique_ptr<CDataTable> rows;
    };
    struct PendingTerminal
    {
        std::string server;
        std::string mac;
        std::string model;
    };
    struct UnknownUser
    {
        std::string server;
        std::string card;
    };

    CLeftView(CServerInterface& servers, IConsoleDocument& document, QWidget* parent = nullptr);
    ~CLeftView() override;

    void OnInitialUpdate();
    // The tree's commands, their states read from the document's copy of the selected node.
    void AddCommands(CCommandTable& commands);
    // Message 1126: the saved servers (else the local host) in the list, the first one current.
    void OnAddSavedServers();
    // The saved names, read whole; the two switches when saved.
    void ReadServerList(std::vector<std::string>& list);
    // A server in the list and the selector, the list saved.
    void AddServer(const std::string& name);
    void RemoveServer(const std::string& name);
    // Delete on a server node: after a Yes, another server current and this one out of the list.
    void DeleteServer();
    // The server list and the two switches written back.
    void SaveSettings() const;
    void RefreshServerTree(const std::string& name);
    void RefreshCurrentServer();
    void DispatchChanges(const CDataTable& changes, const std::string& server);
    void AddPendingUnknownTerminal(const std::string& server, const std::string& mac, const std::string& model);
    void ProcessPendingUnknownTerminals();

    // Change handlers of terminals, groups and users.
    void OnTreeChanged(const TableChangeMessage& change, bool current);
    void OnUserTreeChanged(const TableChangeMessage& change, bool current);
    void OnTerminalsChanged(const TableChangeMessage& change);
    void OnUsersChanged(const TableChangeMessage& change);
    void OnMonitorConnectionsChanged(const TableChangeMessage& change);
    void OnBootStatusChanged(const TableChangeMessage& change);
    void OnUserLoginChanged(const TableChangeMessage& change);
    void OnTerminalPropertiesChanged(const TableChangeMessage& change);
    void OnUserPropertiesChanged(const TableChangeMessage& change);
    void OnLocksChanged(const TableChangeMessage& change);
    void OnConfigurationOverrideChanged(const TableChangeMessage& change);
    void OnUnknownTerminalsChanged(const TableChangeMessage& change);
    void OnUnknownUsersChanged(const TableChangeMessage& change);
    void OnTerminalAttributeChanged(int64_t id, const std::string& attribute, const std::string& value,
                                    const std::string& operation);
    void OnUserAttributeChanged(int64_t id, const std::string& attribute, const std::string& value);
    void OnUseServerGroupsChanged(int64_t id, const std::string& operation);
    void RefreshTerminalServerSettings(int64_t id);
    void RefreshUserServerGroups(int64_t id);
    void RebuildOverrideDisplayClient(const TableChangeMessage& change, const CDataTable& overrides);

    // Change handlers of terminal servers, display clients and server settings.
    void OnTerminalServersChanged(const TableChangeMessage& change);
    void OnTerminalServerGroupsChanged(const TableChangeMessage& change);
    void OnBrevaneConfigChanged(const TableChangeMessage& change);
    void OnServerPropertiesChanged(const TableChangeMessage& change);
    void OnEvenloadStatusChanged(const TableChangeMessage& change);
    void OnDisplayClientChanged(const std::string& server, int64_t id, const std::string& attribute, const std::string& value);
    void RenameDisplayClientItems(int64_t id, const std::string& name);
    void RebuildDisplayClientMembers(CServer* server, IConsoleDocument& document, int64_t id, const std::string& memberText);

    // Change handlers of cameras, overlays and vCenter objects.
    void OnCameraTreeChanged(const TableChangeMessage& change, bool current);
    void OnCamerasChanged(const TableChangeMessage& change);
    void OnCameraStatusChanged(const TableChangeMessage& change);
    void OnOverlaysChanged(const TableChangeMessage& change);
    void OnOverlayOwnerChanged(const TableChangeMessage& change);
    void OnOverlayStatusChanged(const TableChangeMessage& change);
    void OnVMServerChanged(const TableChangeMessage& change);
    void OnVMObjectChanged(const TableChangeMessage& change);
    void OnVMObjectTreeChanged(const TableChangeMessage& change, bool current);
    void UpdateOverlayCamera(HTREEITEM overlay, const TableChangeMessage& change, int visible, int64_t camera, int cameraState,
                             const std::string& name);
    // The overlay's state when not negative; the camera's state with a positive camera id; the image.
    void UpdateOverlayState(HTREEITEM overlay, int64_t camera, int overlayState, int cameraState);

    // Terminal and terminal-server commands.
    void ExecOnTerminal(const std::string& command);
    void OnReboot();
    void OnCalibrate();
    void EnableDisable(bool enable);
    void BuildTerminalDisabledSql(CServer& server, int64_t terminal, bool enable, std::vector<std::string>& batch);
    void BuildUserDisabledSql(CServer& server, int64_t user, bool enable, std::vector<std::string>& batch);
    void OnSendMessage();
    void SendTerminalMessage(CServer& server, int64_t terminal, const std::string& title, const std::string& message,
                             const std::string& buttons, uint32_t timeout);
    void BuildLogoffSql(CServer& server, int64_t user, std::vector<std::string>& batch);
    void BuildGroupLogoffSql(CServer& server, int64_t group, std::vector<std::string>& batch);
    void OnRebootTerminalServer();
    void OnGoTo();

    // Modify and Add of tree objects.
    void OnModify();
    void ModifyTerminal(const TREEITEMDATA& node);
    void ModifyTerminalServer(const TREEITEMDATA& node);
    // Add mode makes a display client of the folder's sub-kind.
    void EditDisplayClient(bool add, const TREEITEMDATA& node);
    void EditOverlay(int64_t clientId, int64_t overlayId);
    // Camera id -1 makes a new camera (kind 1) or camera group (kind 2).
    void EditCamera(int64_t parentId, int64_t cameraId, int kind);
    void OnAdd();
    void OnAddVirtualServer();
    void AddTerminal(int64_t parentId);
    void AddTerminalServer(bool virtualServer);
    void AddCamera(int64_t parentId, int kind);
    void OnConfigureDefaultTerminal();
    // The wizard for a terminal whose MAC booted unknown, while the user may create terminals.
    void CreateTerminalForMac(const std::string& server, const std::string& mac, const std::string& model);
    // Users: Modify under the user's lock; a new user (8192) or user group (4096) below a parent;
    // the wizard for a user of an unknown card, while the user may create users.
    void ModifyUser(const TREEITEMDATA& node);
    void AddUser(int64_t parentId, int kind);
    void CreateUserForCardNumber(const std::string& server, const std::string& card);

    // Find, locks by hand and the commands on the current server as a whole.
    struct FindSettings
    {
        std::string text;
        int flags = 0;
        const CAttributeRows* rows = nullptr;
    };
    // 0 when the node matches.
    int MatchFindItem(const FindSettings& settings, HTREEITEM node) const;
    void OnFind();
    void OnFindNext();
    void OnLock();
    void OnUnlock();
    void OnAddGroup();
    void ReconnectServer();
    void OnEditTerminalServerList();
    void OnEditDisplayClientList();
    void OnCreateTestTerminals();
    void OnClearEventLog();
    void OnRestartTerminals();
    void LogoffUser(CServer& server, int64_t user);
    void LogoffUserGroup(CServer& server, int64_t group);

    // Delete of tree objects: one batch per deletion; every lock taken is released.
    void OnDelete();
    void DeleteTerminal();
    void DeleteUser();
    void DeleteCamera();
    void DeleteOverlay();
    void DeleteTerminalServer();
    void DeleteDisplayClient();
    void BuildTerminalDeleteSql(CServer& server, int64_t id, bool group, bool recursive, std::vector<std::string>& batch);
    void BuildUserDeleteSql(CServer& server, int64_t id, bool group, bool recursive, std::vector<std::string>& batch);
    void BuildCameraDeleteSql(CServer& server, int64_t id, bool group, bool recursive, std::vector<std::string>& batch);
    void BuildOverlayDeleteSql(CServer& server, int64_t id, std::vector<std::string>& batch);
    // An overlay's camera list holds the camera, or with members one below it in the camera tree.
    bool IsCameraInOverlay(CServer& server, int64_t id, bool withMembers);

    // vCenter objects: each operation a `VMCommands` row the server's vCenter thread carries out.
    void InsertVMObjectCommand(CServer& server, int64_t id, const std::string& command);
    void PowerCommand(int command);
    void OnTakeSnapshot();
    void OnRevertToSnapshot();
    void OnSnapshotManager();
    void RemoveFromInventory();
    void DeleteVCenterObject();
    void RemoveVCenterServer();
    // The parent of the selected node, to select once the command's question is answered.
    CItemRef SelectedParent() const;
    int RenameVCenterObject(const std::string& name);
    void EditVCenterServer(int64_t id, int kind);
    void AddVCenterServer(HTREEITEM item);
    // A new continuous-synchronisation window in place of the one held.
    void OnContinuousSync();

    // Rename: the label edit (begin 0 lets it start; end 1 keeps the new label) and each kind's
    // rename (1 stored, 0 refused or failed).
    void OnRename();
    void EditLabel(HTREEITEM item);
    int OnBeginLabelEdit(HTREEITEM item);
    // No text: the edit was cancelled.
    int OnEndLabelEdit(HTREEITEM item, const std::optional<std::string>& text);
    int RenameTerminal(const std::string& name);
    int RenameUser(const std::string& name);
    int RenameTerminalServer(const std::string& name);
    int RenameDisplayClient(const std::string& name);
    int RenameCamera(const std::string& name);
    int RenameOverlay(const std::string& name);

    // Branch refresh.
    void RebuildTerminalBranch(HTREEITEM node, const std::string& configured, const std::string& connections,
                               const std::string& screens, bool fromUser);
    void RebuildUserBranch(HTREEITEM node, const std::string& configured, const std::string& connections, const std::string& screens);
    void RefreshGroupTerminals(HTREEITEM group, const CDataTable& groupValues, const CDataTable* properties);
    void RefreshGroupUsers(HTREEITEM group, const CDataTable& groupValues, const CDataTable* userProperties,
                           const CDataTable* terminalProperties);
    void RefreshUseServerGroups(CServer& server, HTREEITEM group);
    void SetUseServerGroupsBelow(HTREEITEM node, bool value);
    void OnTerminalPropertyChanged(int64_t terminal, const std::string& property, const std::string& value);
    void OnUserPropertyChanged(int64_t user, int64_t terminal, const std::string& property, const std::string& value);

    const std::deque<ServerMessage>& GetQueue() const { return m_queue; }
    const std::deque<PendingTerminal>& GetPendingTerminals() const { return m_pendingTerminals; }
    const std::vector<UnknownUser>& GetPendingUsers() const { return m_pendingUsers; }
    RebootTestDlg& GetRebootTest() const { return *m_rebootTest; }

    // The switches; CreateNewDlg is on until the settings say otherwise.
    bool CreateNewDlg = true;
    bool CreateNewUserDlg = false;
    // Linux has no sent messages, so the thread is never inside one; tests set it.
    bool InsideSentMessage = false;
    // The creation state: a create wizard runs, and the wizard it holds.
    bool CreateWizardOpen = false;
    IHeldTerminalWizard* TerminalWizard = nullptr;
    IHeldUserWizard* UserWizard = nullptr;
    // The creators of a terminal for an unknown MAC and of a user for an unknown card; without
    // one no entry leaves its list.
    std::function<void(const std::string& server, const std::string& mac, const std::string& model)> CreateUnknownTerminal;
    std::function<void(const std::string& server, const std::string& card)> CreateUserForCard;
    bool Busy = false;
    CHeldContinuousSync ContinuousSync;
    bool Closing = false;

protected:
    void OnTimer(int id) override;
    void customEvent(QEvent* event) override;

private:
    // The terminal or the user hierarchy: the server's cache, and the branch of the current one.
    void OnHierarchyChanged(const TableChangeMessage& change, bool current, bool users);
    void OnServerMessage(ServerMessage message);
    void Drain();
    void Run(ServerMessage& message);
    void OnServerDisconnected(const std::string& name);
    void OnServerConnected(const std::string& name);
    void RebuildCurrent(CServer& server);
    void ReadUnknownTerminals(const std::string& name);
    void Dispatch(const TableChangeMessage& change);
    void OnSelectionChanged();
    // The document follows the tree's current node when nothing holds the selection.
    void FollowTreeSelection();
    // After a Modify wizard held the selection: its lock released, the pane on the tree's node.
    void EndModify(CHeldLock& lock, bool serverRemoved, int result);
    void Forward(int number, const std::string& name);
    void ProcessPendingUsers();
    // The document's copy follows the node when it is the selected one.
    void SyncDocument(HTREEITEM node);
    void ChangeNodeKind(HTREEITEM folder, uint32_t keyKind, int64_t id, uint32_t kind);
    // The node's name and text, the document's copy and the order among its siblings.
    void Rename(HTREEITEM node, const std::string& name);
    void SetAliasText(HTREEITEM node, const std::string& alias, int64_t secondId);
    void ConnectLabelEditing();
    void FindNext(bool again);
    void EndLabelEdit();

    std::deque<ServerMessage> m_queue;
    std::deque<PendingTerminal> m_pendingTerminals;
    std::vector<UnknownUser> m_pendingUsers;
    // The entry a creator works on, so that it is not offered again meanwhile.
    std::optional<PendingTerminal> m_creating;
    bool m_processingUsers = false;
    bool m_initialised = false;
    std::unique_ptr<RebootTestDlg> m_rebootTest;
    // The synchronisation failure last shown and when (seconds of the console clock).
    std::string m_lastSyncFailure;
    std::time_t m_lastSyncFailureTime = 0;
    // The last Find: its text and flags, the terminals' values it read and where the next goes on.
    std::string m_findText;
    int m_findFlags = FIND_NAMES;
    std::unique_ptr<CAttributeRows> m_findRows;
    QPersistentModelIndex m_findCursor;
    // The label being edited, its text before the edit and the text the editor committed.
    QPersistentModelIndex m_labelEdit;
    std::string m_labelBefore;
    std::optional<std::string> m_labelText;
};
