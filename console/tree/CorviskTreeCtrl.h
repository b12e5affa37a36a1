#pragma once
// The tree control of the console's left pane: the 141 node images and the choice of each
// node's image from its record, one insert and one refresh operation per node kind, the context
// menu of each kind (its command goes to the pane's command table) and the vCenter matchers.
#include "ServerRef.h"
#include "TreeCtrlEx.h"

#include <string>
#include <vector>

class CCommandTable;
class CServer;
class QMenu;

int MatchKindBitsAndId(const TREEITEMDATA& key, const TREEITEMDATA& node);
// vCenter servers (sub-kind 8) never match.
int MatchVCenterObject(const TREEITEMDATA& key, const TREEITEMDATA& node);
int MatchVCenterObjectByKey(const TREEITEMDATA& key, const TREEITEMDATA& node);

class CCorviskTreeCtrl : public CTreeCtrlEx
{
    Q_OBJECT
public:
    CCorviskTreeCtrl(QWidget* parent, int id = 1364);
    ~CCorviskTreeCtrl() override;

    // The server whose connection state enables the menu entries; null shows no menu.
    void SetServer(CServer* server) { m_server = server; }
    CServer* GetServer() const { return m_server; }
    // Where a chosen menu command runs.
    void SetCommands(CCommandTable* commands) { m_commands = commands; }
    CCommandTable* GetCommands() const { return m_commands; }

    // Image choosers.
    static int GetTerminalImage(const TREEITEMDATA& data);
    static int GetGroupImage(const TREEITEMDATA& data);
    static int GetUserImage(const TREEITEMDATA& data);
    static int GetUserGroupImage(const TREEITEMDATA& data);
    static int GetTerminalServerImage(uint32_t subKind, int state, bool locked, bool disabled);
    static int GetListedServerImage(uint32_t subKind, bool up, bool disabled, int hint);
    static int GetListedServerImageOf(const TREEITEMDATA& data);
    static int GetServerTerminalImage(bool up, bool disabled, bool listed, int position);
    static int GetServerTerminalImageOf(const TREEITEMDATA& terminal, bool listed, int position);
    static int GetDisplayClientImage(const TREEITEMDATA& data);
    static int GetTerminalDisplayClientImage(const TREEITEMDATA& data, int hint, bool flag);
    static int GetCameraImage(const TREEITEMDATA& data, bool flag);
    static int GetCameraGroupImage(const TREEITEMDATA& data);
    static int GetOverlayImage(const TREEITEMDATA& data);
    static int GetOverlayStateImage(const TREEITEMDATA& data, int cameraState);
    static int GetVCenterImage(const TREEITEMDATA& data);
    static int GetWorkstationImage(const TREEITEMDATA& data, bool flag);
    static int GetExpandedFolderImage(const TREEITEMDATA& data);
    // -1 for a type that is none of the six.
    static int GetVCenterSubKind(const std::string& typeName);

    // Insert operations: the node last under the parent (top level when null).
    HTREEITEM InsertPlaceholderItem(HTREEITEM parent, int64_t id);
    HTREEITEM InsertTerminalItem(HTREEITEM parent, const std::string& name, int64_t id, bool locked, int state,
                                 bool useServerGroups, bool disabled);
    HTREEITEM InsertShadowTerminalItem(HTREEITEM parent, const std::string& name, int64_t id, bool locked, int state,
                                       bool useServerGroups, bool disabled);
    HTREEITEM InsertTerminalRecord(HTREEITEM parent, const TREEITEMDATA& record);
    HTREEITEM InsertGroupItem(HTREEITEM parent, const std::string& name, int64_t id, bool useServerGroups, bool locked);
    HTREEITEM InsertUserGroupItem(HTREEITEM parent, const std::string& name, int64_t id, bool locked);
    HTREEITEM InsertUserItem(HTREEITEM parent, const std::string& name, int64_t id, bool loggedIn, bool locked, bool disabled);
    HTREEITEM InsertTerminalServerItem(HTREEITEM parent, const std::string& name, int64_t id, uint32_t subKind, int state,
                                       bool locked, bool disabled);
    HTREEITEM InsertListedServerItem(HTREEITEM parent, const std::string& name, int64_t id, uint32_t subKind, bool up,
                                     bool disabled);
    HTREEITEM InsertDisplayClientItem(HTREEITEM parent, const std::string& name, int64_t id, uint32_t kind, uint32_t subKind,
                                      bool locked, bool fromUser, bool flag);
    HTREEITEM InsertCameraGroupItem(HTREEITEM parent, const std::string& name, int64_t id, bool locked);
    HTREEITEM InsertCameraItem(HTREEITEM parent, const std::string& name, int64_t id, uint32_t subKind, int state,
                               bool locked, bool flag);
    HTREEITEM InsertOverlayItem(HTREEITEM parent, const std::string& name, int64_t id);
    HTREEITEM InsertOverlayStateItem(HTREEITEM parent, const std::string& name, int64_t id, int state);
    HTREEITEM InsertVCenterItem(HTREEITEM parent, const std::string& name, int64_t id, uint32_t subKind, int state,
                                bool locked);
    HTREEITEM InsertVCenterItemByKey(HTREEITEM parent, const std::string& name, const std::string& key, uint32_t subKind,
                                     int state, bool locked);
    HTREEITEM InsertVCenterItemByType(HTREEITEM parent, const std::string& name, int64_t id, const std::string& typeName,
                                      int state, bool locked);

    // Refresh operations: the node's image again from its record.
    void UpdateServerImage(HTREEITEM node);
    void UpdateTerminalImage(HTREEITEM node);
    void UpdateGroupImage(HTREEITEM node);
    void UpdateUserImage(HTREEITEM node);
    void UpdateUserGroupImage(HTREEITEM node);
    void UpdateTerminalServerImage(HTREEITEM node);
    void UpdateListedServerImage(HTREEITEM node, int hint);
    void UpdateServerTerminalImage(HTREEITEM node, HTREEITEM terminal, bool listed, int position);
    void UpdateDisplayClientImage(HTREEITEM node);
    void UpdateTerminalDisplayClientImage(HTREEITEM node, int hint, bool flag);
    void UpdateCameraImage(HTREEITEM node, bool flag);
    void UpdateOverlayImage(HTREEITEM node);
    void UpdateOverlayStateImage(HTREEITEM node, int cameraState);
    void UpdateVCenterImage(HTREEITEM node);
    void UpdateWorkstationImage(HTREEITEM node, bool flag);

    // Selects the node and notifies the pane as a click does.
    bool SelectAndNotify(HTREEITEM node);
    // The context menu of the node, built as a right click shows it.
    void BuildContextMenu(QMenu& menu, const TREEITEMDATA& data) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // F2 asks the parent to edit the current node's label.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The node whose records from the top level down match the path (kind, sub-kind, id, key;
    // a server's name); null when there is none.
    HTREEITEM FindPath(const std::vector<TREEITEMDATA>& path) const;
    HTREEITEM Insert(HTREEITEM parent, std::unique_ptr<TREEITEMDATA> data, int image, const std::string& text);
    HTREEITEM Insert(HTREEITEM parent, std::unique_ptr<TREEITEMDATA> data, int image);
    void Refresh(HTREEITEM node, int (*choose)(const TREEITEMDATA&));
    void OnExpandChanged(HTREEITEM node, bool expanded);

    CServerRef m_server;
    CCommandTable* m_commands = nullptr;
};
