// The change handlers of cameras, overlays and the vCenter inventory. The two hierarchy tables
// keep every listed server's caches current; the nodes change only for the current server.
#include "ConsoleDocument.h"
#include "LeftView.h"
#include "Server.h"
#include "ServerInterface.h"
#include "TreeIds.h"

#include <algorithm>
#include <cctype>

namespace {

bool IsInsertOrUpdate(const TableChangeMessage& change) { return change.operation == "insert" || change.operation == "update"; }

// The rows of one terminal; none for -1.
CDataTable RowsOfTerminal(const CDataTable& rows, int64_t terminal)
{
    CDataTable kept;
    rows.CopyStructureTo(kept);
    // For -1 the loop ends before its first step, and the caller gets the copied structure without
    // rows.
    for (int64_t row = 0; terminal != -1 && row < rows.GetRowCount(); ++row)
        if (rows.GetInt64(row, "TerminalId") == terminal) kept.AppendRows(rows, row, 1);
    return kept;
}

// Looks at Property but not at TerminalId, so the rows must already be cut down to one terminal,
// as RowsOfTerminal does. No visible row, or a value that is not a number, gives 0.
int VisibleOf(const CDataTable& rows)
{
    const int64_t row = rows.FindRowString("Property", "visible");
    return row < 0 ? 0 : int(ReadId(rows.GetString(row, "Value")).value_or(0));
}

// Compares in lower case, so poweredOn and POWEREDON both give 1 and Suspended gives 2. Any other
// text, the empty one included, gives 0.
int PowerState(std::string value)
{
    std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return value == "poweredon" ? 1 : value == "suspended" ? 2 : 0;
}

}  // namespace

// The row key is the id of the camera or group and the first column its parent, 0 for the top of
// the folder. The cache changes first, for any server on the list; the nodes follow if current is
// set.
void CLeftView::OnCameraTreeChanged(const TableChangeMessage& change, bool current)
{
    CServer* server = GetServers().FindServer(change.server);
    if (!server) return;
    CTree& cache = server->CameraTree;
    const int64_t id = change.rowKey;
    // Handled before the parent is read, since a removal needs no parent and must not fail for
    // want of one.
    if (change.operation == "delete") {
        cache.RemoveNode(id);
        if (current) ReleaseNode(FindCamera(id, -1, m_cameras));
        return;
    }
    const auto parent = ReadId(ChangeValue(change, 0));
    if (!parent) return;
    if (change.operation == "insert") {
        cache.AddNode(id, *parent);
        if (!current) return;
        HTREEITEM parentNode = *parent != 0 ? FindCamera(*parent, SUB_CAMERA_GROUP, m_cameras) : m_cameras;
        // A row delivered twice shows its camera once.
        if (!parentNode || FindCamera(id, -1, m_cameras)) return;
        // The hierarchy row carries no name or type. The node starts as a camera called unknown,
        // and OnCamerasChanged puts in the real name and subkind when the attribute rows arrive.
        GetTreeCtrl().InsertCameraItem(parentNode, "unknown", id, SUB_CAMERA, 0, false, false);
        GetTreeCtrl().SortChildren(parentNode, false);
    } else if (change.operation == "update") {
        // A move below the node's own subtree, or of a camera the cache lacks.
        if (!cache.MoveNode(id, *parent) || !current) return;
        HTREEITEM parentNode = *parent != 0 ? FindCamera(*parent, -1, m_cameras) : m_cameras;
        HTREEITEM node = FindCamera(id, -1, m_cameras);
        if (!parentNode || !node) return;
        GetTreeCtrl().MoveSubtree(node, parentNode);
        GetTreeCtrl().SortChildren(parentNode, false);
    }
}

