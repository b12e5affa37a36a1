/*
 * Holds the state and behaviour common to configured nodes: attribute rows with inheritance,
 * rights, locking, and the validate, write and finish sequence. Attributes live in Properties,
 * where ValueFromGroup decides whether a read takes the group's value or the node's own, and
 * whether a write is accepted. ValidateAndWrite drives the virtual Validate and Write, and Finish
 * releases the lock at the end. The server group queries at the end work on the ids stored in the
 * TerminalServerGroup attribute.
 */
#include "NodeConfiguration.h"

#include "EventScheduleConfiguration.h"
#include "IdList.h"
#include "Server.h"
#include "ServerConfiguration.h"
#include "StatusLine.h"
#include "StringEx.h"
#include "TreeItemData.h"
#include "UserPrompts.h"

#include <algorithm>

namespace {

// A count query's first cell, 0 when the query failed or gave no row.
int64_t CountOf(CServer* server, CComSqlQuery& query)
{
    CDataTable result;
    if (!server || !server->Query(query, result) || result.GetRowCount() == 0 || result.GetColumnCount() == 0) return 0;
    return result.GetInt64At(0, 0);
}

int64_t CountDisplayClients(CServer* server, const CTableIdArray& ids, const std::string& condition)
{
    // Both conditions are joined with AND, so only groups named in the id list are counted.
    // Callers return early on an empty list.
    CComSqlQuery query;
    query.SetTable("TerminalServerGroups", CConstructSql::StatementSelect);
    query.AddColumn("count()");
    query.AddWhereClause(condition, "AND");
    query.AddWhereClause(SqlIdInList("Id", ids), "AND");
    return CountOf(server, query);
}

} // namespace

// A negative parent becomes 0, so -1 and 0 both mean no parent. LoadedParentId is initialised from
// NewParentId, which works only while NewParentId is declared before it in the class. As the two
// start equal, a new node does not count as moved.
CNodeConfiguration::CNodeConfiguration(CServer* server, int64_t parentId, int kind)
    : NewParentId(std::max<int64_t>(parentId, 0)), LoadedParentId(NewParentId), Kind(kind)
{
    Properties.NodeId = -1;
    SetServer(server);
    IsNew = true;
    InitColumns();
    Overrides.Server = server;
    // A new node has no stored overrides, so only the table's layout is loaded.
    if (server) server->LoadTableSchema(Overrides, "ConfigurationOverride");
}

CNodeConfiguration::CNodeConfiguration(CServer* server, const TREEITEMDATA& item, int64_t parentId)
    : NewParentId(parentId), LoadedParentId(parentId), Name(item.Name), Kind(int(item.Kind))
{
    Properties.NodeId = item.Id;
    SetServer(server);
    InitColumns();
}

CNodeConfiguration::~CNodeConfiguration() = default;

// Both constructors call this after SetServer, because the name server setting is read through
// Server, and after Kind is set, because the table name depends on it.
void CNodeConfiguration::InitColumns()
{
    DefaultNode = false;
    LockedByMe = false;
    Finished = false;
    Properties.KeyColumn = "NodeId";
    CreateRight = "Create";
    EditRight = "Edit";
    Properties.TableName = TableByKind();
    Properties.AttributeColumn = "Attribute";
    Properties.ValueColumn = "GroupValue";
    NameServer = ReadNameServerSetting(Server);
}

// Kinds 4096 and 8192 are stored in Users and the rest in Terminals. Lock and Unlock use the same
// name, so a node is locked in the table that holds its attributes.
std::string CNodeConfiguration::TableByKind() const
{
    return Kind == 4096 || Kind == 8192 ? "Users" : "Terminals";
}

void CNodeConfiguration::SetServer(CServer* server)
{
    Server = server;
    Properties.Server = server;
}

bool CNodeConfiguration::IsConnected() const { return Server && Server->IsConnected(); }

// The member changes in any case, but the Name attribute follows only if its row exists and is not
// inherited. The name is never imposed on members.
void CNodeConfiguration::SetName(const std::string& name)
{
    Name = name;
    SetValue("Name", name, false);
}

void CNodeConfiguration::SetParentId(int64_t groupId) { NewParentId = groupId; }

bool CNodeConfiguration::IsMoved() const { return NewParentId != LoadedParentId; }

bool CNodeConfiguration::Validate(std::string*, bool) { return CanSave(); }

std::string CNodeConfiguration::GetModel() const { return GetOwnValue("MODEL"); }

void CNodeConfiguration::SetModel(const std::string&) {}

bool CNodeConfiguration::Write(QWidget*) { return false; }

bool CNodeConfiguration::IsNameValid(bool skip)
{
    std::string message;
    return CheckName(message, skip);
}

