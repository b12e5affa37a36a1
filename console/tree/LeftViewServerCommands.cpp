// The tree's commands on the current server as a whole: locks by hand, Add Group, Reconnect, the
// two list editors, test terminals, clearing event logs and restarting terminals or logging
// users off.
#include "ComSqlQuery.h"
#include "ConsoleDocument.h"
#include "CreateTestTerminals.h"
#include "GroupConfiguration.h"
#include "LeftView.h"
#include "Server.h"
#include "ServerInterface.h"
#include "TSGroups.h"
#include "TermServWizardTSList.h"
#include "TerminalConfiguration.h"
#include "TerminalServerConfiguration.h"
#include "TerminalWizardsWindows.h"
#include "TreeIds.h"
#include "TreeTables.h"
#include "UserPrompts.h"
#include "WaitCursor.h"

#include <algorithm>

namespace {

// Limits the names tried for one test terminal, not for the whole run.
constexpr int kNameTries = 1000;

// What the two lock commands need to know about a node kind. The pointers refer to string
// literals, so nothing has to be freed.
struct LockKind
{
    const char* table;
    // Shown when the lock call itself fails, not when another console holds the lock.
    const char* lockFailure;
    // The question asked before unlocking; any answer but Yes leaves the lock alone.
    const char* unlockWarning;
    const char* unlockFailure;
};

// Groups are locked in the same table as their members, so a terminal group and a terminal both
// use "Terminals". A kind without an entry gives nullopt, on which OnLock and OnUnlock return
// without a message; a new lockable kind therefore needs a case here.
std::optional<LockKind> LockKindOf(uint32_t kind)
{
    switch (kind) {
    case KIND_TERMINAL_GROUP:
        return LockKind{"Terminals", "Unable to Lock Terminal",
                        "Manually Unlocking a Terminal Group that is being edited could corrupt the database.\nAre You Sure?",
                        "Unable to Unlock Terminal Group"};
    case KIND_TERMINAL:
        return LockKind{"Terminals", "Unable to Lock Terminal",
                        "Manually Unlocking a Terminal that is being edited could corrupt the database.\nAre You Sure?",
                        "Unable to Unlock Terminal"};
    case KIND_DISPLAY_CLIENT:
        return LockKind{"TerminalServerGroups", "Unable to Lock Display Client",
                        "Manually Unlocking a Display Client that is being edited could corrupt the database.\nAre You Sure?",
                        "Unable to Unlock Display Client"};
    case KIND_USER_GROUP:
        return LockKind{"Users", "Unable to Lock User",
                        "Manually Unlocking a User Group that is being edited could corrupt the database.\nAre You Sure?",
                        "Unable to Unlock User Group"};
    case KIND_USER:
        return LockKind{"Users", "Unable to Lock User",
                        "Manually Unlocking a User that is being edited could corrupt the database.\nAre You Sure?",
                        "Unable to Unlock User"};
    case KIND_CAMERA:
        return LockKind{"Cameras", "Unable to Lock Camera",
                        "Manually Unlocking a Camera that is being edited could corrupt the database.\nAre You Sure?",
                        "Unable to Unlock Camera"};
    case KIND_OVERLAY:
        return LockKind{"Overlays", "Unable to Lock Overlay",
                        "Manually Unlocking an Overlay that is being edited could corrupt the database.\nAre You Sure?",
                        "Unable to Unlock Overlay"};
    default: return std::nullopt;
    }
}

// "AutoSync" of the first `BrevaneConfig` row: the server keeps the terminals' server lists.
int AutoSync(const IConsoleDocument& document)
{
    const CDataTable& config = document.BrevaneConfig;
    // A missing row reads as 0, the same as the setting being off.
    return config.GetRowCount() > 0 ? config.GetInt(0, "AutoSync") : 0;
}

// One DELETE of `EventHistory` per run of consecutive ids.
std::vector<std::string> EventHistoryRuns(const char* type, std::vector<int64_t> ids)
{
    // The scan below relies on ascending ids without duplicates. With 5, 5, 6 the second 5 is not
    // 5 + 1, so the run would break and 5 would be deleted twice.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<std::string> statements;
    // Ids 3, 4, 5, 9 give two statements: the first run stops at 5 because 9 is not 6, and is
    // deleted with >= 3 and <= 5; the scan goes on at 9, which stands alone and is matched with =.
    for (size_t first = 0; first < ids.size();) {
        size_t last = first;
        while (last + 1 < ids.size() && ids[last + 1] == ids[last] + 1) ++last;
        CConstructSql sql;
        sql.SetTable("EventHistory", CConstructSql::StatementDelete);
        sql.AddWhereString("ObjectType", type, " = ", "AND", true);
        if (first == last) {
            sql.AddWhereInt64("ObjectId", ids[first], " = ", "");
        } else {
            sql.AddWhereInt64("ObjectId", ids[first], " >= ", "AND");
            sql.AddWhereInt64("ObjectId", ids[last], " <= ", "");
        }
        statements.push_back(sql.GetSql());
        first = last + 1;
    }
    return statements;
}

}  // namespace

