/*
 * Loads, changes, checks and saves the settings of one user or group, held in Properties with one
 * row per attribute. In a row, Value is the object's own setting, GroupValue the one in effect,
 * and ValueFromGroup the id of the group it comes from, 0 when it is not inherited. The
 * constructors load everything, SetParentId and CopyFrom rework the rows in memory, and Write
 * stores them. Overrides, permissions and schedule are tables of their own tied to the same object
 * id, so a new object needs its id before they are saved.
 */
#include "UserConfiguration.h"

#include "ConfigurationTable.h"
#include "ConsoleClock.h"
#include "ConstructSql.h"
#include "ScheduledEventDataClassFactory.h"
#include "Server.h"
#include "StringEx.h"
#include "TimeEx.h"
#include "TreeItemData.h"

namespace {

// The console clock's local time as an OLE automation date.
double NowAsOleDate()
{
    SYSTEMTIME time{};
    double date = 0;
    // A failure of either conversion gives 0 instead of an error.
    if (!CTimeEx(int64_t(ConsoleClock().GetTime())).GetAsSystemTime(time) || !SystemTimeToOleDate(time, date)) return 0;
    return date;
}

// The object a source's attribute comes from: the group it inherits it from, else the source.
int64_t SourceObject(const CDataTable& source, int64_t sourceId, const char* attribute)
{
    // A missing attribute counts as not inherited. With source 12, a ValueFromGroup of 5 gives 5,
    // while 0 or no row gives 12.
    const int64_t row = FindAttributeRow(source, attribute);
    const int64_t group = row < 0 ? 0 : source.GetInt64(row, "ValueFromGroup");
    return group != 0 ? group : sourceId;
}

} // namespace

// Opens an existing object. A standard exception from Load stops here, so the object still gets
// constructed with whatever was loaded by then, and the status text is cleared either way.
CUserConfiguration::CUserConfiguration(CServer* server, const TREEITEMDATA& item, int64_t parentId)
    : CNodeConfiguration(server, item, parentId)
{
    CreateRight = "Create Users";
    EditRight = "Edit Users";
    Properties.KeyColumn = "UserId";
    SetStatus("Loading Configuration for " + Name);
    try {
        Load(GetId());
    } catch (const std::exception&) {
    }
    SetStatus("");
}

// Opens an object that is yet to be created: the id -1 makes Load take the defaults instead of
// stored properties.
CUserConfiguration::CUserConfiguration(CServer* server, int64_t parentId, int kind)
    : CNodeConfiguration(server, parentId, kind)
{
    CreateRight = "Create Users";
    EditRight = "Edit Users";
    Properties.KeyColumn = "UserId";
    SetStatus("Loading Configuration for " + Name);
    try {
        Load(-1);
    } catch (const std::exception&) {
    }
    SetStatus("");
}

CUserConfiguration::~CUserConfiguration() = default;

// The properties go first because LoadOverrides asks whether TerminalServerGroup is inherited.
void CUserConfiguration::Load(int64_t nodeId)
{
    if (nodeId < 0)
        LoadDefaults();
    else
        LoadProperties(nodeId, Properties);
    LoadOverrides(nodeId);
    LoadSchedule(nodeId, Schedule);
    Permissions.SetServer(Server);
    Permissions.Load("user", nodeId, true);
}

// Reads the attribute rows of any user or group into the given table, so it also serves for the
// parent group and for the source of a copy. False means no server or a failed call.
bool CUserConfiguration::LoadProperties(int64_t nodeId, CDataTable& table)
{
    if (!Server) return false;
    CDataTable request;
    request.AddColumn("id", 3);
    request.SetInt64At(request.AddRows(1), 0, nodeId);
    if (!Server->Execute("UserProps", &request, &table)) return false;
    table.AddKeyColumn("Id");
    return true;
}

