// The change handlers of terminals, groups and users: each finds the nodes that show the changed
// object and changes them in place. A value that should be an id and is not changes nothing.
#include "ConnectionList.h"
#include "ConsoleDocument.h"
#include "LeftView.h"
#include "Server.h"
#include "ServerInterface.h"
#include "TreeIds.h"

namespace {

// Gives the id itself first and then all that lies below it in the cache, so that one read can
// cover a whole group. The braces make a vector that holds the id; round brackets would make one
// with that many zeros.
std::vector<int64_t> WithDescendants(const CTree& tree, int64_t id)
{
    CInt64Array below;
    tree.GetDescendants(id, below);
    std::vector<int64_t> ids{id};
    for (int64_t i = 0; i < below.GetSize(); ++i) ids.push_back(below[i]);
    return ids;
}

}  // namespace

// Accepts null, so callers can hand over the result of a search as it is. The text comes from
// GetDisplayText and not from the name alone, because the node may carry an alias. The siblings
// are sorted last, once the new name is in place.
void CLeftView::Rename(HTREEITEM node, const std::string& name)
{
    if (!node) return;
    Data(node)->Name = name;
    GetTreeCtrl().SetNodeText(node, Data(node)->GetDisplayText());
    SyncDocument(node);
    GetTreeCtrl().SortChildren(node->parent(), false);
}

// The alias is the name of the partner in a login, the user at a terminal or the terminal of a
// user, and secondId is the partner's id, by which FindBySecondId can find the node later. The
// alias is stored before the display text is built.
void CLeftView::SetAliasText(HTREEITEM node, const std::string& alias, int64_t secondId)
{
    if (!node) return;
    Data(node)->SetAlias(alias, secondId);
    GetTreeCtrl().SetNodeText(node, Data(node)->GetDisplayText());
}

// Gives each node with this id a new kind. keyKind is a mask of the kinds to look for, and the
// callers include KIND_NONE, so a placeholder gets its kind here just as a terminal turns into a
// group. The kind is stored first, ahead of the rights, the text and the image that go with it.
void CLeftView::ChangeNodeKind(HTREEITEM folder, uint32_t keyKind, int64_t id, uint32_t kind)
{
    if (!folder) return;
    for (HTREEITEM node : FindAll(folder, keyKind, -1, id, MatchKindBitsAndId)) {
        TREEITEMDATA* data = Data(node);
        data->Kind = kind;
        data->ApplyKindRights();
        // A placeholder whose Name row has not come yet has no name and keeps the text it was
        // inserted with.
        if (!data->Name.empty()) GetTreeCtrl().SetNodeText(node, data->GetDisplayText());
        switch (kind) {
        case KIND_TERMINAL_GROUP: GetTreeCtrl().UpdateGroupImage(node); break;
        case KIND_TERMINAL: GetTreeCtrl().UpdateTerminalImage(node); break;
        case KIND_USER_GROUP: GetTreeCtrl().UpdateUserGroupImage(node); break;
        default: GetTreeCtrl().UpdateUserImage(node); break;
        }
        SyncDocument(node);
        GetTreeCtrl().SortChildren(node->parent(), false);
    }
}

void CLeftView::OnTreeChanged(const TableChangeMessage& change, bool current) { OnHierarchyChanged(change, current, false); }

void CLeftView::OnUserTreeChanged(const TableChangeMessage& change, bool current) { OnHierarchyChanged(change, current, true); }