// The node's kind picks the table and its Id the row. The return value tells whether the call
// worked; `locked`, which tells whether the lock was obtained, is left unread.
void CLeftView::OnLock()
{
    const CWaitCursor wait;
    CServer* server = GetDocument().GetServer();
    const TREEITEMDATA node = GetDocument().GetSelectedNode();
    const std::optional<LockKind> kind = LockKindOf(node.Kind);
    if (!server || !kind) return;
    bool locked = false;
    // Held by another console shows nothing: the node's lock image tells.
    if (!server->Lock(kind->table, node.Id, locked, false)) UserPrompts().MessageBox(kind->lockFailure, kCaption, MB_OK);
}

void CLeftView::OnUnlock()
{
    const CWaitCursor wait;
    // Held as a reference and not as a plain pointer, because the server can be removed while the
    // question is open; it is tested again after the answer.
    const CServerRef server = GetDocument().GetServer();
    const TREEITEMDATA node = GetDocument().GetSelectedNode();
    const std::optional<LockKind> kind = LockKindOf(node.Kind);
    if (!server || !kind) return;
    bool done = false;
    if (UserPrompts().MessageBox(kind->unlockWarning, "WARNING", MB_ICONWARNING | MB_YESNO) == IDYES) {
        // A failed call has said what happened already; a server removed meanwhile has nothing to say.
        if (!server || !server->Unlock(kind->table, node.Id, done, true)) return;
    }
    if (!done) UserPrompts().MessageBox(kind->unlockFailure, kCaption, MB_OK);
}

// The selected node decides what sort of group is made: a terminal group, a camera group or a user
// group. Other kinds do nothing.
void CLeftView::OnAddGroup()
{
    HTREEITEM item = GetTreeCtrl().currentItem();
    if (!item) {
        UserPrompts().MessageBox("Please Select a server first", kCaption, MB_OK);
        return;
    }
    const CWaitCursor wait;
    const TREEITEMDATA node = GetDocument().GetSelectedNode();
    CServer* server = GetDocument().GetServer();
    switch (node.Kind) {
    case KIND_SERVER:
    case KIND_TERMINAL_GROUP:
    case KIND_TERMINALS_FOLDER: {
        if (!server) return;
        CGroupConfiguration configuration(server, node.Id);
        // The flag is true when AutoSync is 0, that is, when the server does not keep the
        // terminals' server lists itself.
        TerminalWizardsWindows().editTerminal(this, "New Group", configuration, AutoSync(GetDocument()) == 0, false,
                                              KIND_TERMINAL_GROUP, nullptr);
        break;
    }
    case KIND_DISPLAY_SERVERS_FOLDER:
        // This folder kind is shared by several folders, so the sub kind must show that it is the
        // one for cameras.
        if (node.SubKind == SUB_CAMERAS_FOLDER) AddCamera(node.Id, SUB_CAMERA_GROUP);
        break;
    case KIND_CAMERA: AddCamera(node.Id, SUB_CAMERA_GROUP); break;
    case KIND_USER_GROUP:
    case KIND_USERS_FOLDER: AddUser(node.Id, int(KIND_USER_GROUP)); break;
    default: break;
    }
}