// Starts from the server's defaults and lays the settings of the future parent group over them.
// Only GroupValue and ValueFromGroup change in that step; Value keeps the default as the user's
// own setting.
void CUserConfiguration::LoadDefaults()
{
    if (!Server) return;
    const CDataTable request;
    if (!Server->Execute("UserDefaults", &request, &Properties)) return;
    Properties.AddKeyColumn("Id");
    CDataTable group;
    if (NewParentId != 0 && LoadProperties(NewParentId, group)) {
        for (int64_t row = 0; row < Properties.GetRowCount(); ++row) {
            const int64_t groupRow = FindAttributeRow(group, Properties.GetString(row, "Attribute"));
            if (groupRow < 0) continue;
            const int64_t inheritedFrom = group.GetInt64(groupRow, "ValueFromGroup");
            // A group hands an attribute down when it sets UseGroupValue itself or inherits the
            // attribute from further up.
            if (group.GetInt64(groupRow, "UseGroupValue") != 1 && inheritedFrom == 0) continue;
            Properties.SetString(row, "GroupValue", group.GetString(groupRow, "GroupValue"));
            // Names the group that really holds the value: under parent 8, an attribute that 8
            // inherits from 3 gets 3, and one that 8 sets itself gets 8.
            Properties.SetInt64(row, "ValueFromGroup", inheritedFrom != 0 ? inheritedFrom : NewParentId);
        }
    }
    if (IsNew) {
        if (const int64_t row = Properties.FindAttribute("PasswordChangeTimestamp"); row >= 0)
            Properties.SetDouble(row, "Value", NowAsOleDate());
    }
    // These rows came from the defaults and are not stored for this object yet, so all of them
    // count as added.
    MarkAllAdded(Properties);
}

void CUserConfiguration::LoadOverrides(int64_t nodeId)
{
    Overrides.Server = Server;
    Overrides.SetObject("User", nodeId);
    if (!Server) return;
    // With an inherited terminal server group the object has no overrides of its own to read, so
    // the table gets just its columns.
    if (IsValueFromGroup("TerminalServerGroup") != 0)
        Server->LoadTableSchema(Overrides, "ConfigurationOverride");
    else
        Overrides.Load();
    Server->ApplyTableSchema(Overrides, "ConfigurationOverride");
}

// Moves the object in memory and works out again what it inherits; the move reaches the database
// in Write. The id -1 stands for no group and is passed to the base class as 0.
void CUserConfiguration::SetParentId(int64_t groupId)
{
    CNodeConfiguration::SetParentId(std::max<int64_t>(groupId, 0));
    if (groupId == -1) {
        for (int64_t row = 0; row < Properties.GetRowCount(); ++row) {
            if (Properties.GetInt64(row, "ValueFromGroup") == 0) continue;
            Properties.SetInt64(row, "ValueFromGroup", 0);
            // Without a group the value in effect becomes the object's own, so leaving the group
            // does not change how the user behaves.
            Properties.SetString(row, "Value", Properties.GetString(row, "GroupValue"));
        }
        return;
    }
    CDataTable group;
    if (!LoadProperties(groupId, group)) return;
    for (int64_t groupRow = 0; groupRow < group.GetRowCount(); ++groupRow) {
        const int64_t row = Properties.FindAttribute(group.GetString(groupRow, "Attribute"));
        if (row < 0) continue;
        const int64_t inheritedFrom = group.GetInt64(groupRow, "ValueFromGroup");
        // The same rule as in LoadDefaults. Value stays untouched, so the user's own setting comes
        // back when a later group does not hand the attribute down.
        if (inheritedFrom != 0 || group.GetInt64(groupRow, "UseGroupValue") == 1) {
            Properties.SetInt64(row, "ValueFromGroup", inheritedFrom != 0 ? inheritedFrom : groupId);
            Properties.SetString(row, "GroupValue", group.GetString(groupRow, "GroupValue"));
        } else {
            Properties.SetInt64(row, "ValueFromGroup", 0);
            // Nothing is inherited here, so the value in effect has to equal the own one;
            // otherwise the old group's value would linger.
            Properties.SetString(row, "GroupValue", Properties.GetString(row, "Value"));
        }
    }
}