// Serves terminals and users alike; the users flag picks the cache and the search functions. The
// row key is the node and the first column its parent, 0 for the top folder. The cache of the
// server named in the change is updated first, and the tree follows if current is set.
void CLeftView::OnHierarchyChanged(const TableChangeMessage& change, bool current, bool users)
{
    CServer* server = GetServers().FindServer(change.server);
    if (!server) return;
    CTree& cache = users ? server->UserTree : server->TerminalTree;
    const auto find = [&](int64_t id) { return users ? FindUserInFolder(id) : FindTerminalInFolder(id); };
    const int64_t id = change.rowKey;
    if (change.operation == "delete") {
        cache.RemoveNode(id);
        HTREEITEM node = current ? find(id) : nullptr;
        if (node && users) {
            // A user's nodes hold no references elsewhere; releasing terminals by the user's id
            // would take those of a terminal that happens to have the same number.
            RemoveChildren(node);
            ReleaseNode(node);
        } else if (node) {
            RemoveTerminalNode(node);
        }
        return;
    }
    const auto parent = ReadId(ChangeValue(change, 0));
    if (!parent || (change.operation != "insert" && change.operation != "update")) return;
    if (change.operation == "insert") {
        cache.AddNode(id, *parent);
    } else if (!cache.MoveNode(id, *parent)) {
        // A move below the node's own subtree, or of a node the cache lacks.
        return;
    }
    if (!current) return;
    HTREEITEM parentNode = *parent == 0 ? (users ? m_users : m_terminals) : users ? FindUserInFolder(*parent) : FindTerminalGroup(*parent);
    if (parentNode && change.operation == "insert") {
        // A row delivered twice shows its object once.
        const uint32_t kinds = users ? KIND_USER_GROUP | KIND_USER | KIND_NONE : KIND_TERMINAL_GROUP | KIND_TERMINAL | KIND_NONE;
        // KIND_NONE is part of the mask because a new node is a placeholder until its Type row
        // reaches ChangeNodeKind; without it, a second delivery in between would add another one.
        if (!GetTreeCtrl().FindNode(CTreeCtrlEx::MakeKey(kinds, 0, id), parentNode, MatchKindBitsAndId, false))
            GetTreeCtrl().InsertPlaceholderItem(parentNode, id);
    } else if (parentNode) {
        HTREEITEM node = find(id);
        // Settings can be inherited, so a move calls for a refresh. Moving node 12 below group 5
        // refreshes 5 with all its descendants, 12 among them, as the cache has already taken the
        // move; moving 12 to the top refreshes 12 and what lies below it.
        const int64_t refreshed = *parent != 0 ? *parent : id;
        if (node && GetTreeCtrl().MoveSubtree(node, parentNode)) {
            if (users)
                RefreshUserServerGroups(refreshed);
            else
                RefreshTerminalServerSettings(refreshed);
        }
    }
    GetTreeCtrl().SortChildren(parentNode, !parentNode);
}

// Deletes are passed over here, since a terminal's node goes with its hierarchy row in
// OnHierarchyChanged.
void CLeftView::OnTerminalsChanged(const TableChangeMessage& change)
{
    if (change.operation != "insert" && change.operation != "update") return;
    if (const auto id = ReadId(ChangeValue(change, 0))) OnTerminalAttributeChanged(*id, ChangeValue(change, 1), ChangeValue(change, 2), change.operation);
}

void CLeftView::OnTerminalAttributeChanged(int64_t id, const std::string& attribute, const std::string& value,
                                           const std::string& operation)
{
    CCorviskTreeCtrl& tree = GetTreeCtrl();
    if (attribute == "Name") {
        // A placeholder takes its name too, whichever of "Name" and "Type" comes first.
        HTREEITEM node = m_terminals ? tree.FindNode(CTreeCtrlEx::MakeKey(KIND_TERMINAL_GROUP | KIND_TERMINAL | KIND_NONE, SUB_TERMINAL, id),
                                                     m_terminals, MatchKindBitsAndId, true)
                                     : nullptr;
        Rename(node, value);
        // The copies elsewhere in the tree show the plain name without an alias, so they do not go
        // through Rename. The node in the terminal folder was done above and is skipped.
        for (HTREEITEM copy : FindAll(nullptr, KIND_TERMINAL, SUB_TERMINAL, id, MatchKindBitsAndId)) {
            if (copy == node) continue;
            Data(copy)->Name = value;
            tree.SetNodeText(copy, value);
            tree.SortChildren(copy->parent(), false);
        }
        // The user logged in at this terminal shows the terminal's name as alias, so that has to
        // change too. OnUserAttributeChanged does the same the other way round.
        SetAliasText(FindBySecondId(id, KIND_USER, m_users), value, id);
    } else if (attribute == "Type") {
        if (value == "Terminal" || value == "Group")
            ChangeNodeKind(m_terminals, KIND_TERMINAL_GROUP | KIND_TERMINAL | KIND_NONE, id,
                           value == "Terminal" ? KIND_TERMINAL : KIND_TERMINAL_GROUP);
    } else if (attribute == "TerminalServer" || attribute == "TerminalServerGroup") {
        RefreshTerminalServerSettings(id);
    } else if (attribute == "UseServerGroups") {
        OnUseServerGroupsChanged(id, operation);
    } else if (attribute == "Disabled") {
        HTREEITEM node = FindTerminal(id, SUB_TERMINAL, m_terminals);
        if (!node) return;
        const bool disabled = value == "YES";
        if (Data(node)->Kind == KIND_TERMINAL) {
            Data(node)->Disabled = disabled;
            tree.UpdateTerminalImage(node);
            SyncDocument(node);
        }
        for (HTREEITEM folder : {m_terminalServers, m_terminalServices}) {
            if (!folder) continue;
            for (HTREEITEM copy : FindAll(folder, KIND_TERMINAL_GROUP | KIND_TERMINAL, -1, id, MatchKindBitsAndId)) {
                Data(copy)->Disabled = disabled;
                tree.UpdateServerTerminalImage(copy, node, false, -2);
            }
        }
    }
}

