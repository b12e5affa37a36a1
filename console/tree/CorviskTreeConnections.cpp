// The connection nodes: below each terminal and user the display clients and servers it uses or
// is connected to, and the terminals below the servers and defined display clients they reach.
// Cross references are counted: every path that reaches a node adds a reference, and removal
// releases one, so a node stays while any path still leads there.
#include "ConnectionList.h"
#include "ConstructSql.h"
#include "CorviskTreeView.h"
#include "ConsoleDocument.h"
#include "Server.h"
#include "SplitText.h"
#include "TreeIds.h"

#include <algorithm>

namespace {

// Keeps the ids in the list's order, because callers use an id's index in the result as its
// position.
std::vector<int64_t> ToVector(const CInt64Array& ids)
{
    std::vector<int64_t> out;
    for (int64_t i = 0; i < ids.GetSize(); ++i) out.push_back(ids[i]);
    return out;
}

// Takes the members of the entry at an index in the list, for loops over entries; LiveMembers does
// the same from a client's id.
std::vector<int64_t> EntryMembers(CConnectionList& list, int64_t index)
{
    CInt64Array ids;
    list.GetMemberIds(index, ids);
    return ToVector(ids);
}

// Returns the index of the first match, or -1 when the id is absent, so callers test for >= 0 and
// not for nonzero. In {7, 9, 7}, id 9 gives 1, id 7 gives 0 and id 4 gives -1.
int Position(const std::vector<int64_t>& ids, int64_t id)
{
    const auto found = std::find(ids.begin(), ids.end(), id);
    return found == ids.end() ? -1 : int(found - ids.begin());
}

// Looks for a whole, case-sensitive entry between semicolons, so "Office;Mail" holds "Mail" but
// not "Off". An empty text holds just the empty name.
bool OnScreen(const std::string& screens, const std::string& name)
{
    size_t start = 0;
    // start may equal the size after a trailing semicolon: for "A;" the second round starts at 2
    // and compares the empty last piece. A start beyond the size would make compare throw.
    while (start <= screens.size()) {
        const size_t cut = screens.find(';', start);
        // The last piece has no semicolon after it, so it is compared up to the end of the text.
        // In "Office;Mail" the first piece starts at 0 with length 6, the second starts at 7 and
        // takes the rest.
        if (screens.compare(start, cut == std::string::npos ? std::string::npos : cut - start, name) == 0) return true;
        if (cut == std::string::npos) break;
        start = cut + 1;
    }
    return false;
}

// The group types whose members are servers that a terminal can be placed under. Groups of other
// types are skipped when terminals are added below the servers.
bool IsServerType(const std::string& type) { return type == "RDP" || type == "METAFRAME" || type == "CDS"; }

// Tells the listed servers below a terminal or its display client from the other server nodes,
// which share the same Kind but have another SubKind. The refresh and clear methods rely on this
// to leave those others alone.
bool IsMember(const TREEITEMDATA& data)
{
    return data.Kind == KIND_TERMINAL_SERVER && (data.SubKind == SUB_LISTED_SERVER || data.SubKind == SUB_LISTED_VIRTUAL_SERVER);
}

}  // namespace

// The member ids the list holds for one display client, in list order, so that Position on the
// result gives a member's place. It is outside the unnamed namespace and so has external linkage,
// unlike the helpers above.
std::vector<int64_t> LiveMembers(CConnectionList& list, int64_t client)
{
    CInt64Array ids;
    list.GetMemberIdsById(client, ids);
    return ToVector(ids);
}

// Sets up the list before any text is parsed: the tables and the address column have to be in
// place when Parse runs, so keep this order. Empty text skips Parse and leaves the entries as they
// were.
void CCorviskTreeView::PrepareConnectionList(CConnectionList& list, const std::string& text)
{
    list.SetGroupTable(&m_document.TerminalServerGroups);
    list.SetServerTable(&m_document.TerminalServers);
    if (UseNameServer) list.SetAddressColumn("Name");
    if (!text.empty()) list.Parse(text);
}

// Builds both directions of a terminal's connections: the clients and servers below it, and the
// terminal below the servers and defined clients. With ShowOnlyConnected the nodes come from the
// connection list and the configured ids are ignored. Otherwise the configured ids decide which
// nodes exist, and the list only supplies their connected state and position.
void CCorviskTreeView::AddTerminalConnections(HTREEITEM terminal, const std::vector<int64_t>& configured,
                                              const std::vector<int64_t>& userConfigured, CConnectionList& list,
                                              CConnectionList& userList, const std::string& screens, CNameDataTableArray* tables)
{
    const TREEITEMDATA* data = Data(terminal);
    if (!data) return;
    const bool useServerGroups = data->UseServerGroups;
    if (ShowOnlyConnected) {
        AddConnectedDisplayClients(terminal, useServerGroups, list, &userList, screens, tables);
        AddTerminalUnderServers(terminal, useServerGroups, list);
        if (useServerGroups) AddConnectedDisplayClientsWithTerminal(terminal, list);
        return;
    }
    // A user's configured ids are display clients whatever the terminal uses.
    AddTerminalDisplayClients(terminal, useServerGroups, configured, list, false, screens, tables);
    AddTerminalDisplayClients(terminal, true, userConfigured, list, true, screens, tables);
    AddTerminalUnderConfiguredServers(terminal, useServerGroups, configured, list);
    AddTerminalUnderConfiguredServers(terminal, true, userConfigured, list);
    // Without server groups the configured ids are server ids, which must not be looked up in the
    // group table. The user's ids are group ids in both cases, so the call after this one has no
    // condition.
    if (useServerGroups) AddDisplayClientsWithTerminal(terminal, configured, list);
    AddDisplayClientsWithTerminal(terminal, userConfigured, list);
}

// Adds one child per configured id. Without server groups an id is a row of TerminalServers and
// becomes a listed server; with them it is a row of TerminalServerGroups and becomes a display
// client. Ids that have no row in their table are skipped.
void CCorviskTreeView::AddTerminalDisplayClients(HTREEITEM node, bool useServerGroups, const std::vector<int64_t>& ids,
                                                 CConnectionList& list, bool fromUser, const std::string& screens,
                                                 CNameDataTableArray* tables)
{
    const CDataTable& servers = m_document.TerminalServers;
    const CDataTable& groups = m_document.TerminalServerGroups;
    for (const int64_t id : ids) {
        if (!useServerGroups) {
            const int64_t row = servers.FindRowInt64("id", id);
            if (row < 0) continue;
            // In group mode the list's entries are group ids, and a server id could match a group
            // of the same number, so the server then counts as not connected.
            const int position = int(list.IsGroupMode() ? -1 : list.FindId(id));
            HTREEITEM member = EnsureTerminalServerMember(node, servers.GetString(row, "Name"), id, SUB_LISTED_SERVER,
                                                          position >= 0, servers.GetInt64(row, "Disabled") != 0);
            // A node that already existed comes back unchanged, so the position is written here
            // for found and new nodes alike.
            Data(member)->ImageHint = position;
            GetTreeCtrl().UpdateListedServerImage(member, -1);
            continue;
        }
        const int64_t row = groups.FindRowInt64("id", id);
        if (row < 0) continue;
        const std::string type = groups.GetString(row, "GroupType");
        std::vector<int64_t> members;
        // Where the members are stored depends on the type: a column of ids for VNC, the rows of
        // OverlayOwner for CAMERA, and DefinedMembers for the rest. WORKSTATION gets none here,
        // because AddWorkstations reads them from the terminal's override.
        if (type == "VNC") {
            members = ParseIds(groups.GetString(row, "ShadowTerminals"));
        } else if (type == "CAMERA") {
            const CDataTable& owners = m_document.OverlayOwner;
            for (int64_t owner = 0; owner < owners.GetRowCount(); ++owner)
                if (owners.GetInt64(owner, "GroupId") == id) members.push_back(owners.GetInt64(owner, "OverlayId"));
        } else if (type != "WORKSTATION") {
            members = DefinedMembers(groups, row);
        }
        AddTerminalDisplayClient(node, groups.GetString(row, "Name"), id, ClientSubKind(type), fromUser, members, list, screens, tables);
    }
}