// Each row holds an id, one attribute and its value. A name goes to all nodes that show the
// camera, while a type is applied inside the camera folder alone, because the copies below
// overlays have their own subkind, SUB_OVERLAY_CAMERA, which must not be overwritten.
void CLeftView::OnCamerasChanged(const TableChangeMessage& change)
{
    const auto id = ReadId(ChangeValue(change, 0));
    if (!id || !IsInsertOrUpdate(change)) return;
    const std::string attribute = ChangeValue(change, 1);
    const std::string value = ChangeValue(change, 2);
    if (attribute == "Name") {
        for (HTREEITEM node : FindAll(nullptr, KIND_CAMERA, -1, *id, MatchKindBitsAndId)) Rename(node, value);
    } else if (attribute == "Type" && (value == "Camera" || value == "Group") && m_cameras) {
        for (HTREEITEM node : FindAll(m_cameras, KIND_CAMERA, -1, *id, MatchKindBitsAndId)) {
            TREEITEMDATA* data = Data(node);
            data->SubKind = value == "Camera" ? SUB_CAMERA : SUB_CAMERA_GROUP;
            data->ApplyKindRights();
            GetTreeCtrl().UpdateCameraImage(node, true);
            SyncDocument(node);
            GetTreeCtrl().SortChildren(node->parent(), false);
        }
    }
}

void CLeftView::OnCameraStatusChanged(const TableChangeMessage& change)
{
    const auto terminal = ReadId(ChangeValue(change, 0));
    const auto camera = ReadId(ChangeValue(change, 1));
    if (!terminal || !camera || ChangeValue(change, 2) != "state" || !m_terminals) return;
    // A deleted status row counts as state 0, so its value column is not read at all.
    const auto state = change.operation == "delete" ? std::optional<int64_t>(0) : ReadId(ChangeValue(change, 3));
    if (!state) return;
    // The search stays below the nodes of this terminal, since the same camera can have another
    // state elsewhere. The -1 passed on leaves the overlay's own state as it is.
    for (HTREEITEM node : FindAll(m_terminals, KIND_TERMINAL, SUB_TERMINAL, *terminal, MatchKindBitsAndId))
        for (HTREEITEM shown : FindAll(node, KIND_CAMERA, -1, *camera, MatchKindBitsAndId))
            if (Data(shown->parent())->Kind == KIND_OVERLAY) UpdateOverlayState(shown->parent(), *camera, -1, int(*state));
}

// Redraws an overlay in one of two ways. With a camera id above 0, that camera's node takes
// cameraState and the overlay's image follows the same value. Otherwise cameraState is ignored and
// the image is worked out from the children. A negative overlayState keeps the state the overlay
// has.
void CLeftView::UpdateOverlayState(HTREEITEM overlay, int64_t camera, int overlayState, int cameraState)
{
    TREEITEMDATA* data = Data(overlay);
    if (!data) return;
    // Must come before the camera image below, which depends on whether data->State is 0.
    if (overlayState >= 0) data->SetState(overlayState);
    if (camera > 0) {
        if (HTREEITEM node = FindCamera(camera, -1, overlay)) {
            Data(node)->SetState(cameraState);
            GetTreeCtrl().UpdateCameraImage(node, data->State != 0);
        }
        GetTreeCtrl().UpdateOverlayStateImage(overlay, cameraState);
        return;
    }
    // The image shows the lowest state among the children, with 2 as the ceiling: states 2, 1 and
    // 2 give 1, and a lone child in state 3 gives 2. Without children the result is 0.
    int least = overlay->childCount() > 0 ? 2 : 0;
    for (HTREEITEM child : Children(overlay)) least = std::min(least, int(Data(child)->State));
    GetTreeCtrl().UpdateOverlayStateImage(overlay, least);
}

void CLeftView::OnOverlaysChanged(const TableChangeMessage& change)
{
    const auto id = ReadId(ChangeValue(change, 0));
    if (!id || !IsInsertOrUpdate(change) || ChangeValue(change, 1) != "Name") return;
    const std::string value = ChangeValue(change, 2);
    for (HTREEITEM node : FindAll(nullptr, KIND_OVERLAY, -1, *id, MatchKindBitsAndId)) {
        Data(node)->Name = value;
        GetTreeCtrl().SetNodeText(node, value);
    }
}