void CLeftView::OnUsersChanged(const TableChangeMessage& change)
{
    if (change.operation != "insert" && change.operation != "update") return;
    if (const auto id = ReadId(ChangeValue(change, 0))) OnUserAttributeChanged(*id, ChangeValue(change, 1), ChangeValue(change, 2));
}

void CLeftView::OnUserAttributeChanged(int64_t id, const std::string& attribute, const std::string& value)
{
    CCorviskTreeCtrl& tree = GetTreeCtrl();
    if (attribute == "Name") {
        HTREEITEM node = m_users ? tree.FindNode(CTreeCtrlEx::MakeKey(KIND_USER_GROUP | KIND_USER | KIND_NONE, -1, id), m_users,
                                                 MatchKindBitsAndId, true)
                                 : nullptr;
        Rename(node, value);
        SetAliasText(FindBySecondId(id, KIND_TERMINAL, m_terminals), value, id);
    } else if (attribute == "Type") {
        if (value == "User" || value == "Group")
            ChangeNodeKind(m_users, KIND_USER_GROUP | KIND_USER | KIND_NONE, id, value == "User" ? KIND_USER : KIND_USER_GROUP);
    } else if (attribute == "TerminalServerGroup") {
        RefreshUserServerGroups(id);
    } else if (attribute == "Disabled") {
        HTREEITEM node = FindUserInFolder(id);
        if (!node || Data(node)->Kind != KIND_USER) return;
        Data(node)->Disabled = value == "YES";
        tree.UpdateUserImage(node);
        SyncDocument(node);
    } else if (attribute == "CardNumber") {
        // A card that now belongs to a user is no longer unknown, so its waiting entry goes, and
        // the open wizard is told the number so that it can close. The card number alone decides;
        // the user's id plays no part.
        const auto found = std::find_if(m_pendingUsers.begin(), m_pendingUsers.end(),
                                        [&](const UnknownUser& entry) { return entry.card == value; });
        if (found != m_pendingUsers.end()) m_pendingUsers.erase(found);
        if (CreateWizardOpen && UserWizard) UserWizard->CloseIfCardNumber(value);
    }
}