// Finds or inserts the node of one display client below a terminal or user, then updates its
// state, image and children. There is one node per client id, even if both the terminal and its
// user have the client. Returns null only when the owner has no data or no node could be inserted.
HTREEITEM CCorviskTreeView::AddTerminalDisplayClient(HTREEITEM node, const std::string& name, int64_t id, uint32_t subKind,
                                                     bool fromUser, const std::vector<int64_t>& members, CConnectionList& list,
                                                     const std::string& screens, CNameDataTableArray* tables)
{
    const TREEITEMDATA* owner = Data(node);
    if (!owner) return nullptr;
    const bool userLoggedIn = owner->SecondId != -1;
    HTREEITEM client = nullptr;
    for (HTREEITEM child : Children(node))
        if (Data(child) && Data(child)->Kind == KIND_TERMINAL_DISPLAY_CLIENT && Data(child)->Id == id) client = child;
    if (!client) {
        client = GetTreeCtrl().InsertDisplayClientItem(node, name, id, KIND_TERMINAL_DISPLAY_CLIENT, subKind, false, fromUser, userLoggedIn);
        // Only an insertion can disturb the order, so a node that was found needs no sorting.
        GetTreeCtrl().SortChildren(node, false);
    }
    TREEITEMDATA* data = Data(client);
    // The terminal's own assignment wins over the user's. A node marked as the user's loses the
    // mark when the terminal has the client too. A later call for the user then finds the mark
    // unset and returns without changing the node.
    if (data->FromUser && !fromUser) data->FromUser = 0;
    if (bool(data->FromUser) != fromUser) return client;
    // A camera client takes its state from its parent and not from the list, so it is given no
    // live members.
    UpdateDisplayClientState(client, subKind == SUB_CAMERA_CLIENT ? std::vector<int64_t>() : LiveMembers(list, id), screens, userLoggedIn);
    FillDisplayClientMembers(client, members, &list, true, tables);
    return client;
}

// Sets the state first and the image after it. Terminal services and workstation clients get 3
// with at least one live member and 0 with none; a camera client copies its parent's state. Other
// kinds keep the state they have and only get a new image.
void CCorviskTreeView::UpdateDisplayClientState(HTREEITEM client, const std::vector<int64_t>& live, const std::string& screens,
                                                bool userLoggedIn)
{
    TREEITEMDATA* data = Data(client);
    if (!data) return;
    if (data->SubKind == SUB_TERMINAL_SERVICES || data->SubKind == SUB_WORKSTATION_CLIENT)
        data->SetState(live.empty() ? 0 : 3);
    else if (data->SubKind == SUB_CAMERA_CLIENT && Data(client->parent()))
        data->SetState(Data(client->parent())->State);
    // The argument is 0 when the client's name is among the screens and 1 when it is not, the
    // reverse of what a found flag would be.
    GetTreeCtrl().UpdateTerminalDisplayClientImage(client, OnScreen(screens, data->Name) ? 0 : 1, userLoggedIn);
}

// Fills the children of a display client according to its SubKind. With terminalMode the client
// stands below a terminal or user and its servers become listed members; without it the client is
// a defined one and gets plain server nodes. The members argument matters only for terminal
// services; shadow clients use the live ids, workstations the override and cameras the overlay
// table. A null list counts as no live members.
void CCorviskTreeView::FillDisplayClientMembers(HTREEITEM client, const std::vector<int64_t>& members, CConnectionList* list,
                                                bool terminalMode, CNameDataTableArray* tables)
{
    TREEITEMDATA* data = Data(client);
    if (!data) return;
    const CDataTable& servers = m_document.TerminalServers;
    const int64_t id = data->Id;
    const std::vector<int64_t> live = list ? LiveMembers(*list, id) : std::vector<int64_t>();
    if (data->SubKind == SUB_TERMINAL_SERVICES) {
        for (const int64_t member : members) {
            const int64_t row = servers.FindRowInt64("id", member);
            if (row < 0) continue;
            const bool isVirtual = servers.GetString(row, "Type") == "VirtualServer";
            const bool disabled = servers.GetInt64(row, "Disabled") != 0;
            if (!terminalMode) {
                EnsureTerminalServer(client, servers.GetString(row, "Name"), member, isVirtual ? SUB_VIRTUAL_SERVER : SUB_TERMINAL_SERVER, 4,
                                     false, disabled, false, true);
                continue;
            }
            // With live ids {12, 15}, member 15 gets position 1 and is connected, while member 20
            // gets -1 and is not. Position 0 is a valid connected place.
            const int position = Position(live, member);
            HTREEITEM node = EnsureTerminalServerMember(client, servers.GetString(row, "Name"), member,
                                                        isVirtual ? SUB_LISTED_VIRTUAL_SERVER : SUB_LISTED_SERVER, position >= 0, disabled);
            Data(node)->ImageHint = position;
            GetTreeCtrl().UpdateListedServerImage(node, -1);
        }
    } else if (terminalMode && data->SubKind == SUB_SHADOW) {
        // The live ids alone decide the children here, so a list without members for this client
        // empties it.
        AddShadowTerminals(client, live, client->parent(), tables);
    } else if (terminalMode && data->SubKind == SUB_WORKSTATION_CLIENT && list) {
        AddWorkstations(client, *list, tables);
    }
    // Camera clients are filled in both modes, so this stands apart from the chain above.
    if (data->SubKind != SUB_CAMERA_CLIENT) return;
    const TREEITEMDATA* owner = terminalMode ? Data(client->parent()) : nullptr;
    // Overlay states are kept per terminal; a user's client shows those of the terminal it is at.
    const int64_t terminal = !owner ? -1 : owner->Kind == KIND_USER ? owner->SecondId : owner->Id;
    AddCameraClientOverlays(client, terminal, tables);
}