// The row ties an overlay to a display client, whose id is the group here. An insert first reads
// what the new nodes need and then adds the overlay wherever that display client is shown: below
// terminals, in the display client folder and below users.
void CLeftView::OnOverlayOwnerChanged(const TableChangeMessage& change)
{
    const auto overlay = ReadId(ChangeValue(change, 0));
    const auto group = ReadId(ChangeValue(change, 1));
    if (!overlay || !group) return;
    if (change.operation == "delete") {
        for (HTREEITEM node : FindAll(nullptr, KIND_OVERLAY, -1, *overlay, MatchKindBitsAndId))
            GetTreeCtrl().DeleteNodeAndChildren(node, true, true);
        return;
    }
    CServer* server = CurrentServer();
    if (change.operation != "insert" || !server) return;
    const std::string name = CAttributeRows(QueryRows(*server, "SELECT * FROM Overlays WHERE Attribute = 'Name' AND OverlayId = " +
                                                                   SqlId(*overlay)),
                                            "OverlayId")
                                 .Get(*overlay, "Name");
    const CDataTable rows = QueryOverlayConnections(-1, -1, *overlay);
    // The camera ids from all the rows are collected first, so that one read of names and one of
    // states serve each copy of the overlay.
    std::vector<int64_t> cameraIds;
    for (int64_t row = 0; row < rows.GetRowCount(); ++row)
        if (rows.GetString(row, "Property") == "cam_id")
            if (const auto camera = ReadId(rows.GetString(row, "Value"))) cameraIds.push_back(*camera);
    CDataTable cameras;
    CDataTable status;
    if (!cameraIds.empty()) {
        cameras = QueryRows(*server, "SELECT * FROM Cameras WHERE Attribute = 'Name' AND " + IdListCondition("CameraId", cameraIds));
        status = QueryRows(*server, "SELECT * FROM CameraStatus WHERE " + IdListCondition("CameraId", cameraIds));
    }
    // The copies below terminals and users show the overlay as it stands at their terminal.
    const auto addAt = [&](HTREEITEM folder, bool bySecondId) {
        if (!folder) return;
        for (HTREEITEM client : FindAll(folder, KIND_TERMINAL_DISPLAY_CLIENT, -1, *group, MatchKindBitsAndId)) {
            const TREEITEMDATA* owner = Data(client->parent());
            if (!owner || (owner->Kind != KIND_TERMINAL && owner->Kind != KIND_USER)) continue;
            // A terminal node carries its own id, while a user node carries in SecondId the
            // terminal of the login. That is -1 for a user who is not logged in; RowsOfTerminal
            // then leaves no rows, and the overlay is added with visible 0.
            const int64_t terminal = bySecondId ? owner->SecondId : owner->Id;
            const CDataTable own = RowsOfTerminal(rows, terminal);
            AddOverlayCameras(client, *overlay, name, VisibleOf(own), own, cameras, status, terminal);
        }
    };
    addAt(m_terminals, false);
    // The nodes in this folder stand for no particular terminal, so the overlay goes in with its
    // name alone, and once per display client even if the row is delivered twice.
    if (m_displayClients)
        for (HTREEITEM client : FindAll(m_displayClients, KIND_DISPLAY_CLIENT, -1, *group, MatchKindBitsAndId))
            if (!FindOverlay(*overlay, -1, client)) GetTreeCtrl().InsertOverlayItem(client, name, *overlay);
    addAt(m_users, true);
}