// The value in force may come from a group above, so it is read back with RunProps and not taken
// from the changed row. A terminal is then refreshed as a whole. For a group, an insert leads to
// RefreshUseServerGroups, while an update passes the value down if the answer shows inheritance
// and otherwise ends without a sync.
void CLeftView::OnUseServerGroupsChanged(int64_t id, const std::string& operation)
{
    HTREEITEM node = FindTerminal(id, SUB_TERMINAL, m_terminals);
    CServer* server = CurrentServer();
    if (!node || !server) return;
    const CDataTable answer = RunProps(*server, "TerminalProps", {id}, {"UseServerGroups"}, 1);
    const bool value = answer.GetRowCount() > 0 && IsYes(answer.GetString(0, "GroupValue"));
    const bool inherited = answer.GetRowCount() > 0 && (answer.GetInt64(0, "ValueFromGroup") != 0 || answer.GetInt64(0, "UseGroupValue") != 0);
    // The calls ran no events, but a failed one may have closed the connection: find the node again.
    node = FindTerminal(id, SUB_TERMINAL, m_terminals);
    if (!node) return;
    Data(node)->UseServerGroups = value;
    if (Data(node)->Kind == KIND_TERMINAL) {
        RefreshTerminalServerSettings(id);
    } else if (operation != "update") {
        RefreshUseServerGroups(*server, node);
    } else if (inherited) {
        SetUseServerGroupsBelow(node, value);
    } else {
        return;
    }
    SyncDocument(FindTerminal(id, SUB_TERMINAL, m_terminals));
}

// Reads the settings in force and rebuilds what hangs below the node. A terminal has its own
// branch rebuilt; a group is read together with all its descendants, so that one answer covers the
// terminals below it.
void CLeftView::RefreshTerminalServerSettings(int64_t id)
{
    HTREEITEM node = FindTerminal(id, SUB_TERMINAL, m_terminals);
    CServer* server = CurrentServer();
    if (!node || !server) return;
    const std::vector<int64_t> ids = WithDescendants(server->TerminalTree, id);
    const CDataTable answer = RunProps(*server, "TerminalProps", ids, {"UseServerGroups", "TerminalServerGroup", "TerminalServer"}, 3);
    TREEITEMDATA* data = Data(node);
    if (data->Kind == KIND_TERMINAL) {
        const CAttributeRows values(answer, "TerminalId");
        // An absent value counts as yes. The flag then decides which attribute names the
        // configured ids: TerminalServer after NO, TerminalServerGroup in all other cases.
        const bool useServerGroups = values.Get(id, "UseServerGroups", "GroupValue") != "NO";
        data->UseServerGroups = useServerGroups;
        const std::string configured = values.Get(id, useServerGroups ? "TerminalServerGroup" : "TerminalServer", "GroupValue");
        const CAttributeRows properties(QueryTerminalConnection(id), "TerminalId");
        RebuildTerminalBranch(node, configured, properties.Get(id, "TERMINALSERVERS"), properties.Get(id, "GROUPONTOP"), false);
    } else if (data->Kind == KIND_TERMINAL_GROUP) {
        const CDataTable properties = QueryTerminalConnections(ids);
        RefreshGroupTerminals(node, answer, &properties);
    }
}

// Does for users what RefreshTerminalServerSettings does for terminals, but with server groups
// alone. SecondId tells the terminal where a user is logged in, and the screens are those of that
// terminal, so a user who is not logged in gets an empty screen list.
void CLeftView::RefreshUserServerGroups(int64_t id)
{
    HTREEITEM node = FindUserInFolder(id);
    CServer* server = CurrentServer();
    if (!node || !server) return;
    const std::vector<int64_t> ids = WithDescendants(server->UserTree, id);
    const CDataTable answer = RunProps(*server, "UserProps", ids, {"", "TerminalServerGroup", ""}, 3);
    TREEITEMDATA* data = Data(node);
    if (data->Kind == KIND_USER) {
        const std::string configured = CAttributeRows(answer, "UserId").Get(id, "TerminalServerGroup", "GroupValue");
        const std::string connection = CAttributeRows(QueryUserConnection(id, -1), "UserId").Get(id, "TERMINALSERVERS");
        const std::string screens = data->SecondId > 0 ? GetScreenList(data->SecondId) : std::string();
        RebuildUserBranch(node, configured, connection, screens);
    } else if (data->Kind == KIND_USER_GROUP) {
        const CDataTable connections = QueryUserConnections(ids, {});
        // Collects the terminals of the logged-in users below the group, so that one read fetches
        // all their screens. When nobody is logged in, the list is empty and the read is left out.
        std::vector<int64_t> terminals;
        for (int64_t user : ids)
            if (HTREEITEM userNode = FindUser(user, node))
                if (Data(userNode)->SecondId > 0) terminals.push_back(Data(userNode)->SecondId);
        const CDataTable screens = terminals.empty() ? CDataTable() : QueryScreenInfo(terminals);
        RefreshGroupUsers(node, answer, &connections, &screens);
    }
}

