// The change handlers of terminal servers, display clients and the server's own settings: each
// finds every node that shows the changed object and changes it in place, or rebuilds the places
// of a display client whose members changed.
#include "ConnectionList.h"
#include "ConsoleClock.h"
#include "ConsoleDocument.h"
#include "LeftView.h"
#include "Server.h"
#include "TreeIds.h"
#include "UserPrompts.h"

#include <set>

namespace {

// Every type text but the exact "VirtualServer", an empty one included, gives a plain terminal
// server.
uint32_t ServerSubKind(const std::string& type) { return type == "VirtualServer" ? SUB_VIRTUAL_SERVER : SUB_TERMINAL_SERVER; }

// RebuildDisplayClientMembers names up to this many distinct terminals in its queries; from the
// 21st on it passes -1 instead of a list of ids.
constexpr size_t kTerminalsReadByList = 20;

}  // namespace

// A delete is handled before the cache lookup, so it works even when the row has already left the
// cache. Insert and update need the row, because Type and Disabled come from the cache while the
// name comes from the message; without the row they do nothing.
void CLeftView::OnTerminalServersChanged(const TableChangeMessage& change)
{
    const int64_t id = change.rowKey;
    if (change.operation == "delete") return ReleaseTerminalServer(id);
    const CDataTable& cache = GetDocument().TerminalServers;
    const int64_t row = cache.FindRowInt64("id", id);
    if (row < 0) return;
    const std::string name = ChangeValue(change, 0);
    const bool disabled = cache.GetInt64(row, "Disabled") != 0;
    CCorviskTreeCtrl& tree = GetTreeCtrl();
    if (change.operation == "insert") {
        EnsureTerminalServer(m_terminalServers, name, id, ServerSubKind(cache.GetString(row, "Type")), 4, false, disabled, true, true);
        return;
    }
    if (change.operation != "update") return;
    // The search is not tied to one folder, because a server can have a node of its own and
    // further nodes as a listed member elsewhere. All of them carry the same id and must change
    // together.
    for (HTREEITEM node : FindAll(nullptr, KIND_TERMINAL_SERVER, -1, id, MatchKindBitsAndId)) {
        TREEITEMDATA* data = Data(node);
        data->Name = name;
        data->Disabled = disabled;
        tree.SetNodeText(node, name);
        // Listed servers take their image from another routine than the server's own node, so the
        // sub kind has to be tested for each node.
        if (data->SubKind == SUB_LISTED_SERVER || data->SubKind == SUB_LISTED_VIRTUAL_SERVER)
            tree.UpdateListedServerImage(node, -1);
        else
            tree.UpdateTerminalServerImage(node);
        SyncDocument(node);
        // The new name can change the node's place among its siblings.
        tree.SortChildren(node->parent(), false);
    }
}

// An update is passed on as two attribute changes, first the name and then the members, so the
// members are rebuilt even if just the name changed. A row missing from the cache counts as an
// empty member list.
void CLeftView::OnTerminalServerGroupsChanged(const TableChangeMessage& change)
{
    const int64_t id = change.rowKey;
    const CDataTable& cache = GetDocument().TerminalServerGroups;
    const int64_t row = cache.FindRowInt64("id", id);
    if (change.operation == "update") {
        OnDisplayClientChanged(change.server, id, "Name", ChangeValue(change, 0));
        OnDisplayClientChanged(change.server, id, "TerminalServers", row >= 0 ? cache.GetString(row, "TerminalServers") : std::string());
    } else if (change.operation == "delete") {
        RemoveDisplayClient(id);
    } else if (change.operation == "insert") {
        // Without a cached row the new client still gets a node, as a terminal services client
        // with no members.
        const uint32_t subKind = row >= 0 ? ClientSubKind(cache.GetString(row, "GroupType")) : SUB_TERMINAL_SERVICES;
        const std::vector<int64_t> members = row >= 0 ? ParseIds(cache.GetString(row, "TerminalServers")) : std::vector<int64_t>();
        CConnectionList list(GetDocument().GetServer());
        PrepareConnectionList(list, "");
        AddDisplayClient(nullptr, ChangeValue(change, 0), id, subKind, false, members, &list);
        if (HTREEITEM folder = ClientFolder(subKind)) GetTreeCtrl().SortChildren(folder, false);
    }
}

