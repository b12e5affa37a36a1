// The commands that act on running terminals, logged-in users and terminal servers: each becomes
// a server procedure call, a queued terminal command or an update of configuration rows.
#include "ConsoleDocument.h"
#include "LeftView.h"
#include "SendTerminalMsgDlg.h"
#include "Server.h"
#include "TerminalTargets.h"
#include "TreeIds.h"
#include "UserPrompts.h"
#include "WaitCursor.h"

namespace {

// Gives one id per row in row order, and keeps duplicates.
std::vector<int64_t> Column(const CDataTable& rows, const char* column)
{
    std::vector<int64_t> ids;
    for (int64_t row = 0; row < rows.GetRowCount(); ++row) ids.push_back(rows.GetInt64(row, column));
    return ids;
}

// The ids of the set whose terminal is up.
std::vector<int64_t> UpTerminals(CServer& server, const std::vector<int64_t>& ids)
{
    // An empty set is answered without a query, so no condition has to be built from zero ids.
    if (ids.empty()) return {};
    const CDataTable up = QueryRows(server, "SELECT TerminalId FROM MonitorConnections WHERE State = 'UP' AND " +
                                                IdSetCondition("TerminalId", ids));
    return KeepFound(ids, Column(up, "TerminalId"));
}

// The "Type" and "Disabled" rows of every object, as the properties procedure answers them.
CDataTable ReadTypeAndDisabled(CServer& server, const char* procedure)
{
    // The request has one row per property wanted. The -1 that asks for all objects stands in the
    // first row; the second just adds another property name.
    CDataTable request;
    request.AddColumn("Id", 3);
    request.AddColumn("Property", 1);
    request.AddRows(2);
    request.SetInt64(0, "Id", -1);
    request.SetString(0, "Property", "Type");
    request.SetString(1, "Property", "Disabled");
    CDataTable answer;
    // Rows left by a failed call are dropped, so the caller finds no object of the wanted type and
    // changes nothing.
    if (!server.Execute(procedure, &request, &answer)) answer.Clear();
    return answer;
}

}  // namespace

// First collects the target terminals for the selected node, then makes one call per terminal.
// Whole folders and groups are checked against MonitorConnections, while a single terminal and
// those below a terminal server are judged by the State held in the tree. Other kinds leave the
// list empty, so nothing is sent.
void CLeftView::ExecOnTerminal(const std::string& command)
{
    CServer* server = GetDocument().GetServer();
    if (!server) return;
    const TREEITEMDATA node = GetDocument().GetSelectedNode();
    std::vector<int64_t> targets;
    switch (node.Kind) {
    case KIND_SERVER:
    case KIND_TERMINALS_FOLDER:
        targets = Column(QueryRows(*server, "SELECT TerminalId FROM MonitorConnections WHERE State = 'UP'"), "TerminalId");
        break;
    case KIND_TERMINAL_GROUP: targets = UpTerminals(*server, IdsBelow(server->TerminalTree, node.Id)); break;
    case KIND_TERMINAL:
        if (node.State == 3) targets.push_back(node.Id);
        break;
    case KIND_TERMINAL_SERVER:
        for (HTREEITEM child : Children(FindTerminalServer(node.Id, m_terminalServers))) {
            // The child below a server is not the terminal's main node, so the state is taken from
            // the node with the same id in the terminals folder. A child without such a node is
            // skipped.
            HTREEITEM terminal = FindTerminalInFolder(CTreeCtrlEx::GetItemData(child)->Id);
            const TREEITEMDATA* data = terminal ? CTreeCtrlEx::GetItemData(terminal) : nullptr;
            if (data && data->Kind == KIND_TERMINAL && data->State == 3) targets.push_back(data->Id);
        }
        break;
    default: break;
    }
    CDataTable request;
    request.AddColumn("Id", 3);
    request.AddColumn("Cmd", 1);
    for (const int64_t id : targets) {
        // The table is used again with its columns kept; clearing the rows makes each call carry
        // exactly one terminal.
        request.RemoveAllRows();
        request.AddRows(1);
        request.SetInt64(0, "Id", id);
        request.SetString(0, "Cmd", command);
        // A failed call closes the connection: the server is looked up again for the next.
        CServer* again = GetDocument().GetServer();
        // The first failure ends the loop. With three targets and a failure on the second, the
        // first has its command and the third gets none.
        if (!again || !again->Execute("ExecOnTerminal", &request, nullptr)) return;
    }
}