// Looks only at listed servers among the direct children, and adds no reference to one it finds.
// The connected and disabled flags take effect on insertion only, so callers must update a found
// node themselves.
HTREEITEM CCorviskTreeView::EnsureTerminalServerMember(HTREEITEM parent, const std::string& name, int64_t id, uint32_t subKind,
                                                       bool connected, bool disabled)
{
    for (HTREEITEM child : Children(parent))
        if (Data(child) && IsMember(*Data(child)) && Data(child)->Id == id) return child;
    return GetTreeCtrl().InsertListedServerItem(parent, name, id, subKind, connected, disabled);
}

// Shows the live ids as terminals below a shadow client. With no live ids the children go but the
// client node itself stays. A terminal that is already there only gets its state and image
// renewed, so repeated calls do not add duplicates.
void CCorviskTreeView::AddShadowTerminals(HTREEITEM client, const std::vector<int64_t>& live, HTREEITEM terminal,
                                          CNameDataTableArray* tables)
{
    if (live.empty()) {
        RemoveChildren(client);
        return;
    }
    const CDataTable* config = tables ? tables->GetTable("terminalsconfig") : nullptr;
    for (size_t i = 0; i < live.size(); ++i) {
        const int64_t id = live[i];
        std::string name;
        // The configuration table is used for the names when the caller has it. Otherwise the name
        // comes from the terminal's node in the tree, and an id without such a node is skipped.
        if (config) {
            name = CAttributeRows(*config, "TerminalId").Get(id, "Name");
        } else if (HTREEITEM node = FindTerminalInFolder(id, SUB_TERMINAL)) {
            name = Data(node)->Name;
        } else {
            continue;
        }
        HTREEITEM shadow = FindTerminal(id, SUB_SHADOW_TERMINAL, client);
        if (!shadow) shadow = GetTreeCtrl().InsertShadowTerminalItem(client, name, id, false, 3, false, false);
        Data(shadow)->SetState(3);
        // The position is the index among the live ids, not among the nodes shown. With live ids
        // {5, 8} and 5 skipped, terminal 8 still has position 1.
        GetTreeCtrl().UpdateServerTerminalImage(shadow, terminal, true, int(i));
    }
}

// Adds the workstations that a terminal's Workstations override names for this client. The value
// holds entries split by semicolons, each with fields split by commas. A PhysicalMachine entry
// carries its key and name; in the other entries fields 1 to 3 identify an object that is mapped
// to an id first. Clients below a user are left alone, because the override belongs to a terminal.
void CCorviskTreeView::AddWorkstations(HTREEITEM client, CConnectionList& list, CNameDataTableArray* tables)
{
    const TREEITEMDATA* terminal = Data(client->parent());
    CServer* server = CurrentServer();
    if (!terminal || terminal->Kind != KIND_TERMINAL || !server) return;
    const int64_t clientId = Data(client)->Id;
    const CDataTable* stored = tables ? tables->GetTable("workstationoverridetable") : nullptr;
    // A stored table can hold rows of other terminals, attributes and clients, and the query does
    // not filter by client. The loop below therefore checks each of these columns again.
    const CDataTable overrides =
        stored ? *stored
               : QueryRows(*server, "SELECT * FROM ConfigurationOverride WHERE Attribute = 'Workstations' AND ObjectType = 'Terminal' "
                                    "AND ObjectId = " + SqlId(terminal->Id));
    std::string value;
    bool found = false;
    // Stops at the first matching row, so a second override for the same client has no effect.
    for (int64_t row = 0; row < overrides.GetRowCount() && !found; ++row) {
        found = overrides.GetString(row, "ObjectType") == "Terminal" && overrides.GetInt64(row, "ObjectId") == terminal->Id &&
                overrides.GetString(row, "OverrideObjectType") == "TerminalServerGroup" &&
                overrides.GetString(row, "Attribute") == "Workstations" && overrides.GetInt64(row, "OverrideObjectId") == clientId;
        if (found) value = overrides.GetString(row, "Value");
    }
    if (!found) return;
    const std::string entryText = list.GetEntryTextById(clientId);
    std::vector<int64_t> live;
    // An empty live list is a valid result, so a flag and not the list's size tells whether it was
    // read. It is read once at most, and only when a virtual workstation has to be inserted.
    bool liveRead = false;
    for (const std::string& entry : SplitEvery(value, ';')) {
        const std::vector<std::string> fields = SplitEvery(entry, ',');
        if (!fields.empty() && fields[0] == "PhysicalMachine") {
            // Both the key in field 1 and the name in field 2 are needed, so a shorter entry is
            // dropped.
            if (fields.size() < 3) continue;
            // This is a character offset in the entry's text, not an index among members. It
            // decides the state by found or not found, and is kept as the image hint.
            const size_t at = entryText.find(fields[1]);
            TREEITEMDATA key = CTreeCtrlEx::MakeKey(KIND_VCENTER, SUB_VC_PHYSICAL_WORKSTATION, 0);
            // Physical workstations have no numeric id, so the key is built with id 0 and the text
            // key tells them apart. A node that is already there is left as it is.
            key.Key = fields[1];
            if (GetTreeCtrl().FindNode(key, client, MatchVCenterObjectByKey, false)) continue;
            HTREEITEM node = GetTreeCtrl().InsertVCenterItemByKey(client, fields[2], fields[1], SUB_VC_PHYSICAL_WORKSTATION,
                                                                  at != std::string::npos ? 3 : 0, false);
            Data(node)->ImageHint = at == std::string::npos ? -1 : int(at);
            GetTreeCtrl().UpdateWorkstationImage(node, Data(node)->ImageHint > 0);
            continue;
        }
        // Field 3 is read below, so an entry needs at least four fields.
        if (fields.size() <= 3) continue;
        const CDataTable* maps = tables ? tables->GetTable("vmobjectidtable") : nullptr;
        const CDataTable mapRows = maps ? *maps
                                        : QueryRows(*server, "SELECT * FROM VMObjectIdMap WHERE ServerId = " +
                                                                 SqlId(ReadId(fields[1]).value_or(0)) + " AND ObjectType = " +
                                                                 SqlQuoteString(fields[2]) + " AND ObjectId = " + SqlQuoteString(fields[3]));
        // The map turns server, type and object id into the single id by which the tree and the
        // connection list know the object. It stays -1 when no row matches, and the entry is
        // skipped.
        int64_t object = -1;
        for (int64_t row = 0; row < mapRows.GetRowCount() && object < 0; ++row)
            if (mapRows.GetString(row, "ServerId") == fields[1] && mapRows.GetString(row, "ObjectType") == fields[2] &&
                mapRows.GetString(row, "ObjectId") == fields[3])
                object = mapRows.GetInt64(row, "id");
        if (object < 0) continue;
        const CDataTable* objects = tables ? tables->GetTable("vmobjectconfigtable") : nullptr;
        const CDataTable objectRows =
            objects ? *objects : QueryRows(*server, "SELECT * FROM VMObject WHERE Property = 'Name' AND ObjectId = " + SqlId(object));
        const auto name = CAttributeRows(objectRows, "ObjectId").Find(object, "Name");
        // An existing node is kept as it is; RefreshDisplayClientStates renews its state later.
        if (FindVCenterObject(object, SUB_VC_VIRTUAL_WORKSTATION, client)) continue;
        if (!liveRead) live = LiveMembers(list, clientId);
        liveRead = true;
        const int position = Position(live, object);
        // Without a stored name the node shows the object's own id, for example "VirtualMachine:
        // 42" when field 3 is 42.
        HTREEITEM node = GetTreeCtrl().InsertVCenterItem(client, name.value_or("VirtualMachine: " + fields[3]), object,
                                                         SUB_VC_VIRTUAL_WORKSTATION, position >= 0 ? 3 : 0, false);
        Data(node)->ImageHint = position;
        GetTreeCtrl().UpdateWorkstationImage(node, position > 0);
    }
}