// Attributes other than these two are ignored. The server named by the caller is not used: the
// rebuild works on the document's current server.
void CLeftView::OnDisplayClientChanged(const std::string&, int64_t id, const std::string& attribute, const std::string& value)
{
    if (attribute == "TerminalServers")
        RebuildDisplayClientMembers(GetDocument().GetServer(), GetDocument(), id, value);
    else if (attribute == "Name")
        RenameDisplayClientItems(id, value);
}

// The client's own node and its copies below terminals and users have different kinds, so each
// folder is paired with the kind to look for in it.
void CLeftView::RenameDisplayClientItems(int64_t id, const std::string& name)
{
    const std::pair<HTREEITEM, uint32_t> places[] = {
        {m_terminals, KIND_TERMINAL_DISPLAY_CLIENT}, {m_displayClients, KIND_DISPLAY_CLIENT}, {m_users, KIND_TERMINAL_DISPLAY_CLIENT}};
    for (const auto& [folder, kind] : places) {
        // A null folder must be skipped, as null is what OnTerminalServersChanged passes to search
        // without a folder.
        if (!folder) continue;
        for (HTREEITEM node : FindAll(folder, kind, -1, id, MatchKindBitsAndId)) {
            Data(node)->Name = name;
            GetTreeCtrl().SetNodeText(node, name);
            SyncDocument(node);
            GetTreeCtrl().SortChildren(node->parent(), false);
        }
    }
}

// Rebuilds in three steps: the client's own node, the copies below users, then the copies below
// terminals. One connection list serves all the copies, so it must be cleared and prepared again
// for each, or connections of the previous owner would remain in it.
void CLeftView::RebuildDisplayClientMembers(CServer* server, IConsoleDocument&, int64_t id, const std::string& memberText)
{
    if (!server) return;
    const std::vector<int64_t> members = ParseIds(memberText);
    CConnectionList list(server);
    // The definition belongs to no terminal or user, so its members are filled in without a
    // connection list.
    if (HTREEITEM defined = FindDisplayClient(id, KIND_DISPLAY_CLIENT, m_terminalServices)) {
        GetTreeCtrl().DeleteChildren(defined, true, true);
        FillDisplayClientMembers(defined, members, nullptr, false, nullptr);
    }
    if (m_users) {
        for (HTREEITEM client : FindAll(m_users, KIND_TERMINAL_DISPLAY_CLIENT, -1, id, MatchKindBitsAndId)) {
            // The copy hangs directly below its user, so the parent's Id is the key for that
            // user's connection row.
            const int64_t user = Data(client->parent())->Id;
            RemoveChildren(client);
            list.Clear();
            PrepareConnectionList(list, CAttributeRows(QueryUserConnection(user, -1), "UserId").Get(user, "TERMINALSERVERS"));
            FillDisplayClientMembers(client, members, &list, true, nullptr);
        }
    }
    const std::vector<HTREEITEM> copies = m_terminals ? FindAll(m_terminals, KIND_TERMINAL_DISPLAY_CLIENT, -1, id, MatchKindBitsAndId)
                                                      : std::vector<HTREEITEM>();
    std::vector<int64_t> terminals;
    // Counts distinct terminals, since one terminal can hold several copies of the client. The
    // count stops at 21, which is enough to know that the list form will not be used.
    for (HTREEITEM client : copies) {
        const int64_t terminal = Data(client->parent())->Id;
        if (std::find(terminals.begin(), terminals.end(), terminal) == terminals.end()) terminals.push_back(terminal);
        if (terminals.size() > kTerminalsReadByList) break;
    }
    if (terminals.empty()) return;
    const bool byList = terminals.size() <= kTerminalsReadByList;
    // Both row sets are read once for all the copies, not once per copy. The user rows are keyed
    // by TerminalId too, because the lookup below uses the id of the terminal that owns the copy.
    const CAttributeRows terminalRows(byList ? QueryTerminalConnections(terminals) : QueryTerminalConnection(-1), "TerminalId");
    const CAttributeRows userRows(byList ? QueryUserConnections({}, terminals) : QueryUserConnection(-1, -1), "TerminalId");
    HTREEITEM defined = FindDisplayClient(id, KIND_DISPLAY_CLIENT);
    for (HTREEITEM client : copies) {
        HTREEITEM terminal = client->parent();
        const TREEITEMDATA* owner = Data(terminal);
        const bool userLoggedIn = owner->SecondId != -1;
        list.Clear();
        // A copy that came from the logged-in user takes its connections from the user rows,
        // others from the terminal's own.
        PrepareConnectionList(list, (Data(client)->FromUser ? userRows : terminalRows).Get(owner->Id, "TERMINALSERVERS"));
        const std::string info = terminalRows.Get(owner->Id, "SCREENINFO");
        // GROUPONTOP is the fallback for a terminal that reports no SCREENINFO.
        const std::string screens = !info.empty() ? ParseScreenInfo(info) : terminalRows.Get(owner->Id, "GROUPONTOP");
        // The old members tell from which servers the terminal must be released, so this loop has
        // to run before RemoveChildren deletes them.
        for (HTREEITEM member : Children(client)) {
            const TREEITEMDATA* data = Data(member);
            if (!data || data->Kind != KIND_TERMINAL_SERVER) continue;
            ReleaseTerminalUnderServer(terminal, m_terminalServers, data->Id);
            if (defined) ReleaseTerminalUnderServer(terminal, defined, data->Id);
        }
        RemoveChildren(client);
        // With all nodes shown, the configured members are listed and the terminal is put back
        // below its servers. Otherwise just the live members count, and `members` plays no part
        // for this copy.
        if (!ShowOnlyConnected) {
            FillDisplayClientMembers(client, members, &list, true, nullptr);
            AddTerminalUnderConfiguredServers(terminal, true, {id}, list);
            AddDisplayClientsWithTerminal(terminal, {id}, list);
            continue;
        }
        const std::vector<int64_t> live = LiveMembers(list, id);
        UpdateDisplayClientState(client, live, screens, userLoggedIn);
        if (!live.empty()) FillDisplayClientMembers(client, live, &list, true, nullptr);
        for (size_t i = 0; i < live.size(); ++i) PutTerminalUnderServer(terminal, live[i], int(i));
        AddConnectedDisplayClientsWithTerminal(terminal, list);
    }
}

