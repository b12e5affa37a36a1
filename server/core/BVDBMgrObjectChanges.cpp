// The manager's handling of terminal, user and group-tree changes: the in-memory trees follow the
// tables, row changes of one object become one readable event once the object is quiet, and
// disabling queues the commands that go with it.
#include "BVDBMgr.h"

#include "BrevaneQuery.h"
#include "EventHistory.h"
#include "GroupTrees.h"
#include "SqlFunctionsDate.h"
#include "StringArrayEx.h"

#include <cstdio>

// What the reports of one kind of object say.
struct ObjectTexts
{
    // These three names are joined into the SQL of ObjectName, where idVariable is the placeholder
    // the id is bound to.
    const char* table;
    const char* idColumn;
    const char* idVariable;
    // Reported when no Name row can be found.
    const char* fallbackName;
    // Settings column that decides whether history is written for this kind of object.
    const char* option;
    const char* parameter;
    const char* objectType;
    // Settings column passed to RaiseEvent, which reads the configured actions from it. It is
    // separate from the history option, so sending and recording are switched independently.
    const char* eventColumn;
    const char* groupChanged;
    // The three event texts are format strings with exactly one %s for the object's name. The
    // descriptions are stored as they are, so they must not contain a placeholder.
    const char* changedEvent;
    const char* changedDescription;
    const char* createdEvent;
    const char* createdDescription;
    const char* deletedEvent;
    const char* deletedDescription;
};