// Adds the overlays that OverlayOwner assigns to a camera client. Without a terminal they get just
// their names. With one, the overlay's rows for this terminal and client supply the visible state
// and the cameras, and AddOverlayCameras builds the nodes. Each table is taken from the caller's
// set when it is there and queried from the server when not.
void CCorviskTreeView::AddCameraClientOverlays(HTREEITEM client, int64_t terminal, CNameDataTableArray* tables)
{
    CServer* server = CurrentServer();
    const TREEITEMDATA* data = Data(client);
    if (!server || !data) return;
    const int64_t groupId = data->Id;
    std::vector<int64_t> overlays;
    const CDataTable& owners = m_document.OverlayOwner;
    for (int64_t row = 0; row < owners.GetRowCount(); ++row)
        if (owners.GetInt64(row, "GroupId") == groupId) overlays.push_back(owners.GetInt64(row, "OverlayId"));
    // Leaves before any query, so the id conditions below are not built from an empty list.
    if (overlays.empty()) return;
    const CDataTable* storedNames = tables ? tables->GetTable("overlayconfig") : nullptr;
    const CDataTable names = storedNames ? *storedNames
                                         : QueryRows(*server, "SELECT * FROM Overlays WHERE Attribute = 'Name' AND " +
                                                                  IdListCondition("OverlayId", overlays));
    const CAttributeRows overlayNames(names, "OverlayId");
    if (terminal < 0) {
        // An overlay that is already below the client is skipped, so filling the client again adds
        // no duplicates.
        for (const int64_t overlay : overlays)
            if (!FindOverlay(overlay, -1, client)) GetTreeCtrl().InsertOverlayItem(client, overlayNames.Get(overlay, "Name"), overlay);
        return;
    }
    const CDataTable* storedRows = tables ? tables->GetTable("overlayconnectionstable") : nullptr;
    const CDataTable allRows = storedRows ? *storedRows : QueryOverlayConnections(terminal, groupId, -1);
    // The stored table can cover other terminals and groups, so only the matching rows are copied.
    // The structure has to be copied first to give the new table its columns.
    CDataTable rows;
    allRows.CopyStructureTo(rows);
    std::vector<int64_t> cameraIds;
    for (int64_t row = 0; row < allRows.GetRowCount(); ++row) {
        if (allRows.GetInt64(row, "TerminalId") != terminal || allRows.GetInt64(row, "GroupId") != groupId) continue;
        rows.AppendRows(allRows, row, 1);
        // Only cam_id rows name a camera. A value that is not a readable id is left out here, and
        // AddOverlayCameras skips the same row.
        if (allRows.GetString(row, "Property") == "cam_id")
            if (const auto camera = ReadId(allRows.GetString(row, "Value"))) cameraIds.push_back(*camera);
    }
    const CDataTable* storedCameras = tables ? tables->GetTable("cameraconfig") : nullptr;
    const CDataTable* storedStatus = tables ? tables->GetTable("camerastatetable") : nullptr;
    CDataTable cameras;
    CDataTable status;
    // Without camera ids both tables stay empty and nothing is queried. AddOverlayCameras then has
    // no camera rows to work on, so it needs neither table.
    if (!cameraIds.empty()) {
        cameras = storedCameras ? *storedCameras
                                : QueryRows(*server, "SELECT * FROM Cameras WHERE " + IdListCondition("CameraId", cameraIds));
        status = storedStatus ? *storedStatus
                              : QueryRows(*server, "SELECT * FROM CameraStatus WHERE TerminalId = " + SqlId(terminal) + " AND " +
                                                       IdListCondition("CameraId", cameraIds));
    }
    const CAttributeRows visible(rows, "OverlayId");
    // Goes through the owned overlays and not the connection rows, so an overlay without rows
    // still gets a node. A visible value that cannot be read as a number counts as 0.
    for (const int64_t overlay : overlays)
        AddOverlayCameras(client, overlay, overlayNames.Get(overlay, "Name"), int(ReadId(visible.Get(overlay, "visible")).value_or(0)),
                          rows, cameras, status, terminal);
}

// Finds or inserts one overlay, sets its state from visible, and adds a camera node for each
// cam_id row. The overlay's image then follows the lowest state among its cameras, so one camera
// in a low state shows on the whole overlay.
HTREEITEM CCorviskTreeView::AddOverlayCameras(HTREEITEM parent, int64_t overlay, const std::string& name, int visible,
                                              const CDataTable& overlayRows, const CDataTable& cameras, const CDataTable& cameraStatus,
                                              int64_t terminal)
{
    CCorviskTreeCtrl& tree = GetTreeCtrl();
    HTREEITEM node = FindOverlay(overlay, -1, parent);
    if (node)
        Data(node)->SetState(visible);
    else
        node = tree.InsertOverlayStateItem(parent, name, overlay, visible);
    const CAttributeRows cameraNames(cameras, "CameraId");
    // Starts above the states that the image test at the end accepts, so an overlay without
    // cameras can be told from one with a low state.
    int least = 999;
    for (int64_t row = 0; row < overlayRows.GetRowCount(); ++row) {
        if (overlayRows.GetInt64(row, "OverlayId") != overlay || overlayRows.GetString(row, "Property") != "cam_id") continue;
        const auto camera = ReadId(overlayRows.GetString(row, "Value"));
        if (!camera) continue;
        // A camera without a status row counts as 0, which also pulls the overlay's lowest state
        // down to 0. If several rows match, the last one counts.
        int state = 0;
        for (int64_t s = 0; s < cameraStatus.GetRowCount(); ++s)
            if (cameraStatus.GetInt64(s, "TerminalId") == terminal && cameraStatus.GetInt64(s, "CameraId") == *camera &&
                cameraStatus.GetString(s, "Property") == "state")
                state = int(ReadId(cameraStatus.GetString(s, "Value")).value_or(0));
        // A camera named by a second row of the same overlay gets a reference on its node instead
        // of a second node.
        if (HTREEITEM found = FindCamera(*camera, SUB_OVERLAY_CAMERA, node))
            Data(found)->AddRef();
        else
            tree.InsertCameraItem(node, cameraNames.Find(*camera, "Name").value_or("Unknown"), *camera, SUB_OVERLAY_CAMERA, state, false,
                                  true);
        least = std::min(least, state);
    }
    // Cameras in states 2 and 1 give 1. A single camera in state 3 gives 0, and so does an overlay
    // without cameras, where the value is still 999.
    tree.UpdateOverlayStateImage(node, least <= 2 ? least : 0);
    return node;
}