bool CUserConfiguration::CheckName(std::string& message, bool skip)
{
    if (!CNodeConfiguration::CheckName(message, skip)) return false;
    // Without a server, or with skip set, the base class's check alone decides.
    if (skip || !Server) return true;
    CComSqlQuery query;
    query.SetTable("Users", CConstructSql::StatementSelect);
    query.AddColumn("count()");
    query.AddWhereString("Attribute", "Name", "=", "AND", true);
    // Lower case on both sides makes "Anna" and "anna" clash. The name becomes part of the SQL
    // text, so its quotes must be escaped or a name like O'Neil would break the statement.
    query.AddWhereClause("lower(Value) = lower('" + SqlEscapeQuotes(Name) + "')", "AND");
    // Leaves out the object itself, or saving it under its present name would count as a
    // duplicate.
    query.AddWhereInt64("UserId", GetId(), "!=", "AND");
    CDataTable result;
    if (Server->Query(query, result) && result.GetRowCount() > 0 && result.GetColumnCount() > 0
        && result.GetInt64At(0, 0) > 0) {
        message = "Duplicate User Name";
        return false;
    }
    return true;
}

bool CUserConfiguration::CheckCardNumber(std::string& message)
{
    const std::string card = GetValue("CardNumber");
    // Groups and empty card numbers are not checked.
    if (GetValue("Type") == "Group" || card.empty() || !Server) return true;
    CComSqlQuery query;
    query.SetTable("Users", CConstructSql::StatementSelect);
    query.AddColumn("UserId");
    query.AddWhereString("Attribute", "CardNumber", "=", "AND", true);
    query.AddWhereInt64("UserId", GetId(), "!=", "AND");
    query.AddWhereString("Value", card, "=", "AND", true);
    CDataTable holders;
    // A failed query passes the check just as an unused number does.
    if (!Server->Query(query, holders) || holders.GetRowCount() == 0 || holders.GetColumnCount() == 0) return true;

    // The number is taken at this point; the second query only finds the holder's name for the
    // message, and its failure merely gives a more general text.
    CComSqlQuery name;
    name.SetTable("Users", CConstructSql::StatementSelect);
    name.AddColumn("Value");
    name.AddWhereString("Attribute", "Name", "=", "AND", true);
    name.AddWhereInt64("UserId", holders.GetInt64At(0, 0), "=", "AND");
    CDataTable names;
    if (Server->Query(name, names) && names.GetRowCount() > 0 && names.GetColumnCount() > 0)
        message = "User " + names.GetStringAt(0, 0) + " is already assigned that Card Number";
    else
        message = "Duplicate Card Number";
    return false;
}

bool CUserConfiguration::Validate(std::string* message, bool skip)
{
    if (!CanSave()) return false;
    // A caller that passes no message gets the base class's plain name test, which leaves out the
    // duplicate query in CheckName.
    if (message ? !CheckName(*message, skip) : !IsNameValid(skip)) return false;
    if (skip) return true;
    // The card check needs somewhere to write its text even when the caller wants none.
    std::string scratch;
    return CheckCardNumber(message ? *message : scratch);
}

bool CUserConfiguration::ValidatePassword(const std::string& password, std::string& message)
{
    if (!Server) return false;
    CDataTable request;
    request.AddColumn("UserId", 3);
    for (const char* column : {"Password", "Attribute", "Value"}) request.AddColumn(column, 1);
    // One row for each rule; the user id and the password stand in the first row only.
    request.AddRows(4);
    request.SetInt64(0, "UserId", GetId());
    request.SetString(0, "Password", password);
    const char* rules[] = {"MinimumPasswordLength", "PasswordMustHaveNumber", "PasswordMustHaveCapital",
                           "PasswordMustHaveSymbol"};
    for (int64_t row = 0; row < 4; ++row) {
        request.SetString(row, "Attribute", rules[row]);
        // Sends the rule values as this object holds them, so edits not yet saved already count.
        request.SetString(row, "Value", GetValue(rules[row]));
    }
    CDataTable verdict;
    if (!Server->Execute("ValidateUserPassword", &request, &verdict)) return false;
    // Any answer but OK is the refusal text for the caller; an empty answer also refuses, with an
    // empty message.
    const std::string text =
        verdict.GetRowCount() > 0 && verdict.GetColumnCount() > 0 ? verdict.GetStringAt(0, 0) : std::string();
    if (text == "OK") {
        message.clear();
        return true;
    }
    message = text;
    return false;
}