void CLeftView::OnReboot()
{
    const CWaitCursor wait;
    if (UserPrompts().MessageBox("Reboot Terminal(s)... Are You Sure?", kCaption, MB_YESNO) != IDYES) return;
    // Fetched after the question, as the server may have gone while it was open. With no server
    // the permission test is passed over and ExecOnTerminal returns at once.
    CServer* server = GetDocument().GetServer();
    if (server && server->Version >= 8 && !server->HasPermission("Reboot Terminals")) {
        UserPrompts().MessageBox("You do not have permission to reboot terminals", "Reboot Terminal", MB_OK);
        return;
    }
    ExecOnTerminal("reboot -f");
}

void CLeftView::OnCalibrate()
{
    // The kind affects just the caption here; ExecOnTerminal chooses the terminals from the
    // selection.
    const uint32_t kind = GetDocument().GetSelectedNode().Kind;
    const char* caption = kind == KIND_TERMINAL_GROUP ? "Calibrate the touchscreen of all Terminals in this group"
                          : kind == KIND_TERMINAL     ? "Calibrate the touchscreen on this terminal"
                                                      : "Calibrate touchscreens";
    if (UserPrompts().MessageBox("Are you sure?", caption, MB_YESNO) == IDYES) ExecOnTerminal("/bin/touchcal");
}

// The column stores the opposite of `enable`: enabling writes NO and disabling writes YES. Being
// an UPDATE, it changes nothing for a terminal that has no Disabled row. The unused server
// parameter is there because EnableDisable calls this through a member pointer with that
// signature.
void CLeftView::BuildTerminalDisabledSql(CServer&, int64_t terminal, bool enable, std::vector<std::string>& batch)
{
    batch.push_back(std::string("UPDATE Terminals SET Value = '") + (enable ? "NO" : "YES") + "' WHERE TerminalId = " +
                    SqlId(terminal) + " AND Attribute = 'Disabled'");
}

// The counterpart for the Users table; its signature must stay equal to BuildTerminalDisabledSql,
// as both are passed to `collect`.
void CLeftView::BuildUserDisabledSql(CServer&, int64_t user, bool enable, std::vector<std::string>& batch)
{
    batch.push_back(std::string("UPDATE Users SET Value = '") + (enable ? "NO" : "YES") + "' WHERE UserId = " + SqlId(user) +
                    " AND Attribute = 'Disabled'");
}