// Finds a terminal or terminal group by id among the direct children, or inserts a terminal.
// addReference concerns a found node only: the caller then counts one more path to it, which a
// later release has to take back. A null parent gives null.
HTREEITEM CCorviskTreeView::EnsureTerminal(HTREEITEM parent, const std::string& name, int64_t id, bool addReference)
{
    if (!parent) return nullptr;
    for (HTREEITEM child : Children(parent)) {
        TREEITEMDATA* data = Data(child);
        // Kind is tested as a bit mask, so one test accepts both terminals and terminal groups.
        if (!data || !(data->Kind & (KIND_TERMINAL | KIND_TERMINAL_GROUP)) || data->Id != id) continue;
        if (addReference) data->AddRef();
        return child;
    }
    return GetTreeCtrl().InsertTerminalItem(parent, name, id, false, 0, false, false);
}

// Puts the terminal below the servers it is configured for, connected or not. It uses only servers
// already in the tree and creates none, unlike PutTerminalUnderServer. A server that two
// configured groups share gets two references to the terminal, so releasing one group leaves the
// node in place.
void CCorviskTreeView::AddTerminalUnderConfiguredServers(HTREEITEM terminal, bool useServerGroups, const std::vector<int64_t>& ids,
                                                         CConnectionList& list)
{
    const TREEITEMDATA* data = Data(terminal);
    if (!data) return;
    // Counts one path from the terminal to a server, and copies the terminal's state to the node
    // there.
    const auto reference = [&](int64_t server, bool listed, int position) {
        HTREEITEM serverNode = FindTerminalServer(server);
        if (!serverNode) return;
        HTREEITEM node = EnsureTerminal(serverNode, data->Name, data->Id, true);
        Data(node)->SetState(data->State);
        GetTreeCtrl().UpdateServerTerminalImage(node, terminal, listed, position);
    };
    const CDataTable& groups = m_document.TerminalServerGroups;
    for (const int64_t id : ids) {
        if (!useServerGroups) {
            const int position = int(list.IsGroupMode() ? -1 : list.FindId(id));
            reference(id, position >= 0, position);
            continue;
        }
        const int64_t row = groups.FindRowInt64("id", id);
        // The member column is read as server ids, so groups of other types must not get further
        // than this.
        if (row < 0 || !IsServerType(groups.GetString(row, "GroupType"))) continue;
        for (const int64_t server : ParseIds(groups.GetString(row, "TerminalServers"))) {
            int position = -1;
            int least = -1;
            // The node below a server stands for all the terminal's clients at once, so it shows
            // the lowest position over all entries. Entry -1 asks for no particular client.
            const bool listed = FindMemberPosition(server, list, -1, position, least);
            reference(server, listed, least);
        }
    }
}

// Puts the terminal below the servers of each defined display client it is configured for. The
// client is added with its defined members first, so that the server nodes exist. The position is
// the server's place in this client's own live members, while the server folder shows the lowest
// over all clients.
void CCorviskTreeView::AddDisplayClientsWithTerminal(HTREEITEM terminal, const std::vector<int64_t>& ids, CConnectionList& list)
{
    const CDataTable& groups = m_document.TerminalServerGroups;
    for (const int64_t id : ids) {
        const int64_t row = groups.FindRowInt64("id", id);
        if (row < 0) continue;
        const uint32_t subKind = ClientSubKind(groups.GetString(row, "GroupType"));
        HTREEITEM client = AddDisplayClient(nullptr, groups.GetString(row, "Name"), id, subKind, false,
                                            subKind == SUB_TERMINAL_SERVICES ? DefinedMembers(groups, row) : std::vector<int64_t>(), &list);
        if (subKind == SUB_TERMINAL_SERVICES) {
            const std::vector<int64_t> live = LiveMembers(list, id);
            for (HTREEITEM member : Children(client)) {
                const TREEITEMDATA* data = Data(member);
                if (!data || data->Kind != KIND_TERMINAL_SERVER) continue;
                HTREEITEM node = EnsureTerminal(member, Data(terminal)->Name, Data(terminal)->Id, true);
                Data(node)->SetState(Data(terminal)->State);
                const int position = Position(live, data->Id);
                GetTreeCtrl().UpdateServerTerminalImage(node, terminal, position >= 0, position);
            }
        }
    }
}

// Adds a child for each entry of the connection list. When the list's mode differs from the
// terminal's, nothing is added, since the ids would be looked up in the wrong table.
void CCorviskTreeView::AddConnectedDisplayClients(HTREEITEM terminal, bool useServerGroups, CConnectionList& list,
                                                  CConnectionList* userList, const std::string& screens, CNameDataTableArray* tables)
{
    if (list.IsGroupMode() != useServerGroups) return;
    const CDataTable& groups = m_document.TerminalServerGroups;
    const CDataTable& servers = m_document.TerminalServers;
    for (int64_t i = 0; i < list.GetCount(); ++i) {
        const int64_t id = list.GetIdAt(i);
        if (useServerGroups) {
            const int64_t row = groups.FindRowInt64("id", id);
            if (row < 0) continue;
            const std::string type = groups.GetString(row, "GroupType");
            // For these two cases the client is added with no member servers, although its entry
            // in the list may have some.
            const bool none = type == "VNC" || (type == "METAFRAME" && !groups.GetString(row, "CitrixPubAppName").empty());
            // A client counts as the user's when the user's own list holds its id; without a user
            // list it counts as the terminal's.
            AddTerminalDisplayClient(terminal, groups.GetString(row, "Name"), id, ClientSubKind(type), userList && userList->FindId(id) >= 0,
                                     none ? std::vector<int64_t>() : EntryMembers(list, i), list, screens, tables);
            continue;
        }
        const int64_t row = servers.FindRowInt64("id", id);
        if (row < 0) continue;
        HTREEITEM member = EnsureTerminalServerMember(terminal, servers.GetString(row, "Name"), id, SUB_LISTED_SERVER, true,
                                                      servers.GetInt64(row, "Disabled") != 0);
        Data(member)->ImageHint = int(i);
        GetTreeCtrl().UpdateListedServerImage(member, -1);
    }
}

// Puts the terminal below each server it is connected to. The position is the index in the list
// without server groups, and the index within the entry with them. For entries {4, 6} and {6},
// server 6 is handled twice, at position 1 and then 0, and so counts two references.
void CCorviskTreeView::AddTerminalUnderServers(HTREEITEM terminal, bool useServerGroups, CConnectionList& list)
{
    if (list.IsGroupMode() != useServerGroups) return;
    for (int64_t i = 0; i < list.GetCount(); ++i) {
        if (!useServerGroups) {
            PutTerminalUnderServer(terminal, list.GetIdAt(i), int(i));
            continue;
        }
        if (!IsServerType(list.GetType(list.GetIdAt(i)))) continue;
        const std::vector<int64_t> members = EntryMembers(list, i);
        for (size_t p = 0; p < members.size(); ++p) PutTerminalUnderServer(terminal, members[p], int(p));
    }
}