// Takes over the settings of another object in memory, keeping this one's identity and its place
// in the groups.
void CUserConfiguration::CopyFrom(int64_t sourceId)
{
    if (!IsConnected() || sourceId == GetId()) return;
    CDataTable source;
    if (!LoadProperties(sourceId, source)) return;
    // Puts this object's own name, card number and type into the source rows, so the loop below
    // writes them back instead of the source's.
    for (const char* attribute : {"Name", "CardNumber", "Type"}) {
        const int64_t row = FindAttributeRow(source, attribute);
        if (row < 0) continue;
        const std::string own = GetOwnValue(attribute);
        source.SetString(row, "Value", own);
        source.SetString(row, "GroupValue", own);
    }
    for (int64_t row = 0; row < Properties.GetRowCount(); ++row) {
        const int64_t sourceRow = FindAttributeRow(source, Properties.GetString(row, "Attribute"));
        if (sourceRow < 0) continue;
        // Copies the value in effect, not the source's own: Value NO with an inherited GroupValue
        // YES arrives here as YES.
        Properties.SetString(row, "Value", source.GetString(sourceRow, "GroupValue"));
        Properties.SetInt64(row, "UseGroupValue", source.GetInt64(sourceRow, "UseGroupValue"));
        // An inherited attribute keeps showing its group's value; the copied one waits in Value.
        if (Properties.GetInt64(row, "ValueFromGroup") == 0)
            Properties.SetString(row, "GroupValue", source.GetString(sourceRow, "GroupValue"));
    }
    // Inherited permissions and schedules stay with the group. Otherwise the copy reads from the
    // object that really holds them, which may be a group above the source.
    if (IsValueFromGroup("Permissions") == 0) CopyPermissions(SourceObject(source, sourceId, "Permissions"));
    if (IsValueFromGroup("Schedule") == 0) CopySchedule(SourceObject(source, sourceId, "Schedule"));
}

// Matches the rows by accessgroup: with 1 and 2 here and 2 and 3 at the source, 1 goes, 2 stays as
// it is and 3 is appended.
void CUserConfiguration::CopyPermissions(int64_t sourceId)
{
    CObjectPermissions copied(Server);
    copied.Load("user", sourceId, true);
    CTableRowArray gone;
    // Collects the row numbers first, since removing rows inside the loop would shift those still
    // to be visited.
    for (int64_t row = 0; row < Permissions.Rows.GetRowCount(); ++row)
        if (copied.Rows.FindRowInt64("accessgroup", Permissions.Rows.GetInt64(row, "accessgroup")) < 0)
            gone.Add(uint64_t(row));
    Permissions.Rows.RemoveRowList(gone);
    if (Permissions.Rows.GetColumnCount() == 0) copied.Rows.CopyStructureTo(Permissions.Rows);
    for (int64_t row = 0; row < copied.Rows.GetRowCount(); ++row) {
        if (Permissions.Rows.FindRowInt64("accessgroup", copied.Rows.GetInt64(row, "accessgroup")) >= 0) continue;
        Permissions.Rows.AppendRows(copied.Rows, row, 1);
        const int64_t added = Permissions.Rows.GetRowCount() - 1;
        Permissions.Rows.SetRowState(added, 2);
        // The appended row still names the source object, so it is bound to this one.
        Permissions.Rows.SetString(added, "objecttype", "user");
        Permissions.Rows.SetInt64(added, "objectid", GetId());
    }
}

