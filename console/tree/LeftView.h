#pragma once
// The tree pane, the main frame's left pane: it receives what happens on the servers (a server
// disconnected 1130, connected 1131, changed tables 1132, asked for a rebuild 1134) through the
// program-wide tree-view target, holds back what arrives inside another thread's sent message
// until its 100 ms timer finds the thread outside one, cuts change tables into records for the
// handlers of each table, and offers to create a terminal for an unknown MAC and a user for an
// unknown card. No handler keeps a node across a dialog: dialogs run events, among them rebuilds.
#include "CorviskTreeView.h"
#include "TableChangeMessage.h"
#include "TimerHost.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RebootTestDlg;

// A terminal or user wizard that a creation holds open.
class IHeldTerminalWizard
{
public:
    virtual ~IHeldTerminalWizard() = default;
    // Ends the wizard when it edits a terminal of that MAC.
    virtual void CloseIfMac(const std::string& mac) = 0;
};

class IHeldUserWizard
{
public:
    virtual ~IHeldUserWizard() = default;
    // Ends the wizard when it edits a user of that card number.
    virtual void CloseIfCardNumber(const std::string& card) = 0;
};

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

    CLeftView(CServerInterface& servers, CCorvisklineDoc& document, QWidget* parent = nullptr);
    ~CLeftView() override;

    void OnInitialUpdate();
    // A server in the list and the selector, the list saved.
    void AddServer(const std::string& name);
    // The saved list at start, the first server selected.
    void AddSavedServers();
    // The server list and the two switches written back.
    void SaveSettings() const;
    void RefreshServerTree(const std::string& name);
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
    void Forward(int number, const std::string& name);
    void ProcessPendingUsers();
    // The document's copy follows the node when it is the selected one.
    void SyncDocument(HTREEITEM node);
    void ChangeNodeKind(HTREEITEM folder, uint32_t keyKind, int64_t id, uint32_t kind);
    // The node's name and text, the document's copy and the order among its siblings.
    void Rename(HTREEITEM node, const std::string& name);
    void SetAliasText(HTREEITEM node, const std::string& alias, int64_t secondId);

    std::deque<ServerMessage> m_queue;
    std::deque<PendingTerminal> m_pendingTerminals;
    std::vector<UnknownUser> m_pendingUsers;
    // The entry a creator works on, so that it is not offered again meanwhile.
    std::optional<PendingTerminal> m_creating;
    bool m_processingUsers = false;
    bool m_initialised = false;
    std::unique_ptr<RebootTestDlg> m_rebootTest;
};