// Creates the server's node when it is needed, since a view of connected items may not have it
// yet. A server without a row in the table is skipped.
void CCorviskTreeView::PutTerminalUnderServer(HTREEITEM terminal, int64_t server, int position)
{
    const TREEITEMDATA* data = Data(terminal);
    const CDataTable& servers = m_document.TerminalServers;
    const int64_t row = servers.FindRowInt64("id", server);
    if (!data || row < 0) return;
    HTREEITEM serverNode = EnsureTerminalServer(
        m_terminalServers, servers.GetString(row, "Name"), server,
        servers.GetString(row, "Type") == "VirtualServer" ? SUB_VIRTUAL_SERVER : SUB_TERMINAL_SERVER, 3, false,
        servers.GetInt64(row, "Disabled") != 0, true, true);
    HTREEITEM node = EnsureTerminal(serverNode, data->Name, data->Id, true);
    if (!node) return;
    Data(node)->SetState(data->State);
    GetTreeCtrl().UpdateServerTerminalImage(node, terminal, true, position);
    // Sorted last, once the terminal's node is in place below the server.
    GetTreeCtrl().SortChildren(serverNode, true);
}

// The connected counterpart of AddDisplayClientsWithTerminal: the live members, not the defined
// ones, become the servers of the client. Entry ids are read as group ids, and those without a
// group row are skipped.
void CCorviskTreeView::AddConnectedDisplayClientsWithTerminal(HTREEITEM terminal, CConnectionList& list)
{
    const CDataTable& groups = m_document.TerminalServerGroups;
    for (int64_t i = 0; i < list.GetCount(); ++i) {
        const int64_t id = list.GetIdAt(i);
        const int64_t row = groups.FindRowInt64("id", id);
        if (row < 0) continue;
        const std::vector<int64_t> live = EntryMembers(list, i);
        const uint32_t subKind = ClientSubKind(groups.GetString(row, "GroupType"));
        HTREEITEM client = AddDisplayClient(nullptr, groups.GetString(row, "Name"), id, subKind, false,
                                            subKind == SUB_TERMINAL_SERVICES ? live : std::vector<int64_t>(), &list);
        for (HTREEITEM member : Children(client)) {
            const TREEITEMDATA* data = Data(member);
            if (!data || data->Kind != KIND_TERMINAL_SERVER) continue;
            HTREEITEM node = EnsureTerminal(member, Data(terminal)->Name, Data(terminal)->Id, true);
            Data(node)->SetState(Data(terminal)->State);
            GetTreeCtrl().UpdateServerTerminalImage(node, terminal, true, Position(live, data->Id));
        }
    }
}

// A user's ids are group ids in all cases, so there is no branch for plain servers. The clients
// are marked as the user's, and with no tables passed the helpers get what they need from the
// server or the tree.
void CCorviskTreeView::AddUserDisplayClients(HTREEITEM user, const std::vector<int64_t>& ids, CConnectionList& list,
                                             const std::string& screens)
{
    const CDataTable& groups = m_document.TerminalServerGroups;
    for (const int64_t id : ids) {
        const int64_t row = groups.FindRowInt64("id", id);
        if (row < 0) continue;
        const std::string type = groups.GetString(row, "GroupType");
        std::vector<int64_t> members;
        if (type == "VNC")
            members = ParseIds(groups.GetString(row, "ShadowTerminals"));
        else if (type != "CAMERA")
            members = DefinedMembers(groups, row);
        AddTerminalDisplayClient(user, groups.GetString(row, "Name"), id, ClientSubKind(type), true, members, list, screens, nullptr);
    }
}

// Reads the entries as display clients, which holds only in group mode, so a list of plain servers
// adds nothing.
void CCorviskTreeView::AddConnectedUserDisplayClients(HTREEITEM user, CConnectionList& list, const std::string& screens)
{
    if (!list.IsGroupMode()) return;
    const CDataTable& groups = m_document.TerminalServerGroups;
    for (int64_t i = 0; i < list.GetCount(); ++i) {
        const int64_t id = list.GetIdAt(i);
        const int64_t row = groups.FindRowInt64("id", id);
        if (row < 0) continue;
        const std::string type = groups.GetString(row, "GroupType");
        const bool none = type == "VNC" || (type == "METAFRAME" && !groups.GetString(row, "CitrixPubAppName").empty());
        AddTerminalDisplayClient(user, groups.GetString(row, "Name"), id, ClientSubKind(type), true,
                                 none ? std::vector<int64_t>() : EntryMembers(list, i), list, screens, nullptr);
    }
}

// Changes the terminal's own node and then its copies below the servers and the defined display
// clients, so that they all show the same state. The connections themselves are not touched.
void CCorviskTreeView::SetTerminalState(HTREEITEM terminal, int state)
{
    TREEITEMDATA* data = Data(terminal);
    if (!data) return;
    data->SetState(state);
    GetTreeCtrl().UpdateTerminalImage(terminal);
    for (HTREEITEM folder : {m_terminalServers, m_terminalServices}) {
        // Either folder may be absent from the tree.
        if (!folder) continue;
        for (HTREEITEM node : FindAll(folder, KIND_TERMINAL, SUB_TERMINAL, data->Id, MatchKindBitsAndId)) {
            Data(node)->SetState(state);
            GetTreeCtrl().UpdateServerTerminalImage(node, terminal, false, -2);
        }
    }
}

// Renews the direct display clients of a terminal or user after its screens or login changed.
// Camera clients follow the login when byLogin is set, with 3 for logged in and 0 for not, and the
// owner's state otherwise. The other kinds keep their state.
void CCorviskTreeView::UpdateDisplayClientScreens(HTREEITEM node, const std::string& screens, bool byLogin)
{
    const TREEITEMDATA* owner = Data(node);
    if (!owner) return;
    const bool userLoggedIn = owner->SecondId != -1;
    for (HTREEITEM child : Children(node)) {
        TREEITEMDATA* data = Data(child);
        if (!data || data->Kind != KIND_TERMINAL_DISPLAY_CLIENT) continue;
        if (data->SubKind == SUB_CAMERA_CLIENT) data->SetState(byLogin ? (userLoggedIn ? 3 : 0) : owner->State);
        GetTreeCtrl().UpdateTerminalDisplayClientImage(child, OnScreen(screens, data->Name) ? 0 : 1, userLoggedIn);
    }
}

// Looks a server up in the whole list: position is its place in the entry with the given id, least
// the lowest over all entries. With entry 10 holding {4, 6} and entry 20 holding {6}, server 6 and
// entry 10 give position 1 and least 0. Returns whether any entry has the server, even if the
// asked one does not.
bool CCorviskTreeView::FindMemberPosition(int64_t server, CConnectionList& list, int64_t entry, int& position, int& least)
{
    position = -1;
    least = -1;
    if (list.IsGroupMode()) {
        for (int64_t i = 0; i < list.GetCount(); ++i) {
            const int p = Position(EntryMembers(list, i), server);
            if (p < 0) continue;
            // -1 means no place found yet, so the first hit is taken directly; a plain minimum
            // would stay at -1.
            least = least < 0 ? p : std::min(least, p);
            if (list.GetIdAt(i) == entry) position = p;
        }
    } else if (entry <= 0) {
        position = least = int(list.FindId(server));
    }
    return least >= 0;
}