// Rows hold terminal, overlay, property and value. The property visible sets the overlay's state
// at that terminal, and cam_id names the camera it shows there; other properties change nothing.
void CLeftView::OnOverlayStatusChanged(const TableChangeMessage& change)
{
    const auto terminal = ReadId(ChangeValue(change, 0));
    const auto overlay = ReadId(ChangeValue(change, 1));
    const std::string property = ChangeValue(change, 2);
    if (!terminal || !overlay) return;
    // The overlay below each node of the terminal, and below the user logged in there.
    const auto eachOverlay = [&](const std::function<void(HTREEITEM)>& apply) {
        for (HTREEITEM node : FindAll(nullptr, KIND_TERMINAL, -1, *terminal, MatchKindBitsAndId)) {
            if (HTREEITEM shown = FindOverlay(*overlay, -1, node)) apply(shown);
            // SecondId of a terminal node is the user logged in there, or -1. A change at terminal
            // 4 with user 9 logged in thus reaches the overlay below both.
            const int64_t user = Data(node)->SecondId;
            HTREEITEM userNode = user != -1 ? FindUserInFolder(user) : nullptr;
            if (HTREEITEM shown = userNode ? FindOverlay(*overlay, -1, userNode) : nullptr) apply(shown);
        }
    };
    if (property == "visible") {
        const auto visible = ReadId(ChangeValue(change, 3));
        if (!IsInsertOrUpdate(change) || !visible) return;
        eachOverlay([&](HTREEITEM shown) { UpdateOverlayState(shown, -1, int(*visible), -1); });
    } else if (property == "cam_id") {
        const auto camera = ReadId(ChangeValue(change, 3));
        if (!camera) return;
        // A delete goes on with these zeros and the empty name, because it reads nothing from the
        // database.
        int visible = 0;
        int state = 0;
        std::string name;
        CServer* server = CurrentServer();
        if (IsInsertOrUpdate(change) && server) {
            const std::string t = SqlId(*terminal);
            const CDataTable first = QueryRows(
                *server, "SELECT Value AS visible FROM OverlayStatus WHERE TerminalId = " + t + " AND OverlayId = " + SqlId(*overlay) +
                             " AND Property = 'visible';SELECT Value AS CameraState FROM CameraStatus WHERE TerminalId = " + t +
                             " AND CameraId = " + SqlId(*camera) + " AND Property = 'state';SELECT Value AS Name FROM Cameras WHERE "
                             "CameraId = " + SqlId(*camera) + " AND Attribute = 'Name'");
            if (first.GetRowCount() > 0) {
                visible = int(ReadId(first.GetString(0, "visible")).value_or(0));
                state = int(ReadId(first.GetString(0, "CameraState")).value_or(0));
                name = first.GetString(0, "Name");
            }
        } else if (change.operation != "delete") {
            // An insert or update also ends up here when there is no current server to read from.
            return;
        }
        eachOverlay([&](HTREEITEM shown) { UpdateOverlayCamera(shown, change, visible, *camera, state, name); });
    }
}

// Keeps one camera below the overlay. When the row changes from camera 5 to camera 8, the node of
// 5 is deleted and one for 8 inserted. A delete for 5 that arrives after that finds no node and
// leaves 8 and the overlay's state alone.
void CLeftView::UpdateOverlayCamera(HTREEITEM overlay, const TableChangeMessage& change, int visible, int64_t camera, int cameraState,
                                    const std::string& name)
{
    if (change.operation == "delete") {
        if (HTREEITEM node = FindCamera(camera, -1, overlay)) {
            GetTreeCtrl().DeleteNodeAndChildren(node, true, true);
            UpdateOverlayState(overlay, camera, visible, cameraState);
        }
        return;
    }
    for (HTREEITEM child : Children(overlay))
        if (Data(child)->Kind == KIND_CAMERA && Data(child)->Id != camera) GetTreeCtrl().DeleteNodeAndChildren(child, true, true);
    if (HTREEITEM node = FindCamera(camera, -1, overlay))
        Data(node)->AddRef();
    else
        GetTreeCtrl().InsertCameraItem(overlay, name, camera, SUB_OVERLAY_CAMERA, cameraState, false, visible != 0);
    UpdateOverlayState(overlay, camera, visible, cameraState);
}

// A vCenter server's node follows its Name row: inserting the row adds the node, updating it
// renames the node and deleting it removes the node. State and lock do not come with the row and
// are read separately; a server without a state row starts with 0.
void CLeftView::OnVMServerChanged(const TableChangeMessage& change)
{
    CServer* server = GetDocument().GetServer();
    const auto id = ReadId(ChangeValue(change, 0));
    if (!server || !id || ChangeValue(change, 1) != "Name") return;
    const std::string value = ChangeValue(change, 2);
    if (change.operation == "insert") {
        const CAttributeRows status(
            QueryRows(*server, "SELECT * FROM VMServerStatus WHERE VMServerId = " + SqlId(*id) + " AND Property = 'State'"), "VMServerId");
        const int state = int(ReadId(status.Get(*id, "State")).value_or(0));
        const bool locked = QueryRows(*server, "SELECT * FROM Locks WHERE [table] = 'VMServer' AND object = " + SqlId(*id)).GetRowCount() > 0;
        if (m_vcenterServers) GetTreeCtrl().InsertVCenterItem(m_vcenterServers, value, *id, SUB_VC_SERVER, state, locked);
    } else if (change.operation == "update") {
        Rename(FindVCenterServer(*id), value);
    } else if (change.operation == "delete") {
        if (HTREEITEM node = FindVCenterServer(*id)) GetTreeCtrl().DeleteNodeAndChildren(node, false, true);
    }
}

