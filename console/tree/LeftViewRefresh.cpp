// The rebuild of the nodes below terminals and users when their server settings, or those of the
// groups they inherit from, change.
#include "ConnectionList.h"
#include "LeftView.h"
#include "Server.h"
#include "TreeIds.h"

namespace {

// The node's children, and theirs, group by group: terminals and users below nested groups.
template <typename Visit>
void ForEachBelow(HTREEITEM group, uint32_t groupKind, Visit visit)
{
    // An explicit stack replaces recursion. Nested groups are pushed and not visited themselves;
    // every other child with a record is visited but not entered, so a terminal's own display
    // clients are never handed to visit.
    std::vector<HTREEITEM> pending{group};
    while (!pending.empty()) {
        HTREEITEM node = pending.back();
        pending.pop_back();
        // Goes by index over the live children, so visit may rebuild what lies below the child it
        // gets but must not remove or insert siblings.
        for (int i = 0; i < node->childCount(); ++i) {
            HTREEITEM child = node->child(i);
            TREEITEMDATA* data = Data(child);
            if (!data) continue;
            if (data->Kind == groupKind)
                pending.push_back(child);
            else
                visit(child, *data);
        }
    }
}

}  // namespace

// Clears what hangs below the terminal and builds it again from the texts passed in. With
// ShowOnlyConnected the connections decide which nodes appear; otherwise the configured ids do,
// and the connection list goes along with them.
void CLeftView::RebuildTerminalBranch(HTREEITEM node, const std::string& configured, const std::string& connections,
                                      const std::string& screens, bool fromUser)
{
    if (!CurrentServer() || !Data(node)) return;
    const std::vector<int64_t> ids = ParseIds(configured);
    CConnectionList list(CurrentServer());
    ClearTerminalConnectionsOf(node, fromUser);
    // Copied after the clearing, so the flags used below are those the node has now. A node that
    // is no terminal has been cleared by then and gets nothing new.
    const TREEITEMDATA record = *Data(node);
    if (record.Kind != KIND_TERMINAL) return;
    PrepareConnectionList(list, connections);
    const bool useServerGroups = record.UseServerGroups;
    if (ShowOnlyConnected) {
        // When the call comes from a user's change, the same list also serves as the user's list;
        // otherwise there is none.
        AddConnectedDisplayClients(node, useServerGroups, list, fromUser ? &list : nullptr, screens);
        AddTerminalUnderServers(node, useServerGroups, list);
        if (useServerGroups) AddConnectedDisplayClientsWithTerminal(node, list);
        return;
    }
    AddTerminalDisplayClients(node, useServerGroups, ids, list, fromUser, screens, nullptr);
    AddTerminalUnderConfiguredServers(node, useServerGroups, ids, list);
    if (useServerGroups) AddDisplayClientsWithTerminal(node, ids, list);
}

void CLeftView::RebuildUserBranch(HTREEITEM node, const std::string& configured, const std::string& connections,
                                  const std::string& screens)
{
    if (!CurrentServer() || !Data(node)) return;
    const std::vector<int64_t> ids = ParseIds(configured);
    CConnectionList list(CurrentServer());
    // A user's branch loses all its children, whereas a terminal's goes through
    // ClearTerminalConnectionsOf, which is told who caused the change.
    RemoveChildren(node);
    if (Data(node)->Kind != KIND_USER) return;
    PrepareConnectionList(list, connections);
    if (ShowOnlyConnected)
        AddConnectedUserDisplayClients(node, list, screens);
    else
        AddUserDisplayClients(node, ids, list, screens);
}

void CLeftView::RefreshGroupTerminals(HTREEITEM group, const CDataTable& groupValues, const CDataTable* properties)
{
    const CAttributeRows values(groupValues, "TerminalId");
    ForEachBelow(group, KIND_TERMINAL_GROUP, [&](HTREEITEM child, TREEITEMDATA& data) {
        if (data.Kind != KIND_TERMINAL) return;
        const int64_t id = data.Id;
        // The flag is replaced only when the answer holds a row for this terminal; without one the
        // old value stays. It has to be settled first, because the next line chooses the property
        // by it.
        if (const auto use = values.Find(id, "UseServerGroups", "GroupValue")) data.UseServerGroups = IsYes(*use);
        // With the flag on the ids are those of display clients, from "TerminalServerGroup"; with
        // it off they come from "TerminalServer".
        const std::string configured = values.Get(id, data.UseServerGroups ? "TerminalServerGroup" : "TerminalServer", "GroupValue");
        std::string connections;
        std::string screens;
        // A caller that has already read the properties passes them in and spares a query for each
        // terminal; with null the connections are asked for one terminal at a time.
        if (properties) {
            const CAttributeRows rows(*properties, "TerminalId");
            connections = rows.Get(id, "TERMINALSERVERS");
            screens = rows.Get(id, "GROUPONTOP");
        } else {
            connections = CAttributeRows(QueryTerminalConnection(id), "TerminalId").Get(id, "TERMINALSERVERS");
        }
        RebuildTerminalBranch(child, configured, connections, screens, false);
    });
}