// Brings the terminal's node below one server up to date. Null nodes are accepted, so callers can
// pass the result of a search directly.
void CCorviskTreeView::UpdateTerminalUnderServer(HTREEITEM server, HTREEITEM terminal, bool connected, int position)
{
    const TREEITEMDATA* data = Data(terminal);
    HTREEITEM node = server && data ? FindTerminal(data->Id, SUB_TERMINAL, server) : nullptr;
    if (!node) return;
    Data(node)->SetState(data->State);
    // Only a view of connected items drops the node when the connection has ended. With configured
    // items shown as well, it stays and just changes its image.
    if (!ShowOnlyConnected || connected)
        GetTreeCtrl().UpdateServerTerminalImage(node, terminal, connected, position);
    else
        ReleaseNode(node);
}

// Applies a new position to one listed server and to the terminal's copies elsewhere. A server at
// -1 is deleted from the terminal, any other is marked connected. The copy in the server folder
// shows the lowest position over all clients, the one below the defined client the position in
// that client.
void CCorviskTreeView::UpdateTerminalServerMember(HTREEITEM member, HTREEITEM terminal, int64_t entry, int position, int least)
{
    TREEITEMDATA* data = Data(member);
    if (!data) return;
    // Copied because the node may be deleted next, and its data must not be read after that.
    const int64_t server = data->Id;
    if (position == -1) {
        GetTreeCtrl().DeleteNode(member, true, false);
    } else {
        data->SetState(3);
        data->ImageHint = position;
        GetTreeCtrl().UpdateListedServerImage(member, -1);
    }
    UpdateTerminalUnderServer(FindTerminalServer(server), terminal, position >= 0, least);
    // Only a server below a display client has an entry id; for one directly below the terminal
    // there is no defined client to update.
    if (entry > 0)
        if (HTREEITEM defined = FindDisplayClient(entry, KIND_DISPLAY_CLIENT))
            UpdateTerminalUnderServer(FindTerminalServer(server, defined), terminal, position >= 0, position);
}

// Walks the listed servers below a node and, by recursion, those below its display clients,
// passing each client's id down as the entry. With fromUser only the user's clients are visited,
// so those the terminal has itself keep their state.
void CCorviskTreeView::RefreshConnectionStates(HTREEITEM node, CConnectionList& list, bool fromUser, HTREEITEM terminal, int64_t entry)
{
    // The update can delete the child, so the loop relies on Children giving a list that does not
    // change with the tree.
    for (HTREEITEM child : Children(node)) {
        TREEITEMDATA* data = Data(child);
        if (!data) continue;
        if (IsMember(*data)) {
            int position = -1;
            int least = -1;
            FindMemberPosition(data->Id, list, entry, position, least);
            UpdateTerminalServerMember(child, terminal, entry, position, least);
        } else if (data->Kind == KIND_TERMINAL_DISPLAY_CLIENT && (!fromUser || data->FromUser)) {
            data->SetState(LiveMembers(list, data->Id).empty() ? 0 : 1);
            RefreshConnectionStates(child, list, fromUser, terminal, data->Id);
        }
    }
}

// Renews states and images below a terminal or user without removing the listed servers that are
// no longer connected. The owner stays the same through the recursion, while the client is taken
// from each child's parent. With terminalForm the owner is a terminal, and its copies below the
// servers are updated as well.
void CCorviskTreeView::RefreshDisplayClientStates(HTREEITEM node, CConnectionList& list, const std::string& screens, HTREEITEM owner,
                                                  bool terminalForm)
{
    const TREEITEMDATA* ownerData = Data(owner);
    if (!ownerData) return;
    const bool userLoggedIn = ownerData->SecondId != -1;
    for (HTREEITEM child : Children(node)) {
        TREEITEMDATA* data = Data(child);
        if (!data) continue;
        const TREEITEMDATA* client = Data(child->parent());
        const bool belowClient = client && client->Kind == KIND_TERMINAL_DISPLAY_CLIENT;
        if (IsMember(*data)) {
            // Below a client the place is looked up in that client's own members. Directly below
            // the owner it is the place in the list, which makes sense only when the list is not
            // in group mode.
            const int position = belowClient ? Position(LiveMembers(list, client->Id), data->Id)
                                             : int(list.IsGroupMode() ? -1 : list.FindId(data->Id));
            data->SetState(position >= 0 ? 3 : 0);
            data->ImageHint = position;
            GetTreeCtrl().UpdateListedServerImage(child, -1);
            // For a user the owner's id is not a terminal's, so there are no copies to look for
            // below the servers.
            if (terminalForm) {
                UpdateTerminalUnderServer(FindTerminalServer(data->Id), owner, position >= 0, position);
                if (belowClient)
                    if (HTREEITEM defined = FindDisplayClient(client->Id, KIND_DISPLAY_CLIENT))
                        UpdateTerminalUnderServer(FindTerminalServer(data->Id, defined), owner, position >= 0, position);
            }
        } else if (data->Kind == KIND_VCENTER && data->SubKind == SUB_VC_VIRTUAL_WORKSTATION && belowClient) {
            data->SetState(Position(LiveMembers(list, client->Id), data->Id) >= 0 ? 3 : 0);
            GetTreeCtrl().UpdateWorkstationImage(child, data->ImageHint > 0);
        } else if (data->Kind == KIND_VCENTER && data->SubKind == SUB_VC_PHYSICAL_WORKSTATION && belowClient) {
            // OnScreen serves here as a general search for a whole entry between semicolons; the
            // text is the client's entry and not a list of screens.
            data->SetState(OnScreen(list.GetEntryTextById(client->Id), data->Key) ? 3 : 0);
            GetTreeCtrl().UpdateWorkstationImage(child, data->ImageHint > 0);
        } else if (data->Kind == KIND_TERMINAL_DISPLAY_CLIENT) {
            if (data->SubKind == SUB_TERMINAL_SERVICES || data->SubKind == SUB_SHADOW)
                data->SetState(LiveMembers(list, data->Id).empty() ? 0 : 1);
            if (terminalForm && data->SubKind == SUB_CAMERA_CLIENT) data->SetState(ownerData->State);
            GetTreeCtrl().UpdateTerminalDisplayClientImage(child, OnScreen(screens, data->Name) ? 0 : 1, userLoggedIn);
            if (data->SubKind == SUB_SHADOW) {
                // For a user the terminal is the one named by SecondId, and it may not be in the
                // tree.
                HTREEITEM terminal = ownerData->Kind == KIND_TERMINAL ? owner : FindTerminalInFolder(ownerData->SecondId, SUB_TERMINAL);
                // Replaces the recursion for shadow clients, because this call sets the state and
                // image of their terminals itself. Without tables the names come from the tree.
                AddShadowTerminals(child, LiveMembers(list, data->Id), terminal, nullptr);
            } else {
                RefreshDisplayClientStates(child, list, screens, owner, terminalForm);
            }
        }
    }
}