// Refreshes when a name server appears or disappears. A change from one non-empty name to another
// leaves the tree alone, and a table without rows counts as no name server.
void CLeftView::OnBrevaneConfigChanged(const TableChangeMessage&)
{
    const CDataTable& config = GetDocument().BrevaneConfig;
    const bool named = config.GetRowCount() > 0 && !config.GetString(0, "NameServer").empty();
    if (named != UseNameServer) RefreshCurrentServer();
}

void CLeftView::OnServerPropertiesChanged(const TableChangeMessage& change)
{
    if (ChangeValue(change, 0) != "SyncState") return;
    const std::string value = ChangeValue(change, 1);
    if (value.find("Failed") == std::string::npos) return;
    const std::time_t now = ConsoleClock().GetTime();
    // The minute runs from the last box shown, not from the last failure. The same text at 0, 30,
    // 60 and 61 seconds is shown at 0 and 61; a different text is shown at once.
    if (now - m_lastSyncFailureTime <= 60 && value == m_lastSyncFailure) return;
    // Stored before the box opens, so that a repeat arriving while it is open is already held
    // back.
    m_lastSyncFailure = value;
    m_lastSyncFailureTime = now;
    UserPrompts().MessageBox(value, "Corviskline Server Synchronization", MB_OK);
}

// For servers below version 12 the status in the message is replaced by the one read from the
// table, and a missing row gives an empty status.
void CLeftView::OnEvenloadStatusChanged(const TableChangeMessage& change)
{
    const auto id = ReadId(ChangeValue(change, 0));
    CServer* server = CurrentServer();
    if (!id || !server) return;
    std::string status = ChangeValue(change, 1);
    if (server->Version < 12) {
        const CDataTable rows = QueryRows(*server, "SELECT * FROM EvenloadStatus WHERE ServerId = " + SqlId(*id));
        const int64_t row = rows.FindRowInt64("ServerId", *id);
        status = row >= 0 ? rows.GetString(row, "Status") : std::string();
    }
    SetTerminalServerStatus(FindTerminalServer(*id, m_terminalServers), status);
}