// Gathers one UPDATE for each object whose state really changes and sends them as one batch.
// Terminal servers are the exception: they go through a procedure of their own.
void CLeftView::EnableDisable(bool enable)
{
    const CWaitCursor wait;
    CServer* server = GetDocument().GetServer();
    if (!server) return;
    const TREEITEMDATA node = GetDocument().GetSelectedNode();
    std::vector<std::string> batch;
    // Objects of the type whose state would change, from the properties procedure's answer.
    const auto collect = [&](const std::vector<int64_t>& ids, const char* procedure, const char* idColumn, const char* type,
                             void (CLeftView::*build)(CServer&, int64_t, bool, std::vector<std::string>&)) {
        // One call reads the properties of all objects, and the ids are then looked up in the
        // answer, so the number of calls does not grow with the group.
        const CAttributeRows rows(ReadTypeAndDisabled(*server, procedure), idColumn);
        for (const int64_t id : ids) {
            // The ids below a node include nested groups, which have another type and must not be
            // changed.
            if (rows.Get(id, "Type") != type) continue;
            // Equal values mean there is work to do: a disabled object with `enable` true, or an
            // enabled one with `enable` false. An object already in the wanted state is left out.
            if (IsYes(rows.Get(id, "Disabled")) == enable) (this->*build)(*server, id, enable, batch);
        }
    };
    switch (node.Kind) {
    case KIND_TERMINAL_GROUP:
        collect(IdsBelow(server->TerminalTree, node.Id), "TerminalProps", "TerminalId", "Terminal", &CLeftView::BuildTerminalDisabledSql);
        break;
    case KIND_TERMINALS_FOLDER:
        // Id 0 is the top of the tree, so this covers the terminals of all groups.
        collect(IdsBelow(server->TerminalTree, 0), "TerminalProps", "TerminalId", "Terminal", &CLeftView::BuildTerminalDisabledSql);
        break;
    case KIND_TERMINAL:
        // For a single terminal the state shown in the tree is enough, which saves the procedure
        // call.
        if (HTREEITEM terminal = FindTerminalInFolder(node.Id))
            if (bool(CTreeCtrlEx::GetItemData(terminal)->Disabled) == enable) BuildTerminalDisabledSql(*server, node.Id, enable, batch);
        break;
    case KIND_USER_GROUP:
        collect(IdsBelow(server->UserTree, node.Id), "UserProps", "UserId", "User", &CLeftView::BuildUserDisabledSql);
        break;
    case KIND_USER:
        if (HTREEITEM user = FindUserInFolder(node.Id))
            if (bool(CTreeCtrlEx::GetItemData(user)->Disabled) == enable) BuildUserDisabledSql(*server, node.Id, enable, batch);
        break;
    case KIND_TERMINAL_SERVER: {
        CDataTable request;
        request.AddColumn("Server", 3);
        // AddRows gives the index of the row it added, which is used directly as the row to fill.
        request.SetInt64(request.AddRows(1), "Server", node.Id);
        server->Execute(enable ? "EnableTerminalServer" : "DisableTerminalServer", &request, nullptr);
        return;
    }
    default: return;
    }
    // Nothing changes state: no round trip.
    if (!batch.empty()) server->SqlQueries(batch);
}

// Packs the dialog's fields into a one-row table, turns it into bytes and queues these as the data
// of a ShowDialog command. The column names are part of what the terminal receives, so they cannot
// be renamed on this side alone.
void CLeftView::SendTerminalMessage(CServer& server, int64_t terminal, const std::string& title, const std::string& message,
                                    const std::string& buttons, uint32_t timeout)
{
    CDataTable parameters;
    parameters.AddColumn("Title", 1);
    parameters.AddColumn("Message", 1);
    parameters.AddColumn("Buttons", 1);
    parameters.AddColumn("Timeout", 2);
    parameters.AddRows(1);
    parameters.SetString(0, "Title", title);
    parameters.SetString(0, "Message", message);
    parameters.SetString(0, "Buttons", buttons);
    parameters.SetInt(0, "Timeout", int(timeout));
    std::string bytes;
    parameters.ToBuffer(bytes);
    server.InsertTerminalCommand(terminal, "", "ShowDialog", "", bytes, false);
}

void CLeftView::OnSendMessage()
{
    const CWaitCursor wait;
    // A copy, taken before the dialog opens: the message goes to the node selected at that time,
    // even if the selection changes meanwhile.
    const TREEITEMDATA node = GetDocument().GetSelectedNode();
    // A user node's SecondId is the terminal the user is logged in on; a value below 1 means there
    // is none to send to.
    if (node.Kind == KIND_USER && node.SecondId < 1) {
        UserPrompts().MessageBox("User must be logged in to send a message", "Send Message to Terminal", MB_OK);
        return;
    }
    const bool group = node.Kind == KIND_TERMINAL_GROUP || node.Kind == KIND_USER_GROUP;
    if (!group && node.Kind != KIND_TERMINAL && node.Kind != KIND_USER) return;
    if (group && !GetDocument().GetServer()) return;
    CSendTerminalMsgDlg dialog(this);
    if (dialog.DoModal() != IDOK) return;
    // The dialog ran events: the server may have gone meanwhile.
    CServer* server = GetDocument().GetServer();
    if (!server) return;
    std::vector<int64_t> terminals;
    if (node.Kind == KIND_TERMINAL) {
        terminals.push_back(node.Id);
    } else if (node.Kind == KIND_USER) {
        terminals.push_back(node.SecondId);
    } else if (node.Kind == KIND_TERMINAL_GROUP) {
        // Just the terminals that are up are kept for a group. A single terminal selected directly
        // is sent the message without this test.
        terminals = UpTerminals(*server, IdsBelow(server->TerminalTree, node.Id));
    } else {
        const std::vector<int64_t> users = IdsBelow(server->UserTree, node.Id);
        if (users.empty()) return;
        const CDataTable rows =
            QueryRows(*server, "SELECT UserId, TerminalId FROM UserProperties WHERE " + IdSetCondition("UserId", users));
        // KeepFound leaves the users that have a row, so FindRowInt64 finds one for each and the
        // row index is valid.
        for (const int64_t user : KeepFound(users, Column(rows, "UserId")))
            terminals.push_back(rows.GetInt64(rows.FindRowInt64("UserId", user), "TerminalId"));
    }
    for (const int64_t terminal : terminals) SendTerminalMessage(*server, terminal, dialog.messageTitle, dialog.messageText, "OK", 0);
}