// Removes what has ended first and then adds what the list holds now. When the list's mode differs
// from the terminal's, only the first step is done, because the entries cannot be read as this
// terminal's items.
void CCorviskTreeView::RefreshTerminalConnections(HTREEITEM terminal, bool useServerGroups, CConnectionList& list,
                                                  CConnectionList& userList, const std::string& screens)
{
    RefreshConnectionStates(terminal, list, false, terminal, -1);
    if (list.IsGroupMode() != useServerGroups) return;
    AddConnectedDisplayClients(terminal, useServerGroups, list, &userList, screens);
    AddTerminalUnderServers(terminal, useServerGroups, list);
    if (useServerGroups) AddConnectedDisplayClientsWithTerminal(terminal, list);
}

// Touches the user's own clients only. The terminal is the one the user is at and may be null; the
// copies below the servers are then skipped.
void CCorviskTreeView::RefreshUserConnections(HTREEITEM user, CConnectionList& list, const std::string& screens)
{
    HTREEITEM terminal = Data(user) ? FindTerminalInFolder(Data(user)->SecondId, SUB_TERMINAL) : nullptr;
    RefreshConnectionStates(user, list, true, terminal, -1);
    AddConnectedUserDisplayClients(user, list, screens);
}

// Takes away all children of a terminal together with its copies below the servers. Each display
// client releases its own copies; directly listed servers are only noted in the loop and handled
// by one search of the server folder at the end.
void CCorviskTreeView::ClearTerminalConnections(HTREEITEM terminal)
{
    bool servers = false;
    for (HTREEITEM child : Children(terminal)) {
        if (Data(child) && Data(child)->Kind == KIND_TERMINAL_DISPLAY_CLIENT) {
            RemoveTerminalDisplayClient(terminal, child);
        } else {
            servers = true;
            GetTreeCtrl().DeleteNodeAndChildren(child, true, true);
        }
    }
    if (servers) RemoveTerminalFromServers(terminal);
}

// Removes the display clients of one origin, the user's or the terminal's, and the directly listed
// servers. With server groups other server nodes stay, and each listed one releases a single
// reference, so copies that come from remaining clients are kept. Without groups one search
// releases the terminal below the whole server folder.
void CCorviskTreeView::ClearTerminalConnectionsOf(HTREEITEM terminal, bool fromUser)
{
    const TREEITEMDATA* owner = Data(terminal);
    if (!owner) return;
    const bool useServerGroups = owner->UseServerGroups;
    for (HTREEITEM child : Children(terminal)) {
        const TREEITEMDATA* data = Data(child);
        if (!data) continue;
        if (data->Kind == KIND_TERMINAL_DISPLAY_CLIENT) {
            if (bool(data->FromUser) == fromUser) RemoveTerminalDisplayClient(terminal, child);
            continue;
        }
        if (useServerGroups && data->Kind == KIND_TERMINAL_SERVER && !IsMember(*data)) continue;
        // Has to come before the deletion, since the server's id is read from the child's own
        // data.
        if (useServerGroups && IsMember(*data)) ReleaseTerminalUnderServer(terminal, m_terminalServers, data->Id);
        GetTreeCtrl().DeleteNodeAndChildren(child, true, true);
    }
    if (!useServerGroups) RemoveTerminalFromServers(terminal);
}

// Leaves directly listed servers in place, unlike ClearTerminalConnectionsOf.
void CCorviskTreeView::RemoveTerminalDisplayClients(HTREEITEM terminal, bool fromUser)
{
    for (HTREEITEM child : Children(terminal)) {
        const TREEITEMDATA* data = Data(child);
        if (data && data->Kind == KIND_TERMINAL_DISPLAY_CLIENT && bool(data->FromUser) == fromUser) RemoveTerminalDisplayClient(terminal, child);
    }
}

// Undoes what adding the client did: for each member server it releases one reference to the
// terminal in the server folder and one below the defined client, if that is in the tree.
void CCorviskTreeView::RemoveTerminalDisplayClient(HTREEITEM terminal, HTREEITEM client)
{
    const TREEITEMDATA* data = Data(client);
    if (!data) return;
    HTREEITEM defined = FindDisplayClient(data->Id, KIND_DISPLAY_CLIENT);
    for (HTREEITEM member : Children(client)) {
        const TREEITEMDATA* memberData = Data(member);
        if (memberData && memberData->Kind == KIND_TERMINAL_SERVER) {
            ReleaseTerminalUnderServer(terminal, m_terminalServers, memberData->Id);
            if (defined) ReleaseTerminalUnderServer(terminal, defined, memberData->Id);
        }
    }
    // The members are needed above to find the terminal's copies, so they can go only after that
    // loop.
    RemoveChildren(client);
    GetTreeCtrl().DeleteNode(client, false, true);
}

// Releases one reference on each node of this terminal below the parent. A null parent means the
// server folder, and nothing happens when that is absent too.
void CCorviskTreeView::RemoveTerminalFromServers(HTREEITEM terminal, HTREEITEM parent)
{
    const TREEITEMDATA* data = Data(terminal);
    if (!parent) parent = m_terminalServers;
    if (!data || !parent) return;
    for (HTREEITEM node : FindAll(parent, KIND_TERMINAL, SUB_TERMINAL, data->Id, MatchKindAndId)) GetTreeCtrl().DeleteNode(node, false, true);
}

// The client must not be null, because RemoveTerminalFromServers would then work on the whole
// server folder instead.
void CCorviskTreeView::RemoveTerminalFromDisplayClient(HTREEITEM terminal, HTREEITEM client)
{
    RemoveTerminalFromServers(terminal, client);
}

// Takes back one reference that EnsureTerminal added below one server. The parent limits the
// search to the server folder or to one defined client. A missing server or terminal is ignored.
void CCorviskTreeView::ReleaseTerminalUnderServer(HTREEITEM terminal, HTREEITEM parent, int64_t server)
{
    const TREEITEMDATA* data = Data(terminal);
    HTREEITEM serverNode = data ? FindTerminalServer(server, parent) : nullptr;
    HTREEITEM node = serverNode ? FindTerminal(data->Id, SUB_TERMINAL, serverNode) : nullptr;
    if (node) GetTreeCtrl().DeleteNode(node, false, true);
}

void CCorviskTreeView::ReleaseTerminalServer(int64_t server) { ReleaseNode(FindTerminalServer(server)); }

void CCorviskTreeView::RemoveDisplayClient(int64_t id)
{
    if (HTREEITEM node = FindDisplayClient(id, KIND_DISPLAY_CLIENT)) GetTreeCtrl().DeleteNodeAndChildren(node, true, true);
}

// The connections go first, because finding the terminal's copies below the servers needs its
// children and its id, which may be gone once the node is released.
void CCorviskTreeView::RemoveTerminalNode(HTREEITEM terminal)
{
    if (!terminal) return;
    ClearTerminalConnections(terminal);
    ReleaseNode(terminal);
}

// Accepts null, so the result of a search can be released without a test.
void CCorviskTreeView::ReleaseNode(HTREEITEM node)
{
    if (node) GetTreeCtrl().DeleteNodeAndChildren(node, false, true);
}

// Empties a node but keeps the node itself, as a shadow client without live terminals needs.
void CCorviskTreeView::RemoveChildren(HTREEITEM node)
{
    if (node) GetTreeCtrl().DeleteChildren(node, true, true);
}