// Here the terminal id is in the second column. State 3 means connected: an insert or an update to
// UP gives it, and an update to another value or a delete gives 0. The 3 matters beyond the image,
// because OnBootStatusChanged leaves a terminal in that state alone.
void CLeftView::OnMonitorConnectionsChanged(const TableChangeMessage& change)
{
    const auto id = ReadId(ChangeValue(change, 1));
    if (!id) return;
    int state = 0;
    if (change.operation == "insert")
        state = 3;
    else if (change.operation == "update")
        state = ChangeValue(change, 2) == "UP" ? 3 : 0;
    else if (change.operation != "delete")
        return;
    HTREEITEM node = FindTerminal(*id, SUB_TERMINAL, m_terminals);
    if (!node) return;
    SetTerminalState(node, state);
    SyncDocument(node);
}

void CLeftView::OnBootStatusChanged(const TableChangeMessage& change)
{
    const auto id = ReadId(ChangeValue(change, 0));
    HTREEITEM node = id ? FindTerminal(*id, SUB_TERMINAL, m_terminals) : nullptr;
    // A connected terminal is past booting, so late boot rows must not lower its state: with 3
    // set, a row saying Booting changes nothing, and neither does the delete of the boot row.
    if (!node || Data(node)->State == 3) return;
    const std::string status = ChangeValue(change, 1);
    int state = 0;
    if (change.operation == "insert" || change.operation == "update")
        state = status == "Downloading" ? 1 : status == "Booting" ? 2 : 0;
    else if (change.operation != "delete")
        return;
    SetTerminalState(node, state);
    SyncDocument(node);
}

// A login links the nodes of the user and the terminal, and a logout parts them. The user must be
// in the tree; the terminal may be missing, and then the steps that concern it are passed over.
void CLeftView::OnUserLoginChanged(const TableChangeMessage& change)
{
    const auto terminalId = ReadId(ChangeValue(change, 0));
    const auto userId = ReadId(ChangeValue(change, 1));
    if (!terminalId || !userId) return;
    HTREEITEM user = FindUserInFolder(*userId);
    if (!user) return;
    HTREEITEM terminal = FindTerminal(*terminalId, SUB_TERMINAL, m_terminals);
    CCorviskTreeCtrl& tree = GetTreeCtrl();
    TREEITEMDATA* userData = Data(user);
    CConnectionList list(CurrentServer());
    if (change.operation == "insert") {
        userData->SetState(3);
        tree.UpdateUserImage(user);
        if (terminal) {
            TREEITEMDATA* terminalData = Data(terminal);
            // Each node stores the other's name and id. Renames, overlay changes and refreshes
            // find the partner through SecondId, so both sides have to be set together.
            userData->SetAlias(terminalData->Name, terminalData->Id);
            tree.SetNodeText(user, userData->GetDisplayText());
            terminalData->SetAlias(userData->Name, userData->Id);
            tree.SetNodeText(terminal, terminalData->GetDisplayText());
            tree.UpdateTerminalImage(terminal);
        } else {
            tree.SetNodeText(user, userData->Name);
        }
        PrepareConnectionList(list, CAttributeRows(QueryUserConnection(*userId, -1), "UserId").Get(*userId, "TERMINALSERVERS"));
        const std::string screens = CAttributeRows(QueryTerminalConnection(*terminalId), "TerminalId").Get(*terminalId, "GROUPONTOP");
        // The reads ran no events; the nodes found before them stand.
        if (terminal && ShowOnlyConnected) {
            // With ShowOnlyConnected the display clients come from the connection list, so no
            // configured ids are read. The other branch reads the user's configured ids and adds
            // the nodes for those.
            const bool useServerGroups = Data(terminal)->UseServerGroups;
            AddConnectedDisplayClients(terminal, useServerGroups, list, &list, screens);
            AddTerminalUnderServers(terminal, useServerGroups, list);
            if (useServerGroups) AddConnectedDisplayClientsWithTerminal(terminal, list);
        } else if (terminal && CurrentServer()) {
            const CDataTable answer = RunProps(*CurrentServer(), "UserProps", {*userId}, {"TerminalServerGroup"}, 1);
            const std::vector<int64_t> ids = ParseIds(CAttributeRows(answer, "UserId").Get(*userId, "TerminalServerGroup", "GroupValue"));
            // A user's ids are display clients, whatever the terminal uses.
            AddTerminalDisplayClients(terminal, true, ids, list, true, screens, nullptr);
            AddTerminalUnderConfiguredServers(terminal, true, ids, list);
            AddDisplayClientsWithTerminal(terminal, ids, list);
        }
    } else if (change.operation == "delete") {
        // The reverse of the login: state 0, no alias and a SecondId of -1, which the other
        // handlers read as not logged in.
        userData->SetState(0);
        userData->SetAlias("", -1);
        tree.UpdateUserImage(user);
        tree.SetNodeText(user, userData->Name);
        if (terminal) {
            TREEITEMDATA* terminalData = Data(terminal);
            tree.SetNodeText(terminal, terminalData->Name);
            terminalData->SetAlias("", -1);
            tree.UpdateTerminalImage(terminal);
            RemoveTerminalDisplayClients(terminal, true);
        }
        // After a logout the user has no connections to show, so both refreshes below run with a
        // list prepared from nothing and with no screens.
        PrepareConnectionList(list, "");
        if (ShowOnlyConnected)
            RefreshUserConnections(user, list, "");
        else
            RefreshDisplayClientStates(user, list, "", user, false);
    } else {
        return;
    }
    SyncDocument(user);
    SyncDocument(terminal);
}