void CLeftView::RefreshGroupUsers(HTREEITEM group, const CDataTable& groupValues, const CDataTable* userProperties,
                                  const CDataTable* terminalProperties)
{
    const CAttributeRows values(groupValues, "UserId");
    ForEachBelow(group, KIND_USER_GROUP, [&](HTREEITEM child, TREEITEMDATA& data) {
        if (data.Kind != KIND_USER) return;
        const int64_t id = data.Id;
        const std::string configured = values.Get(id, "TerminalServerGroup", "GroupValue");
        // Uses the table already read when there is one, else a query for this user alone, with -1
        // in the terminal's place.
        const std::string connections = userProperties ? CAttributeRows(*userProperties, "UserId").Get(id, "TERMINALSERVERS")
                                                       : CAttributeRows(QueryUserConnection(id, -1), "UserId").Get(id, "TERMINALSERVERS");
        std::string screens;
        // SecondId is the terminal the user is on. Without one there is no screen list to read,
        // and screens stays empty.
        if (data.SecondId > 0)
            screens = terminalProperties ? CAttributeRows(*terminalProperties, "TerminalId").Get(data.SecondId, "GROUPONTOP")
                                         : GetScreenList(data.SecondId);
        RebuildUserBranch(child, configured, connections, screens);
    });
}

void CLeftView::RefreshUseServerGroups(CServer& server, HTREEITEM group)
{
    const TREEITEMDATA* data = Data(group);
    if (!data) return;
    CInt64Array below;
    // The descendants come from the server's terminal tree, not from the view, so the query also
    // covers terminals and groups that have no item at the moment.
    server.TerminalTree.GetDescendants(data->Id, below);
    std::vector<int64_t> ids;
    for (int64_t i = 0; i < below.GetSize(); ++i) ids.push_back(below[i]);
    // Kept by value: data points into a tree item, which may be gone after the query below.
    const int64_t groupId = data->Id;
    // A group with nothing below it asks for id 0 instead of passing an empty list.
    const CDataTable answer = RunProps(server, "TerminalProps", ids.empty() ? std::vector<int64_t>{0} : ids, {"UseServerGroups"}, 1);
    const CAttributeRows values(answer, "TerminalId");
    // The group is looked up afresh after the query, since the tree may have changed meanwhile;
    // the terminals are then searched below the item found now.
    HTREEITEM again = FindTerminal(groupId, SUB_TERMINAL, m_terminals);
    if (!again) return;
    for (const int64_t id : ids) {
        const auto value = values.Find(id, "UseServerGroups", "GroupValue");
        HTREEITEM node = value ? FindTerminal(id, -1, again) : nullptr;
        if (node) Data(node)->UseServerGroups = IsYes(*value);
    }
}

void CLeftView::SetUseServerGroupsBelow(HTREEITEM node, bool value)
{
    // The walk starts at the item after node, so node keeps its own flag, and a null node ends it
    // at once. Only terminals and terminal groups are changed, whatever else hangs between them.
    for (HTREEITEM walk = node ? GetTreeCtrl().GetNextInWalk(node, node) : nullptr; walk; walk = GetTreeCtrl().GetNextInWalk(node, walk)) {
        TREEITEMDATA* data = Data(walk);
        if (data && (data->Kind == KIND_TERMINAL || data->Kind == KIND_TERMINAL_GROUP)) data->UseServerGroups = value;
    }
}

// "TERMINALSERVERS" refreshes the connections, "GROUPONTOP" and "SCREENINFO" just the screens; any
// other property changes nothing. Each change is applied to the terminal's node and then to the
// node of the user on it, if there is one.
void CLeftView::OnTerminalPropertyChanged(int64_t terminal, const std::string& property, const std::string& value)
{
    if (!FindTerminalInFolder(terminal) || !CurrentServer()) return;
    if (property == "TERMINALSERVERS") {
        CConnectionList list(CurrentServer());
        PrepareConnectionList(list, value);
        const std::string screens = GetScreenList(terminal);
        CConnectionList userList(CurrentServer());
        // The user's own connections cost a query and are used only when connected nodes alone are
        // shown; otherwise the terminal's list serves both nodes.
        if (ShowOnlyConnected)
            PrepareConnectionList(userList, CAttributeRows(QueryUserConnection(-1, terminal), "TerminalId").Get(terminal, "TERMINALSERVERS"));
        // Found after the reads.
        HTREEITEM node = FindTerminalInFolder(terminal);
        if (!node) return;
        // A SecondId of -1 means that no user is on the terminal.
        HTREEITEM user = Data(node)->SecondId != -1 ? FindUserInFolder(Data(node)->SecondId) : nullptr;
        if (ShowOnlyConnected) {
            RefreshTerminalConnections(node, Data(node)->UseServerGroups, list, userList, screens);
            if (user) RefreshUserConnections(user, userList, screens);
        } else {
            RefreshDisplayClientStates(node, list, screens, node, true);
            if (user) RefreshDisplayClientStates(user, list, screens, user, false);
        }
    } else if (property == "GROUPONTOP" || property == "SCREENINFO") {
        // "SCREENINFO" has to be parsed into a screen list, while "GROUPONTOP" already is one.
        const std::string screens = property == "SCREENINFO" ? ParseScreenInfo(value) : value;
        HTREEITEM node = FindTerminalInFolder(terminal);
        UpdateDisplayClientScreens(node, screens);
        if (HTREEITEM user = Data(node)->SecondId != -1 ? FindUserInFolder(Data(node)->SecondId) : nullptr)
            UpdateDisplayClientScreens(user, screens, true);
    }
}

void CLeftView::OnUserPropertyChanged(int64_t, int64_t, const std::string&, const std::string&) {}