// A change for an object that is not in the tree is dropped. Nothing is lost for its name and
// type, as OnVMObjectTreeChanged reads both when it inserts the node.
void CLeftView::OnVMObjectChanged(const TableChangeMessage& change)
{
    const auto id = ReadId(ChangeValue(change, 0));
    if (!GetDocument().GetServer() || !id || !IsInsertOrUpdate(change)) return;
    HTREEITEM node = FindVCenterObject(*id, -1, m_vcenterServers);
    if (!node) return;
    const std::string property = ChangeValue(change, 1);
    const std::string value = ChangeValue(change, 2);
    TREEITEMDATA* data = Data(node);
    if (property == "Name") {
        Rename(node, value);
    } else if (property == "Type") {
        data->SubKind = uint32_t(CCorviskTreeCtrl::GetVCenterSubKind(value));
        GetTreeCtrl().UpdateVCenterImage(node);
        SyncDocument(node);
    } else if (property == "PowerState") {
        data->SetState(PowerState(value));
        GetTreeCtrl().UpdateVCenterImage(node);
    }
}

void CLeftView::OnVMObjectTreeChanged(const TableChangeMessage& change, bool current)
{
    CServer* server = GetServers().FindServer(change.server);
    const auto parent = ReadId(ChangeValue(change, 0));
    if (!server || !parent) return;
    const int64_t id = change.rowKey;
    const CDataTable map = QueryRows(*server, "SELECT * FROM VMObjectIdMap WHERE id = " + SqlId(id));
    const int64_t row = map.FindRowInt64("id", id);
    if (row < 0) return;
    HTREEITEM parentNode = nullptr;
    // Parent 0 leaves parentNode null, and so does a server that is not the current one. For an
    // insert or update below, a null parentNode means that the cache alone changes.
    if (*parent != 0) {
        const CDataTable parentMap = QueryRows(*server, "SELECT * FROM VMObjectIdMap WHERE id = " + SqlId(*parent));
        const int64_t parentRow = parentMap.FindRowInt64("id", *parent);
        if (parentRow < 0) return;
        if (current) {
            // A vCenter server's node is found by its server id, so for such a parent the map's
            // ServerId is used and not the parent id itself.
            parentNode = parentMap.GetString(parentRow, "ObjectType") == "VCenter"
                             ? FindVCenterServer(ReadId(parentMap.GetString(parentRow, "ServerId")).value_or(-1))
                             : FindVCenterObject(*parent, -1, m_vcenterServers);
        }
    }
    CTree& cache = server->VMObjectTree;
    if (change.operation == "update") {
        if (!cache.MoveNode(id, *parent) || !parentNode) return;
        if (HTREEITEM node = FindVCenterObject(id, -1, m_vcenterServers)) GetTreeCtrl().MoveSubtree(node, parentNode);
        GetTreeCtrl().SortChildren(parentNode, false);
    } else if (change.operation == "delete") {
        cache.RemoveNode(id);
        if (HTREEITEM node = current ? FindVCenterObject(id, -1, m_vcenterServers) : nullptr)
            GetTreeCtrl().DeleteNodeAndChildren(node, false, true);
    } else if (change.operation == "insert") {
        if (!cache.FindNode(id)) cache.AddNode(id, *parent);
        if (!parentNode || FindVCenterObject(id, -1, parentNode)) return;
        const CAttributeRows names(QueryRows(*server, "SELECT * FROM VMObject WHERE ObjectId = " + SqlId(id) + " AND Property = 'Name'"),
                                   "ObjectId");
        // The name may not be there yet, so unknown stands in until its row reaches
        // OnVMObjectChanged. The power state starts at 0 in the same way.
        GetTreeCtrl().InsertVCenterItem(parentNode, names.Find(id, "Name").value_or("unknown"), id,
                                        uint32_t(CCorviskTreeCtrl::GetVCenterSubKind(map.GetString(row, "ObjectType"))), 0, false);
    }
}