// The views are updated twice: after the disconnect, so that they show the lost connection while
// the new one is being made, and again after the attempt to show its result.
void CLeftView::ReconnectServer()
{
    const CWaitCursor wait;
    CServer* server = GetDocument().GetServer();
    if (!server) return;
    server->Disconnect();
    GetDocument().UpdateAllViews();
    GetServers().Connect(*server);
    // The terminals folder may not exist after the attempt, so it is tested before sorting.
    if (m_terminals) GetTreeCtrl().SortChildren(m_terminals, true);
    // A refused connection says why on the page, not what ended the last one.
    GetDocument().UpdateAllViews();
}

void CLeftView::OnEditTerminalServerList()
{
    const CWaitCursor wait;
    CServer* server = GetDocument().GetServer();
    if (!server) return;
    // The dialog works on this local object through a pointer, so it must live until DoModal
    // returns.
    CTerminalServerConfiguration configuration(server);
    CTermServWizardTSList(server, &configuration, this).DoModal();
}

void CLeftView::OnEditDisplayClientList()
{
    const CWaitCursor wait;
    if (CServer* server = GetDocument().GetServer()) CTSGroups(server, nullptr).DoModal();
}

// Groups and servers are read once, before the dialog, and every new terminal is given the first
// row of one of the two tables.
void CLeftView::OnCreateTestTerminals()
{
    const CServerRef server = GetDocument().GetServer();
    if (!server) return;
    const CDataTable groups = QueryRows(*server, "SELECT * FROM TerminalServerGroups");
    const CDataTable servers = QueryRows(*server, "SELECT * FROM TerminalServers");
    CCreateTestTerminals dialog;
    if (dialog.DoModal() != IDOK) return;
    // Runs on across all the terminals, so a name once tried is not tried again. If Test0 is
    // refused and two terminals are wanted, they become Test1 and Test2.
    int counter = 0;
    for (int made = 0; made < dialog.count; ++made) {
        // The server went away with the last save's failure.
        if (!server || GetDocument().GetServer() != server.get() || !server->IsConnected()) return;
        CTerminalConfiguration configuration(server, 0, "", "", KIND_TERMINAL);
        // The name rules refuse no "Test<n>" for long; the bound keeps a refusing rule from hanging here.
        int tries = 0;
        // The counter moves on with each try, whether the name is accepted or not. `tries` starts
        // again for each terminal.
        do configuration.SetName("Test" + std::to_string(counter++));
        while (!configuration.IsNameValid(true) && ++tries < kNameTries);
        // The configuration's own setting decides between a group and a single server. If the
        // matching table is empty, the terminal is saved without one.
        if (configuration.GetValue("UseServerGroups") == "YES") {
            if (groups.GetRowCount() > 0) configuration.SetValue("TerminalServerGroup", groups.GetString(0, "id"), false);
        } else if (servers.GetRowCount() > 0) {
            configuration.SetValue("TerminalServer", servers.GetString(0, "id"), false);
        }
        configuration.SaveWithUI(this);
    }
}