// One LogoffUser command is built per login row, so a user logged in on two terminals adds two
// statements. An empty statement is left out of the batch.
void CLeftView::BuildLogoffSql(CServer& server, int64_t user, std::vector<std::string>& batch)
{
    const CDataTable logins = QueryRows(server, "SELECT TerminalId FROM UserLogin WHERE UserId = " + SqlId(user));
    for (const int64_t terminal : Column(logins, "TerminalId")) {
        std::string sql = server.BuildTerminalCommandSql(terminal, "", "LogoffUser", "", "", false);
        if (!sql.empty()) batch.push_back(std::move(sql));
    }
}

// The logins are read once to find which users of the group are logged in, and BuildLogoffSql runs
// its own query for just those. With 50 users and 2 of them logged in this takes 3 login queries
// instead of 50.
void CLeftView::BuildGroupLogoffSql(CServer& server, int64_t group, std::vector<std::string>& batch)
{
    const std::vector<int64_t> users = IdsBelow(server.UserTree, group);
    const CDataTable logins = QueryRows(server, "SELECT * FROM UserLogin");
    for (const int64_t user : KeepFound(users, Column(logins, "UserId"))) BuildLogoffSql(server, user, batch);
}

// The server is fetched after the question, as it may have gone while the box was open. A node of
// another kind ends the command there.
void CLeftView::OnRebootTerminalServer()
{
    const TREEITEMDATA node = GetDocument().GetSelectedNode();
    if (UserPrompts().MessageBox("Are you sure?", "Reboot Terminal Server " + node.Name, MB_YESNO) != IDYES) return;
    CServer* server = GetDocument().GetServer();
    if (!server || node.Kind != KIND_TERMINAL_SERVER) return;
    CDataTable request;
    request.AddColumn("id", 3);
    request.AddColumn("Reboot", 3);
    request.AddRows(1);
    request.SetInt64(0, "id", node.Id);
    request.SetInt64(0, "Reboot", 1);
    CDataTable answer;
    // A failed call ends without a further message from here.
    if (!server->Execute("ShutdownServer", &request, &answer)) return;
    // The procedure can succeed and still return a text in its first cell, which is shown to the
    // user. Both counts are tested first, because the cell exists only in a non-empty table.
    if (answer.GetRowCount() > 0 && answer.GetColumnCount() > 0 && !answer.GetStringAt(0, 0).empty())
        UserPrompts().MessageBox(answer.GetStringAt(0, 0), "Reboot Terminal Server", MB_OK);
}

// Jumps between a terminal and the user logged in on it. SecondId holds the id of the other side,
// so a terminal looks for a user and a user for a terminal; -1 means there is no partner, and
// other kinds have nothing to go to.
void CLeftView::OnGoTo()
{
    const TREEITEMDATA node = GetDocument().GetSelectedNode();
    if (node.SecondId == -1) return;
    HTREEITEM found = node.Kind == KIND_TERMINAL ? FindUserInFolder(node.SecondId)
                      : node.Kind == KIND_USER   ? FindTerminalInFolder(node.SecondId)
                                                 : nullptr;
    if (!found) return;
    GetTreeCtrl().scrollToItem(found);
    GetTreeCtrl().SelectAndNotify(found);
}