// Replaces the schedule as a whole, where CopyPermissions merges row by row. The source's rows
// become event objects, which then write themselves into new rows here.
void CUserConfiguration::CopySchedule(int64_t sourceId)
{
    CEventScheduleUserConfiguration copied;
    copied.SetServer(Server);
    copied.SetObjectId(sourceId, Kind);
    copied.LoadForObject();
    // Must follow the load, which would otherwise read this object's own schedule.
    copied.SetObjectId(GetId(), Kind);
    CScheduledEventDataArray events;
    CScheduledEventDataClassFactory().CreateAll(copied.Rows, events, Kind);
    while (Schedule.Rows.GetRowCount() > 0) Schedule.DeleteRowAt(0);
    if (Schedule.Rows.GetColumnCount() == 0) copied.Rows.CopyStructureTo(Schedule.Rows);
    const int64_t first = Schedule.Rows.AddRows(int64_t(events.size()));
    for (size_t i = 0; i < events.size(); ++i) events[i]->WriteRow(Schedule.Rows, first + int64_t(i));
    MarkAllAdded(Schedule.Rows);
}

int64_t CUserConfiguration::CreateUser(const std::string& name, int64_t parentId)
{
    SetStatus("Creating " + name);
    // A negative id means the insert failed; the rows then keep their old user id.
    const int64_t id = Properties.InsertNewObject("UserTree", "ParentId", parentId);
    if (id >= 0) {
        Properties.NodeId = id;
        // The rows were loaded without a real user id, and saving them needs the new one in each.
        for (int64_t row = 0; row < Properties.GetRowCount(); ++row) Properties.SetInt64(row, "UserId", id);
    }
    SetStatus("");
    return id;
}

// Saves in a fixed order: the object or its move, properties, overrides, permissions, schedule. A
// part that fails makes the result false but does not keep the later parts from being saved.
bool CUserConfiguration::Write(QWidget*)
{
    if (!Server) return false;
    bool saved = true;
    // Remembered now because IsNew no longer tells after the creation, while the unlock at the end
    // depends on it.
    const bool created = IsNew;
    if (IsNew) {
        SetStatus("Creating " + Name);
        const int64_t id = CreateUser(Name, NewParentId);
        // A refused insert leaves nothing to save rows under.
        if (id < 0) {
            SetStatus("");
            return false;
        }
        // From here on the user exists: a second save updates it instead of creating another.
        AdoptCreatedId(id);
        // The schedule was loaded under -1 and has to follow to the new id.
        Schedule.SetObjectId(id, Kind);
    } else {
        SetStatus("Saving " + Name);
        if (IsMoved() && !SaveMove("UserTree", "UserId")) saved = false;
    }
    // A lost connection ends the write; the caller reports it.
    if (WriteConnectionGone()) return false;
    const bool schedule = GetValue("Schedule") == "YES";

    // Saves a copy without the two columns that describe inheritance; Properties itself keeps them
    // for further editing.
    CDataTable rows(Properties);
    rows.RemoveColumn("GroupValue");
    rows.RemoveColumn("ValueFromGroup");
    // The save worked on the copy, so the change marks in Properties must be cleared separately,
    // or the next save would send the same rows again.
    if (Server->SaveTable(rows, "Users", false) == 0)
        ForgetSavedChanges(Properties);
    else
        saved = false;
    if (WriteConnectionGone()) return false;
    // The call stands before saved on purpose: the other way round, an earlier failure would skip
    // it.
    saved = Overrides.Save() == 0 && saved;
    if (WriteConnectionGone()) return false;
    saved = Permissions.Save() == 0 && saved;
    if (WriteConnectionGone()) return false;
    if (schedule) {
        saved = Schedule.Save() == 0 && saved;
    } else {
        // Without a schedule in effect, the object's stored events are deleted, so none stay
        // behind from an earlier setting.
        CComSqlQuery drop;
        drop.SetTable("ScheduledEvents", CConstructSql::StatementDelete);
        drop.AddWhereString("ObjectType", "user", "=", "AND", true);
        drop.AddWhereInt64("ObjectId", GetId(), "=", "AND");
        saved = Server->ExecuteQuery(drop) && saved;
    }
    if (WriteConnectionGone()) return false;
    if (created || LockedByMe) UnlockSelf();
    SetStatus("");
    return saved;
}