namespace {

// A changed object is reported once it has been quiet this long.
constexpr uint32_t kQuietMs = 3000;

// Filled by position, so the order has to match the fields of ObjectTexts. Every member is a
// string, and the compiler would not notice two that were swapped.
const ObjectTexts kTerminalTexts = {
    "Terminals", "TerminalId", "$TERMID", "UnknownTerminal", "LogTermConfigEvents", "TerminalConfiguration",
    "terminal", "TerminalConfigEvent", "Terminal group changed", "Terminal ''%s'' configuration changed",
    "Terminal Configuration Changed", "Terminal ''%s'' created", "Terminal Created", "Terminal ''%s'' deleted",
    "Terminal Deleted",
};

const ObjectTexts kUserTexts = {
    "Users", "UserId", "$USERID", "UnknownUser", "LogUserConfigEvents", "UserConfiguration", "user",
    "UserConfigEvent", "User group changed", "User ''%s'' configuration changed", "User Configuration Changed",
    "User ''%s'' created", "User Created", "User ''%s'' deleted", "User Deleted",
};

// A change may carry fewer values than expected. This and DataInt give an empty text or 0 for a
// missing one instead of reading past the end.
std::string DataText(const dbchanged_data& change, size_t index)
{
    return index < change.data.size() ? change.data[index].GetString() : std::string();
}

int64_t DataInt(const dbchanged_data& change, size_t index)
{
    return index < change.data.size() ? change.data[index].GetInt64() : 0;
}

// The object's "Name" attribute, or the fallback name.
std::string ObjectName(CDBThread& database, const ObjectTexts& texts, int64_t id)
{
    CBrevaneQuery query;
    query.SetSql(std::string("select Value from ") + texts.table + " where " + texts.idColumn + " = " +
                 texts.idVariable + " and Attribute = 'Name'");
    // The id is bound as a variable; just the fixed names from ObjectTexts are part of the SQL
    // text.
    query.AddVariable(texts.idVariable, id);
    CDataTable result;
    query.ExecuteInto(database, result);
    return result.GetRowCount() > 0 && result.GetColumnCount() > 0 ? result.GetStringAt(0, 0) : texts.fallbackName;
}

std::string FormatName(const char* format, const std::string& name)
{
    // The first call measures and the second writes. "User ''%s'' created" with "Ann" measures 20
    // characters, and the second call gets 21 to include the terminating zero, which falls on the
    // string's own terminator. A format error yields an empty text.
    const int length = std::snprintf(nullptr, 0, format, name.c_str());
    std::string text(size_t(length > 0 ? length : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, name.c_str());
    return text;
}

}  // namespace

void CBVDBMgr::OnTreeChanged(const dbchanged_data& change)
{
    OnGroupTreeChanged(change, TerminalTree, &kTerminalTexts);
}

void CBVDBMgr::OnUserTreeChanged(const dbchanged_data& change) { OnGroupTreeChanged(change, UserTree, &kUserTexts); }

void CBVDBMgr::OnCameraTreeChanged(const dbchanged_data& change) { OnGroupTreeChanged(change, CameraTree, nullptr); }

// Shared by the three tree tables: rowkey is the node and the first value its parent. The
// manager's own tree is changed at once, the shared trees later from the tables. Passing null for
// texts, as the camera tree does, leaves out the event and the history.
void CBVDBMgr::OnGroupTreeChanged(const dbchanged_data& change, CTree& tree, const ObjectTexts* texts)
{
    const int64_t id = change.rowkey;
    const int64_t parentId = DataInt(change, 0);
    // The lock covers the tree change alone and is released before the queries and events below.
    Lock(INFINITE);
    if (change.operation == "insert") tree.AddNode(id, parentId);
    else if (change.operation == "delete") tree.RemoveNode(id);
    else if (change.operation == "update") tree.MoveNode(id, parentId);
    Unlock();
    // The shared trees are rebuilt once the whole batch is in.
    if (!m_groupTreesChanged) {
        // The flag lets one message stand for a whole batch: of 500 moved nodes, the first posts
        // it and the other 499 find the flag set. If it cannot be posted, the rebuild runs here,
        // since otherwise nothing would clear the flag.
        m_groupTreesChanged = true;
        if (!m_mainQueue || !m_mainQueue->Post(WM_GROUP_TREES_CHANGED, 0, 0)) RebuildGroupTrees();
    }
    // Additions and removals are not reported from here; a moved node means that the object
    // changed its group.
    if (change.operation != "update" || !texts) return;
    CDBThread& database = *GetConfigDB();
    const std::string name = ObjectName(database, *texts, id);
    RaiseEvent(database, texts->eventColumn, texts->groupChanged);
    AddLocalEventHistory(m_historyThread, texts->option, texts->parameter, change.operation, texts->objectType, id,
                         name, change.user, texts->groupChanged, DateToTimestamp(OleNow()));
}

void CBVDBMgr::RebuildGroupTrees()
{
    // Cleared before the tables are read and before the early return, so a later change can ask
    // for another rebuild.
    m_groupTreesChanged = false;
    CDBThread* database = GetConfigDB();
    if (!database) return;
    CDataTable terminals, users, cameras;
    CBrevaneQuery query;
    query.SetSql("Select * from tree");
    query.ExecuteInto(*database, terminals);
    query.SetSql("Select * from usertree");
    query.ExecuteInto(*database, users);
    query.SetSql("Select * from cameratree");
    query.ExecuteInto(*database, cameras);
    GetServerGroupTrees().Rebuild(terminals, users, cameras);
}

// Each row holds one attribute of a terminal, with the values in the order id, attribute, value.
// Disabling and replacing get their own history entry at once; other changes go through
// OnObjectRowChanged and are merged.
void CBVDBMgr::OnTerminalsChanged(const dbchanged_data& change)
{
    CDBThread& database = *GetConfigDB();
    const int64_t terminalId = DataInt(change, 0);
    const std::string attribute = DataText(change, 1);
    const std::string value = DataText(change, 2);
    const bool update = change.operation == "update";
    bool handled = false;
    const auto history = [&](const char* description) {
        AddLocalEventHistory(m_historyThread, kTerminalTexts.option, kTerminalTexts.parameter, change.operation,
                             kTerminalTexts.objectType, terminalId, ObjectName(database, kTerminalTexts, terminalId),
                             change.user, description, DateToTimestamp(OleNow()));
    };
    if (update && attribute == "Disabled") {
        history(value == "YES" ? "Terminal Disabled" : "Terminal Enabled");
        handled = true;
    } else if (update && attribute == "MAC") {
        history("Terminal Replaced");
        handled = true;
    } else if (update && attribute == "Name") {
        // A rename also updates the open connections and removes the terminal's stored RDPLicense
        // row. It is not marked handled, so it still counts as a configuration change below.
        m_parts.connections->RenameTerminal(terminalId, value);
        CBrevaneQuery remove;
        remove.SetSql("delete from TerminalData where TerminalId = $TERMID and Attribute = 'RDPLicense'");
        remove.AddVariable("$TERMID", terminalId);
        remove.Execute(database);
    }
    if (!handled) OnObjectRowChanged(change, PendingTerminalChanges);

    if (!update || attribute != "Disabled") return;
    // A command is queued only for a terminal with at least one row in MonitorConnections. A
    // terminal without one gets the history entry and nothing more.
    CBrevaneQuery count;
    count.SetSql("select count() from MonitorConnections where TerminalId = $TERMID");
    count.AddVariable("$TERMID", terminalId);
    CDataTable connections;
    count.ExecuteInto(database, connections);
    if (connections.GetRowCount() == 0 || connections.GetInt64At(0, 0) <= 0) return;
    CBrevaneQuery command;
    command.SetTable("TerminalCommands", CConstructSql::StatementInsert);
    command.AddValueInt64("TermId", terminalId);
    // Any value other than "YES" enables the terminal, matching the history text chosen above.
    command.AddValueString("CmdFunction", value == "YES" ? "DisableTerminal" : "EnableTerminal", true);
    command.ForwardToMaster = true;
    command.Execute(database);
}

void CBVDBMgr::OnUsersChanged(const dbchanged_data& change)
{
    CDBThread& database = *GetConfigDB();
    const int64_t userId = DataInt(change, 0);
    // Two cases are kept apart: disabling means that the Disabled attribute changed in either
    // direction, disabled that it is now "YES". Both directions are recorded, but only the second
    // logs the user off.
    const bool disabling = change.operation == "update" && DataText(change, 1) == "Disabled";
    const bool disabled = disabling && DataText(change, 2) == "YES";
    if (disabling) {
        AddLocalEventHistory(m_historyThread, kUserTexts.option, kUserTexts.parameter, change.operation,
                             kUserTexts.objectType, userId, ObjectName(database, kUserTexts, userId), change.user,
                             disabled ? "User Disabled" : "User Enabled", DateToTimestamp(OleNow()));
    } else {
        OnObjectRowChanged(change, PendingUserChanges);
    }
    if (!disabled) return;

    // Log the user off wherever the terminals report it logged in.
    CBrevaneQuery query;
    // Terminals report the logged-in user by name in CONTEXTUSER, so the join goes from the user's
    // id through the Name row to that text. One user can be found on several terminals.
    query.SetSql("select TerminalProperties.TerminalId from TerminalProperties join Users on "
                 "Users.Attribute = 'Name' and TerminalProperties.Value = Users.Value "
                 "where TerminalProperties.Property = 'CONTEXTUSER' and Users.UserId = $USERID");
    query.AddVariable("$USERID", userId);
    CDataTable terminals;
    query.ExecuteInto(database, terminals);
    CStringArrayEx statements;
    for (int64_t row = 0; row < terminals.GetRowCount(); ++row) {
        CConstructSql insert;
        insert.SetTable("TerminalCommands", CConstructSql::StatementInsert);
        insert.AddValueInt64("TermId", terminals.GetInt64At(row, 0));
        insert.AddValueString("CmdFunction", "LogoffUser", true);
        insert.AddValueInt64("Permission", kAllRights);
        statements.Add(insert.GetSql());
    }
    // The commands are sent as one batch, and nothing is sent when no terminal reports the user.
    if (!statements.empty()) database.ExecuteQueriesAsSystem(statements, nullptr, kForwardToMaster);
}

// Collects row changes until ReportPendingChanges picks them up. Changes with the same object,
// operation and user share one entry, so ten attributes edited by one user become one report,
// while edits by two users give two.
void CBVDBMgr::OnObjectRowChanged(const dbchanged_data& change, std::vector<dbchanged_data>& pending)
{
    const int64_t objectId = DataInt(change, 0);
    for (dbchanged_data& record : pending) {
        if (DataInt(record, 0) == objectId && record.operation == change.operation && record.user == change.user) {
            // In a pending entry rowkey holds the tick of the latest change, not a row id. Setting
            // it anew restarts the quiet time.
            record.rowkey = TickCount();
            return;
        }
    }
    dbchanged_data record;
    record.operation = change.operation;
    record.user = change.user;
    record.rowkey = TickCount();
    if (change.operation == "update") {
        // An update keeps just the id, because the name is looked up when the report is made and
        // then reflects a rename.
        record.data.push_back(change.data.at(0));
    } else if ((change.operation == "insert" || change.operation == "delete") && DataText(change, 1) == "Name") {
        // Creating or deleting an object touches several rows, and the Name row stands for the
        // whole. Its three values are kept, since a deleted object's name can no longer be
        // queried. Rows of other attributes start no entry.
        record.data.assign(change.data.begin(), change.data.begin() + 3);
        // A deleted object no longer has an id.
        if (change.operation == "delete") record.data[0] = CSqlVariable(change.data[0].GetName(), int64_t(-1));
    } else {
        return;
    }
    pending.push_back(std::move(record));
}

void CBVDBMgr::ReportPendingTerminalChanges() { ReportPendingChanges(PendingTerminalChanges, kTerminalTexts); }

void CBVDBMgr::ReportPendingUserChanges() { ReportPendingChanges(PendingUserChanges, kUserTexts); }

// Reports the entries that have been quiet for more than kQuietMs and leaves the others for a
// later call. Housekeeping calls it on every sixth pass, so a report may come some seconds after
// the quiet time is over.
void CBVDBMgr::ReportPendingChanges(std::vector<dbchanged_data>& pending, const ObjectTexts& texts)
{
    CDBThread& database = *GetConfigDB();
    const uint32_t now = TickCount();
    for (auto it = pending.begin(); it != pending.end();) {
        // Unsigned difference: the tick's wrap-around does no harm.
        if (uint32_t(now - uint32_t(it->rowkey)) <= kQuietMs) {
            ++it;
            continue;
        }
        // Taken out of the list before it is reported, so an exception below cannot make the same
        // entry come up again on each pass. erase returns the next entry, which is why the loop
        // does not advance here.
        const dbchanged_data record = std::move(*it);
        it = pending.erase(it);
        const int64_t objectId = DataInt(record, 0);
        const bool update = record.operation == "update";
        // Updates kept no name and look up the current one; creations and deletions use the name
        // saved in the third value.
        const std::string name = update ? ObjectName(database, texts, objectId) : DataText(record, 2);
        const char* event = update ? texts.changedEvent
                            : record.operation == "insert" ? texts.createdEvent
                                                           : texts.deletedEvent;
        const char* description = update ? texts.changedDescription
                                  : record.operation == "insert" ? texts.createdDescription
                                                                 : texts.deletedDescription;
        RaiseEvent(database, texts.eventColumn, FormatName(event, name));
        AddLocalEventHistory(m_historyThread, texts.option, texts.parameter, record.operation, texts.objectType,
                             objectId, name, record.user, description, DateToTimestamp(OleNow()));
    }
}