// A deleted property is passed on as an empty value, so deleting and clearing take the same path
// in OnTerminalPropertyChanged. OnUserPropertiesChanged works the same way with the terminal as a
// second id.
void CLeftView::OnTerminalPropertiesChanged(const TableChangeMessage& change)
{
    const auto id = ReadId(ChangeValue(change, 0));
    if (!id) return;
    OnTerminalPropertyChanged(*id, ChangeValue(change, 1), change.operation == "delete" ? std::string() : ChangeValue(change, 2));
}

void CLeftView::OnUserPropertiesChanged(const TableChangeMessage& change)
{
    const auto user = ReadId(ChangeValue(change, 0));
    const auto terminal = ReadId(ChangeValue(change, 1));
    if (!user || !terminal) return;
    OnUserPropertyChanged(*user, *terminal, ChangeValue(change, 2), change.operation == "delete" ? std::string() : ChangeValue(change, 3));
}

// The row names a table and an object in it, and the table decides where the node is sought. A
// table not listed here, or an object that is not shown, ends the handler. Operations other than
// insert and delete keep the flag but still redraw.
void CLeftView::OnLocksChanged(const TableChangeMessage& change)
{
    const std::string table = ChangeValue(change, 0);
    const auto id = ReadId(ChangeValue(change, 1));
    if (!id) return;
    HTREEITEM node = nullptr;
    // Set where one function draws every node the table can yield. It stays null for terminals and
    // users, whose node may be a group, so that the kind decides at the end, and for cameras,
    // whose function takes a second argument.
    void (CCorviskTreeCtrl::*refresh)(HTREEITEM) = nullptr;
    if (table == "Terminals") {
        node = FindTerminalInFolder(*id);
    } else if (table == "Users") {
        node = FindUserInFolder(*id);
    } else if (table == "TerminalServerGroups") {
        node = FindDisplayClient(*id, KIND_DISPLAY_CLIENT);
        refresh = &CCorviskTreeCtrl::UpdateDisplayClientImage;
    } else if (table == "TerminalServers") {
        node = FindTerminalServer(*id);
        refresh = &CCorviskTreeCtrl::UpdateTerminalServerImage;
    } else if (table == "Overlays") {
        node = FindOverlay(*id, -1, m_displayClients);
        refresh = &CCorviskTreeCtrl::UpdateOverlayImage;
    } else if (table == "Cameras") {
        node = FindCamera(*id, -1, m_cameras);
    }
    TREEITEMDATA* data = Data(node);
    if (!data) return;
    if (change.operation == "insert")
        data->Locked = 1;
    else if (change.operation == "delete")
        data->Locked = 0;
    SyncDocument(node);
    CCorviskTreeCtrl& tree = GetTreeCtrl();
    // Drawn after the flag is stored. A placeholder matches none of the kinds and is not drawn
    // here; it keeps the flag until ChangeNodeKind gives it a kind and an image.
    if (refresh) (tree.*refresh)(node);
    else if (table == "Cameras") tree.UpdateCameraImage(node, true);
    else if (data->Kind == KIND_TERMINAL_GROUP) tree.UpdateGroupImage(node);
    else if (data->Kind == KIND_TERMINAL) tree.UpdateTerminalImage(node);
    else if (data->Kind == KIND_USER_GROUP) tree.UpdateUserGroupImage(node);
    else if (data->Kind == KIND_USER) tree.UpdateUserImage(node);
}