// Counts UTF-8 characters rather than bytes by skipping continuation bytes, whose top two bits are
// 10. An accented letter stored as C3 A9 counts once, because A9 masked with C0 gives 80.
bool IsNameTooLong(const std::string& name)
{
    const auto characters = std::count_if(name.begin(), name.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    return size_t(characters) > kMaxNameCharacters;
}

// Reports only the first rule broken, so the order decides which message appears. The bool
// parameter has no effect in this implementation.
bool CNodeConfiguration::CheckName(std::string& message, bool)
{
    if (Name.find_first_of(" \"!@#$%^&*()+'") != std::string::npos) {
        message = "Name may use letters, numbers, hyphens (-), and underscores (_) only.";
        return false;
    }
    if (Name.empty()) {
        message = "Please enter a name";
        return false;
    }
    if (IsNameTooLong(Name)) {
        message = kNameTooLong;
        return false;
    }
    // The comparison ignores case, so "DEFAULT" is refused too unless DefaultNode is set.
    if (EqualNoCase(Name, "Default") && !DefaultNode) {
        message = "Cannot Use Name 'Default'";
        return false;
    }
    return true;
}

void CNodeConfiguration::CopyFrom(int64_t) {}

// A new node needs the create right and an existing one the edit right, so the answer can change
// once AdoptCreatedId clears IsNew.
bool CNodeConfiguration::CanSave() { return HasPermission(IsNew ? CreateRight : EditRight); }

void CNodeConfiguration::AddExtendedDefaults() {}

void CNodeConfiguration::LoadOverrides(int64_t) {}

// Gives the value in effect. With Value "A" and GroupValue "B" the result is "B" while
// ValueFromGroup is nonzero and "A" otherwise. A missing attribute reads as empty, so use
// HasAttribute to tell it from an empty value.
std::string CNodeConfiguration::GetValue(const std::string& attribute) const
{
    const int64_t row = Properties.FindAttribute(attribute);
    if (row < 0) return {};
    return Properties.GetString(row, Properties.GetInt64(row, "ValueFromGroup") != 0 ? "GroupValue" : "Value");
}

std::string CNodeConfiguration::GetOwnValue(const std::string& attribute) const
{
    const int64_t row = Properties.FindAttribute(attribute);
    return row < 0 ? std::string() : Properties.GetString(row, "Value");
}

std::string CNodeConfiguration::GetGroupValue(const std::string& attribute) const
{
    const int64_t row = Properties.FindAttribute(attribute);
    return row < 0 ? std::string() : Properties.GetString(row, "GroupValue");
}

int64_t CNodeConfiguration::IsValueFromGroup(const std::string& attribute) const
{
    const int64_t row = Properties.FindAttribute(attribute);
    return row < 0 ? 0 : Properties.GetInt64(row, "ValueFromGroup");
}

bool CNodeConfiguration::GetUseGroupValue(const std::string& attribute) const
{
    const int64_t row = Properties.FindAttribute(attribute);
    // Only exactly 1 counts as imposed, unlike ValueFromGroup, where any nonzero value means
    // inherited.
    return row >= 0 && Properties.GetInt64(row, "UseGroupValue") == 1;
}

bool CNodeConfiguration::HasAttribute(const std::string& attribute) const { return Properties.FindAttribute(attribute) >= 0; }

// Silently ignores an attribute that is missing or inherited; AddAttribute is the way to create
// one. On a group each call also rewrites the imposed flag, so passing false withdraws an
// imposition set earlier.
void CNodeConfiguration::SetValue(const std::string& attribute, const std::string& value, bool impose)
{
    const int64_t row = Properties.FindAttribute(attribute);
    if (row < 0 || Properties.GetInt64(row, "ValueFromGroup") != 0) return;
    Properties.SetString(row, "Value", value);
    if (IsGroupKind()) Properties.SetInt64(row, "UseGroupValue", impose ? 1 : 0);
}

void CNodeConfiguration::SetUseGroupValue(const std::string& attribute, bool impose)
{
    const int64_t row = Properties.FindAttribute(attribute);
    if (row < 0 || Properties.GetInt64(row, "ValueFromGroup") != 0 || !IsGroupKind()) return;
    Properties.SetInt64(row, "UseGroupValue", impose ? 1 : 0);
}

// Creates the row or overwrites the existing one, even an inherited one, which then becomes the
// node's own.
void CNodeConfiguration::AddAttribute(const std::string& attribute, const std::string& value, const std::string& type,
                                      bool impose)
{
    int64_t row = Properties.FindAttribute(attribute);
    if (row < 0) row = Properties.AddRows(1);
    Properties.SetInt64(row, Properties.KeyColumn, GetId());
    Properties.SetString(row, "Attribute", attribute);
    Properties.SetInt64(row, "ValueFromGroup", 0);
    Properties.SetString(row, "Value", value);
    // Both columns get the value, so GetValue and GetGroupValue agree on the new row.
    Properties.SetString(row, "GroupValue", value);
    Properties.SetString(row, "Type", type);
    Properties.SetInt64(row, "UseGroupValue", IsGroupKind() && impose ? 1 : 0);
}

void CNodeConfiguration::LoadPermissions()
{
    if (Server) Server->GetPermissions(PermissionNames);
}

bool CNodeConfiguration::HasPermission(const std::string& right)
{
    // The list is fetched on first use and then kept, so rights changed on the server later are
    // not noticed. An empty list is requested again on each call.
    if (PermissionNames.empty()) LoadPermissions();
    return std::find(PermissionNames.begin(), PermissionNames.end(), right) != PermissionNames.end();
}

bool CNodeConfiguration::Lock(int64_t nodeId)
{
    bool locked = false;
    // Two results have to agree: the call itself must succeed and the server must report the lock
    // as taken.
    return Server && Server->Lock(TableByKind(), nodeId, locked, false) && locked;
}

bool CNodeConfiguration::Unlock(int64_t nodeId)
{
    bool done = false;
    return Server && Server->Unlock(TableByKind(), nodeId, done, false) && done;
}

bool CNodeConfiguration::UnlockSelf() { return Unlock(GetId()); }

// The server and the object id are set first because the load depends on them. An id of -1 has no
// stored rows, so only the columns are prepared.
void CNodeConfiguration::LoadSchedule(int64_t nodeId, CEventScheduleConfiguration& schedule)
{
    schedule.SetServer(Server);
    schedule.SetObjectId(nodeId, Kind);
    if (nodeId == -1)
        schedule.LoadSchema();
    else
        schedule.LoadForObject();
}

// Sends the node's id in a one-cell table and appends the first column of each answer row. Entries
// already in changes are kept.
void CNodeConfiguration::GetIntegrityChanges(std::vector<std::string>& changes)
{
    if (!Server) return;
    CDataTable input;
    input.AddColumn("Id", 3);
    input.SetInt64At(input.AddRows(1), 0, GetId());
    CDataTable output;
    if (!Server->Execute("IntegrityCheck", &input, &output) || output.GetColumnCount() == 0) return;
    for (int64_t row = 0; row < output.GetRowCount(); ++row) changes.push_back(output.GetStringAt(row, 0));
}

void CNodeConfiguration::RunIntegrityCheck(QWidget*)
{
    std::vector<std::string> changes;
    GetIntegrityChanges(changes);
    if (changes.empty()) return;
    std::string text = "The following changes were made : \n";
    for (const std::string& change : changes) text += change + "\n";
    UserPrompts().MessageBox(text, "Corviskline Integrity Check", MB_OK);
}

// A second call returns at once, so the check is not repeated and the lock is not released twice.
// The integrity check runs before the unlock, while a lock taken by this console is still held.
bool CNodeConfiguration::Finish(QWidget* window)
{
    if (Finished) return true;
    RunIntegrityCheck(window);
    if (LockedByMe) UnlockSelf();
    SetStatus("");
    Finished = true;
    return true;
}

bool CNodeConfiguration::SaveWithUI(QWidget* window) { return ValidateAndWrite(window); }

void CNodeConfiguration::SetStatus(const std::string& text)
{
    ShowStatusText(text);
}

// Does more than test: when the connection is gone it also clears the status text and shows a
// message.
bool CNodeConfiguration::ConnectionLost() const
{
    if (IsConnected()) return false;
    SetStatus("");
    UserPrompts().MessageBox("Connection to Server Lost", "COM Error", MB_OK);
    return true;
}

// True does not prove that the node was saved, because a connection lost on the way also returns
// true. False means that validation or the write failed while the connection was not lost.
bool CNodeConfiguration::ValidateAndWrite(QWidget* window)
{
    // Taken at the start so that a node edited without any connection is not reported as having
    // lost one.
    const bool wasConnected = IsConnected();
    const auto lost = [&] { return wasConnected && ConnectionLost(); };
    std::string message;
    const bool valid = Validate(&message, false);
    // Tested before the validation result, since a check that failed for want of a server would
    // otherwise show a misleading configuration error.
    if (lost()) return true;
    if (!valid) {
        UserPrompts().MessageBox(message, "Configuration Error", MB_OK);
        return false;
    }
    const bool written = Write(window);
    if (lost()) return true;
    return written;
}

// Reads the value in effect, so a list imposed by a group above is used in place of the node's
// own.
CTableIdArray CNodeConfiguration::DisplayClientIds() const { return ParseIdList(GetValue("TerminalServerGroup")); }

int CNodeConfiguration::CountWorkstationGroups(const CTableIdArray& ids)
{
    // With no ids there is nothing to match, so the answer is given without a query.
    if (ids.IsEmpty()) return 0;
    const int64_t count = CountDisplayClients(Server, ids, "[GroupType]='WORKSTATION'");
    return count > 0 ? int(count) : 0;
}

bool CNodeConfiguration::HasTerminalServicesGroup(const CTableIdArray& ids)
{
    if (ids.IsEmpty()) return false;
    return CountDisplayClients(Server, ids, "[GroupType] IN ('RDP','CDS','METAFRAME')") > 0;
}

bool CNodeConfiguration::HasFallomirGroup(const CTableIdArray& ids)
{
    if (ids.IsEmpty()) return false;
    return CountDisplayClients(Server, ids, "[Fallomir]=1") > 0;
}

int CNodeConfiguration::GetWorkstationGroupCount()
{
    // Without server groups the node counts as having one workstation group. The two methods below
    // answer the same case with fixed values as well.
    if (GetValue("UseServerGroups") == "NO") return 1;
    return CountWorkstationGroups(DisplayClientIds());
}

bool CNodeConfiguration::UsesTerminalServicesGroup()
{
    if (GetValue("UseServerGroups") == "NO") return true;
    return HasTerminalServicesGroup(DisplayClientIds());
}

bool CNodeConfiguration::UsesFallomir()
{
    if (GetValue("UseServerGroups") == "NO") return false;
    return HasFallomirGroup(DisplayClientIds());
}

// Returns an index into the node's id list, not a group id, or -1 when there is none. The given
// position itself is not examined: forward from 2 starts at 3, and backward from 2 starts at 1.
int CNodeConfiguration::FindWorkstationGroup(int position, bool forward)
{
    const CTableIdArray ids = DisplayClientIds();
    const int count = int(ids.GetCount());
    int start = 0;
    if (forward) {
        start = position < 0 ? 0 : position + 1;
    } else {
        // A negative position going backward is taken as the last index, so with four ids it
        // becomes 3 and the search starts at 2.
        if (position < 0) position = count - 1;
        if (position <= 0) return -1;
        start = position - 1;
    }
    if (count == 0 || start >= count) return -1;

    CComSqlQuery query;
    query.SetTable("TerminalServerGroups", CConstructSql::StatementSelect);
    query.AddColumn("id");
    query.AddWhereString("GroupType", "WORKSTATION", "=", "AND", true);
    query.AddWhereClause(SqlIdInList("Id", ids), "AND");
    CDataTable workstations;
    if (!Server || !Server->Query(query, workstations)) return -1;
    // The query returns matches in no set order, so the list is walked in its own order and each
    // id is looked up in the result. One query thus serves the whole search.
    const auto isWorkstation = [&](int index) { return workstations.FindRowInt64At(0, ids[index]) >= 0; };
    if (forward) {
        for (int index = start; index < count; ++index)
            if (isWorkstation(index)) return index;
    } else {
        for (int index = start; index >= 0; --index)
            if (isWorkstation(index)) return index;
    }
    return -1;
}

// Turns a new node into an existing one after the server has created it. LockedByMe makes Finish
// release the lock, and the equal parent ids make IsMoved false.
void CNodeConfiguration::AdoptCreatedId(int64_t id)
{
    IsNew = false;
    LockedByMe = true;
    LoadedParentId = NewParentId;
    Permissions.SetObjectId(id);
    Overrides.ObjectId = id;
    // Override rows entered before the node had an id are moved to the new one.
    for (int64_t row = 0; row < Overrides.GetRowCount(); ++row) Overrides.SetInt64(row, "ObjectId", id);
}

// Needs a non-null Server, which the caller has to ensure.
bool CNodeConfiguration::SaveMove(const char* table, const char* idColumn)
{
    CComSqlQuery move;
    move.SetTable(table, CConstructSql::StatementUpdate);
    move.AddSetInt64("ParentId", NewParentId);
    move.AddWhereInt64(idColumn, GetId(), "=", "AND");
    if (!Server->ExecuteQuery(move)) return false;
    // Updated only after success, so a failed move still shows in IsMoved and can be tried again.
    LoadedParentId = NewParentId;
    return true;
}

// Shows no message, unlike ConnectionLost. When the connection drops during a Write started by
// ValidateAndWrite, that method reports the loss afterwards, so the user sees it once.
bool CNodeConfiguration::WriteConnectionGone() const
{
    if (IsConnected()) return false;
    SetStatus("");
    return true;
}