// Deletes history in one of four ways: everything for the server node, one object type for a
// folder, one object for a single node, and a set of id runs for a terminal or user group.
void CLeftView::OnClearEventLog()
{
    const CServerRef server = GetDocument().GetServer();
    if (!server) return;
    const TREEITEMDATA node = GetDocument().GetSelectedNode();
    struct Clear
    {
        const char* caption;
        // Null stands for all object types and is used for the server node.
        const char* type;
        // Limits the delete to the selected node's own id. It is false for groups too, which take
        // the path with id runs instead.
        bool byId;
    };
    std::optional<Clear> clear;
    switch (node.Kind) {
    case KIND_SERVER: clear = Clear{"Clear Event Log", nullptr, false}; break;
    case KIND_TERMINAL_GROUP: clear = Clear{"Clear Event Log of all Terminals in this Terminal Group", "terminal", false}; break;
    case KIND_TERMINAL: clear = Clear{"Clear Terminal Event Log", "terminal", true}; break;
    case KIND_TERMINAL_SERVER: clear = Clear{"Clear the Terminal Server Event Log", "terminalserver", true}; break;
    case KIND_TERMINALS_FOLDER: clear = Clear{"Clear all Terminals Event Log", "terminal", false}; break;
    case KIND_USER_GROUP: clear = Clear{"Clear Event Log of all Users in this User Group", "user", false}; break;
    case KIND_USER: clear = Clear{"Clear User Event Log", "user", true}; break;
    case KIND_USERS_FOLDER: clear = Clear{"Clear all Terminals Event Log", "user", false}; break;
    case KIND_CAMERA: clear = Clear{"Clear the Camera Event Log", "camera", true}; break;
    case KIND_OVERLAY: clear = Clear{"Clear the Overlay Event Log", "overlay", true}; break;
    default: return;
    }
    // The server is tested again after the answer, since it can go away while the question is
    // open.
    if (UserPrompts().MessageBox("Are you sure?", clear->caption, MB_YESNO) != IDYES || !server) return;
    const CWaitCursor wait;
    // The history has no notion of group membership here, so the ids below the group are collected
    // from the server's tree and turned into runs to keep the number of statements low.
    if (node.Kind == KIND_TERMINAL_GROUP || node.Kind == KIND_USER_GROUP) {
        CInt64Array below;
        (node.Kind == KIND_TERMINAL_GROUP ? server->TerminalTree : server->UserTree).GetDescendants(node.Id, below);
        std::vector<int64_t> ids(below.begin(), below.end());
        // The group's own id is added because the descendants do not include it, and its own
        // history is to go as well.
        ids.push_back(node.Id);
        server->HistorySqlQueries(EventHistoryRuns(clear->type, ids));
        return;
    }
    CComSqlHistoryQuery query;
    query.SetTable("EventHistory", CConstructSql::StatementDelete);
    if (!clear->type) {
        // The condition 1 is true for each row, so the whole table is emptied.
        query.AddWhereClause("1", "");
    } else {
        query.AddWhereString("ObjectType", clear->type, " = ", "AND", true);
        if (clear->byId) query.AddWhereInt64("ObjectId", node.Id, " = ", "");
    }
    server->ExecuteQuery(query);
}

// One command with two meanings: on a user or user group it logs off, on other nodes it restarts
// terminals. Both paths ask first and test the server again after the answer.
void CLeftView::OnRestartTerminals()
{
    const CWaitCursor wait;
    const CServerRef server = GetDocument().GetServer();
    if (!server) return;
    const TREEITEMDATA node = GetDocument().GetSelectedNode();
    if (node.Kind == KIND_USER_GROUP || node.Kind == KIND_USER) {
        const bool group = node.Kind == KIND_USER_GROUP;
        if (UserPrompts().MessageBox(group ? "Logoff User(s)... Are You Sure?" : "Logoff User... Are You Sure?", kCaption,
                                     MB_ICONWARNING | MB_YESNO) != IDYES ||
            !server)
            return;
        if (group)
            LogoffUserGroup(*server, node.Id);
        else
            LogoffUser(*server, node.Id);
        return;
    }
    if (UserPrompts().MessageBox(node.Kind == KIND_TERMINAL ? "Restart Terminal... Are You Sure?"
                                                            : "Restart Terminal(s)... Are You Sure?",
                                 kCaption, MB_ICONWARNING | MB_YESNO) != IDYES ||
        !server)
        return;
    // The permission is asked for from version 8 on; older servers go straight to the restart.
    if (server->Version >= 8 && !server->HasPermission("Restart Terminals")) {
        UserPrompts().MessageBox("You do not have permission to restart terminals", "Restart Terminal", MB_OK);
        return;
    }
    // ExecOnTerminal reads the selection again and works out the terminals itself, so `node`
    // serves here just for the wording and the choice of path.
    ExecOnTerminal("restart");
}

// The batch holds one command for each terminal the user is logged in on. With no login it is
// empty and nothing is sent.
void CLeftView::LogoffUser(CServer& server, int64_t user)
{
    std::vector<std::string> batch;
    BuildLogoffSql(server, user, batch);
    if (!batch.empty()) server.SqlQueries(batch);
}

// Works like LogoffUser, but the commands of all logged-in users below the group go out in a
// single batch.
void CLeftView::LogoffUserGroup(CServer& server, int64_t group)
{
    std::vector<std::string> batch;
    BuildGroupLogoffSql(server, group, batch);
    if (!batch.empty()) server.SqlQueries(batch);
}