// Acts on the Workstations override of a terminal alone. The attribute and the overridden object's
// id are taken from the row itself, which is read by its key.
void CLeftView::OnConfigurationOverrideChanged(const TableChangeMessage& change)
{
    CServer* server = CurrentServer();
    if (ChangeValue(change, 1) != "Terminal" || !server) return;
    const CDataTable rows = QueryRows(*server, "SELECT * FROM ConfigurationOverride WHERE id = " + SqlId(change.rowKey));
    if (rows.GetRowCount() > 0 && rows.GetString(0, "Attribute") == "Workstations") RebuildOverrideDisplayClient(change, rows);
}

// Uses the first override row, so the table must hold at least one, which the caller checks. The
// display client's node stays and its members are made anew, from the user's connections if
// FromUser is set and from the terminal's if not.
void CLeftView::RebuildOverrideDisplayClient(const TableChangeMessage& change, const CDataTable& overrides)
{
    const auto terminalId = ReadId(ChangeValue(change, 0));
    HTREEITEM terminal = terminalId ? FindTerminal(*terminalId, SUB_TERMINAL, m_terminals) : nullptr;
    if (!terminal) return;
    const bool userLoggedIn = Data(terminal)->SecondId != -1;
    const int64_t clientId = overrides.GetInt64(0, "OverrideObjectId");
    // Tested before the reads, so that an override for a display client not shown at this terminal
    // costs no queries.
    if (!FindDisplayClient(clientId, KIND_TERMINAL_DISPLAY_CLIENT, terminal)) return;
    const CAttributeRows terminalProperties(QueryTerminalConnection(*terminalId), "TerminalId");
    const CAttributeRows userProperties(QueryUserConnection(-1, *terminalId), "TerminalId");
    // Found again after the reads: the nodes are the tree's, not ours to keep.
    terminal = FindTerminal(*terminalId, SUB_TERMINAL, m_terminals);
    HTREEITEM client = terminal ? FindDisplayClient(clientId, KIND_TERMINAL_DISPLAY_CLIENT, terminal) : nullptr;
    if (!client) return;
    GetTreeCtrl().DeleteChildren(client, true, true);
    CConnectionList list(CurrentServer());
    PrepareConnectionList(list, (Data(client)->FromUser ? userProperties : terminalProperties).Get(*terminalId, "TERMINALSERVERS"));
    if (!ShowOnlyConnected) {
        FillDisplayClientMembers(client, {}, &list, true, nullptr);
        return;
    }
    // SCREENINFO is preferred and has to be parsed; GROUPONTOP is the fallback when it is empty
    // and is used as it stands.
    const std::string info = terminalProperties.Get(*terminalId, "SCREENINFO");
    const std::string screens = !info.empty() ? ParseScreenInfo(info) : terminalProperties.Get(*terminalId, "GROUPONTOP");
    // The members of this display client that the connection list shows as live. With none, the
    // state is still updated, but the client stays without the children deleted above.
    const std::vector<int64_t> live = LiveMembers(list, clientId);
    UpdateDisplayClientState(client, live, screens, userLoggedIn);
    if (!live.empty()) FillDisplayClientMembers(client, live, &list, true, nullptr);
}
