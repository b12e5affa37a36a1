/*
 * Describes the server's runtime tables as data and creates them on a connection. Small helpers
 * build column, tracking and table definitions, BuildRuntimeTables assembles them into one ordered
 * list, and RuntimeTables builds that list once and hands out the same copy afterwards.
 * CreateRuntimeTables walks the list in order, creating a table and then its index, and ends with
 * the triggers that limit the permission of command rows. Constraints, defaults and indexes are
 * raw SQL fragments held as strings, so a column renamed in a definition must also be renamed in
 * the unique constraint, tracked list and index text that mention it.
 */
#include "RuntimeTables.h"

#include "BVDB.h"

namespace {

// In SQLite an "integer primary key" column is the rowid itself: an insert that leaves it out gets
// a fresh number, not the default 0. Where the key is another object's id, as with TerminalId in
// UserLogin, it holds the table to one row for that object.
ColumnDefinition Id(const char* name) { return {name, "integer", "primary key default 0"}; }
ColumnDefinition Int(const char* name, const char* constraint = "") { return {name, "integer", constraint}; }
ColumnDefinition Text(const char* name, const char* constraint = "") { return {name, "text", constraint}; }
ColumnDefinition Real(const char* name, const char* constraint = "") { return {name, "real", constraint}; }
ColumnDefinition Blob(const char* name) { return {name, "BLOB", ""}; }

// Global and Local differ only in the leading 1 or 0. An empty column list still makes a tracking
// entry that names no columns, which is not the same as the std::nullopt other tables carry.
ChangeTracking Global(std::vector<std::string> columns) { return {1, std::move(columns)}; }
ChangeTracking Local(std::vector<std::string> columns) { return {0, std::move(columns)}; }

// The named-property tables of overlays, cameras, vCenter servers and hosts differ only in names.
TableDefinition PropertyStatus(const char* table, std::vector<ColumnDefinition> keys, const char* unique,
                               std::vector<std::string> tracked)
{
    // The columns come out as id, the keys, Property, Value: VMServerStatus gets id, VMServerId,
    // Property, Value. The caller's unique text has to name the same keys plus Property, so that
    // an object holds one row for a property.
    std::vector<ColumnDefinition> columns = {Id("id")};
    columns.insert(columns.end(), keys.begin(), keys.end());
    columns.push_back(Text("Property"));
    columns.push_back(Text("Value"));
    return {table, columns, unique, Global(std::move(tracked))};
}

// The type of JobId decides how SQLite stores it: an integer column turns the text '0012' into the
// number 12, while a text column keeps '0012' as it is. VMJobs uses the first and VMRecentJobs the
// second, so their ids need care when compared.
TableDefinition Jobs(const char* table, const char* jobIdType)
{
    return {table,
            {Id("id"), Int("ServerId"), {"JobId", jobIdType, ""}, Text("Property"), Text("Value", "default ''")},
            "UNIQUE(ServerId,JobId,Property)",
            Local({"ServerId", "JobId", "Property", "Value"})};
}

// An entry is a table definition followed by its index statement, empty when it has none. The
// inner braces hold the name, the columns, the table-wide constraint and the tracking. Names that
// are SQL keywords, such as the table column of Locks, are bracketed inside constraints and
// tracked lists.
std::vector<RuntimeTableDefinition> BuildRuntimeTables()
{
    const std::vector<ColumnDefinition> capabilityColumns = {
        Id("id"), Text("Model"), Text("Attribute"), Text("V1"), Text("V2"), Text("V3"), Text("V4"), Text("V5")};
    // A copy, so that V6 is added for cameras alone and TerminalCapabilities ends at V5.
    std::vector<ColumnDefinition> cameraCapabilityColumns = capabilityColumns;
    cameraCapabilityColumns.push_back(Text("V6"));

    // The list order is the creation order, with the change record table first. TerminalCommands
    // must keep its id and Permission columns, since the triggers made in CreateRuntimeTables read
    // and write them.
    return {
        {{"temptriggerdata", ChangeRecordColumns(), "", std::nullopt}, ""},
        {{"Locks", {Id("id"), Text("table"), Text("object"), Int("LockedBy")}, "UNIQUE([table],object)",
          Global({"[table]", "object"})},
         ""},
        {{"TerminalStats",
          {Id("id"), Text("Mac"), Text("IPAddress", "default '0.0.0.0'"), Text("FirmwareVersion", "default Unknown"),
           Text("HardwareModel", "default Unknown"), Text("BootromVersion", "default Unknown"), Text("Hostname")},
          "",
          Global({})},
         "Create Index TerminalStats_Mac_Index on TerminalStats (Mac)"},
        {{"TerminalProperties", {Id("id"), Int("TerminalId"), Text("Property"), Text("Value")}, "",
          Global({"TerminalId", "Property", "Value"})},
         "Create Index TerminalProperties_TerminalId_Index on TerminalProperties (TerminalId, Property)"},
        {{"UserLogin", {Id("TerminalId"), Int("UserId"), Int("Time")}, "", Global({"TerminalId", "UserId"})}, ""},
        {{"UserProperties", {Id("id"), Int("UserId"), Int("TerminalId"), Text("Property"), Text("Value")}, "",
          Global({"UserId", "TerminalId", "Property", "Value"})},
         "Create Index UserProperties_UserId_Index on UserProperties (UserId, Property)"},
        {{"ServerProperties", {Text("Property", "primary key"), Text("Value")}, "", Global({"Property", "Value"})},
         ""},
        {{"MonitorConnections",
          {Text("Mac"), Text("BrevaneIp"), Int("TerminalId"), Text("TerminalIp"), Text("State", "default DOWN"),
           Text("TerminalType")},
          "PRIMARY KEY (Mac, BrevaneIp)",
          Global({"Mac", "TerminalId", "State", "BrevaneIp"})},
         "Create Index MonitorConnections_TerminalId_Index on MonitorConnections (TerminalId)"},
        {{"Modules",
          {Text("ModId", "primary key"), Text("Description"), Text("Download"), Text("Version"), Text("Type"),
           Text("Help"), Text("Visibility")},
          "",
          Local({})},
         ""},
        {{"ModuleRequirements", {Id("id"), Text("ModId"), Text("Attribute"), Text("Value")}, "", Local({})}, ""},
        {{"ModuleProperties",
          {Id("id"), Text("ModId"), Text("PropertyName"), Text("Description"), Text("DefaultValue"), Text("Type"),
           Text("Help")},
          "",
          Local({})},
         ""},
        {{"ModulePropLists", {Id("id"), Text("ModId"), Text("PropertyName"), Text("PropertyValue")}, "", Local({})},
         ""},
        {{"FileTransfers", {Id("id"), Text("Type"), Text("FileName"), Int("Result"), Text("ErrorString")}, "",
          Local({})},
         ""},
        {{"UnknownTerminals", {Id("id"), Text("Mac"), Text("Model")}, "", Global({"Mac", "Model"})}, ""},
        {{"UnknownUsers", {Id("id"), Text("CardId")}, "", Global({"CardId"})}, ""},
        {{"TerminalCommands",
          {Id("id"), Int("TermId"), Text("IssuedBy"), Text("Cmd"), Text("CmdFunction"), Text("Parameter"),
           Blob("Parameter2"), Int("Sent", "default 0"), Int("WaitForAnswer", "default 0"),
           Int("Answered", "default 0"), Text("Answer"), Int("Permission", "default 0")},
          "",
          Local({})},
         ""},
        {{"EmailMessages",
          {Id("id"), Text("From", "default brevane"), Text("To"), Text("Subject", "default Brevane"), Text("Body")},
          "",
          Local({})},
         ""},
        {{"TerminalCapabilities", capabilityColumns, "", std::nullopt},
         "Create Index TermcapModelIndex on TerminalCapabilities (Model)"},
        {{"CameraCapabilities", cameraCapabilityColumns, "", std::nullopt},
         "Create Index CameracapModelIndex on CameraCapabilities (Model)"},
        {{"EvenloadStatus", {Id("ServerId"), Text("Status")}, "", Global({"ServerId", "Status"})}, ""},
        {{"EvenloadLoad",
          {Id("id"), Int("ServerId"), Int("GroupId"), Real("Load", "default -1.0"), Int("OkToQueue"),
           Int("Timestamp")},
          "UNIQUE(ServerId,GroupId)",
          Local({"ServerId", "GroupId"})},
         ""},
        {{"EvenloadAdjustments",
          {Id("id"), Int("TermId"), Int("GroupId"), Int("ServerId"), Real("SessionAdjustment"),
           Real("MemAdjustment"), Real("CPUAdjustment"), Int("Time"), Int("GroupConnected")},
          "",
          Local({})},
         ""},
        {{"TerminalServerProcesses",
          {Int("ServerId", "default -1"), Int("ProcessId"), Int("SessionId"), Text("ProcessName"),
           Int("UserModeTime"), Int("KernelModeTime"), Text("User"), Int("Timestamp")},
          "",
          std::nullopt},
         ""},
        {{"TerminalServerProcessors",
          {Int("ServerId", "default -1"), Text("DeviceId"), Int("Availability"), Text("BusClockSpeed"),
           Text("ClockSpeed"), Real("PrivilegedTime"), Real("ProcessTime"), Real("UserTime"), Int("UpTime"),
           Text("Manufacturer"), Text("Name"), Int("Cachesize"), Int("Timestamp")},
          "PRIMARY KEY (ServerId,DeviceId)",
          std::nullopt},
         ""},
        {{"TerminalServerSessions",
          {Int("ServerId", "default -1"), Int("SessionId"), Text("SessionName"), Text("State"), Text("ClientName"),
           Text("ClientAddress"), Text("UserName"), Text("Domain"), Text("InitialProgram"), Text("Type"),
           Int("Timestamp")},
          "PRIMARY KEY (ServerId,SessionId)",
          std::nullopt},
         ""},
        {{"TerminalServerOSStats",
          {Id("ServerId"), Text("OS"), Text("ServicePack"), Int("FreePhysicalMemory"), Int("FreeVirtualMemory"),
           Int("TotalPhysicalMemory"), Int("TotalVirtualMemory"), Int("Timestamp")},
          "",
          Local({})},
         ""},
        {{"TerminalServerSessionStats",
          {Id("ServerId"), Int("ActiveSessions"), Int("InactiveSessions"), Int("TotalSessions"), Int("Timestamp")},
          "",
          Local({})},
         ""},
        {{"Reports", {Id("id"), Text("Description"), Text("Type"), Text("Template")}, "UNIQUE(Template)",
          Local({"Template"})},
         ""},
        {{"ReportQuery", {Id("id"), Text("File")}, "UNIQUE(File)", Local({"File"})}, ""},
        {{"TerminalArp", {Int("TerminalId", "primary key"), Text("IPAddress")}, "", Local({})},
         "Create Index TerminalArp_IPAddress_Index on TerminalArp (IPAddress)"},
        {{"BootStatus", {Int("TerminalId", "primary key"), Text("Status"), Int("Timestamp")}, "",
          Global({"TerminalId", "Status"})},
         ""},
        {{"MulticastFailures", {Text("IPAddress", "primary key"), Int("FailCount", "default 1"), Int("Timestamp")},
          "",
          std::nullopt},
         ""},
        {PropertyStatus("OverlayStatus", {Int("TerminalId"), Int("OverlayId")},
                        "UNIQUE(TerminalId,OverlayId,Property)", {"TerminalId", "OverlayId", "Property", "Value"}),
         "Create Index OverlayStatus_TerminalId_Index on OverlayStatus (TerminalId)"},
        {PropertyStatus("CameraStatus", {Int("TerminalId"), Int("CameraId")}, "UNIQUE(TerminalId,CameraId,Property)",
                        {"TerminalId", "CameraId", "Property", "Value"}),
         ""},
        {PropertyStatus("VMServerStatus", {Int("VMServerId")}, "UNIQUE(VMServerId,Property)",
                        {"VMServerId", "Property", "Value"}),
         ""},
        {PropertyStatus("VMHostStatus", {Int("VMHostId")}, "UNIQUE(VMHostId,Property)",
                        {"VMHostId", "Property", "Value"}),
         ""},
        {Jobs("VMJobs", "integer"), ""},
        {Jobs("VMRecentJobs", "text"), ""},
        {{"VMCommands",
          {Id("id"), Int("ServerId"), Text("ObjectType"), Text("ObjectId"), Text("IssuedBy"), Text("Command"),
           Blob("Parameter"), Int("ReturnCode"), Int("WaitForAnswer", "default 0"), Int("Answered", "default 0"),
           Text("Answer"), Int("Permission", "default 0"), Text("JobType"), Text("JobId")},
          "",
          Global({"ServerId", "ObjectType", "ObjectId"})},
         ""},
        {{"VMObjectIdMap", {Id("id"), Int("ServerId"), Text("ObjectId"), Text("ObjectType")}, "",
          Global({"ServerId", "ObjectId", "ObjectType"})},
         ""},
        {{"VMObjectTree", {Id("ObjectId"), Int("ParentId")}, "", Global({"ParentId"})}, ""},
        {{"VMObject", {Id("id"), Int("ObjectId"), Text("Property"), Text("Value")}, "",
          Global({"ObjectId", "Property", "Value"})},
         ""},
    };
}

}  // namespace

const std::vector<RuntimeTableDefinition>& RuntimeTables()
{
    // Built on the first call, which C++ makes safe for threads arriving together; the returned
    // reference stays valid until the program's static objects are destroyed.
    static const std::vector<RuntimeTableDefinition> tables = BuildRuntimeTables();
    return tables;
}

// The triggers run after the write because their update needs the row and its final id to exist.
// In SQL, unlike C, & binds tighter than !=, so the condition compares the masked value with the
// written one. A Permission of 7 written under rights 5 gives 7 & 5 = 5, which differs from 7, so
// 5 is stored. That update meets the second trigger, where 5 & 5 = 5 and nothing more happens. A
// null Permission makes the condition null, and the row stays as written.
int CBVDB::CreateRuntimeTables(CSqlConn* conn)
{
    // Without a connection given, the tables are made on this object's own.
    CSqlConn& target = conn ? *conn : *this;
    // One transaction around the whole list spares a commit for each statement.
    RunPlain(target, "Begin transaction;");
    for (const RuntimeTableDefinition& runtime : RuntimeTables()) {
        // The tables go in one at a time so that each index can follow its own table. The name
        // passed here has to match the first entry of the list, which RestoreDatabase.cpp also
        // empties by name.
        CreateDefinedTables({runtime.table}, target, "temptriggerdata", true);
        // SQLite refuses an index on a table that does not exist yet, hence the order.
        if (!runtime.index.empty()) RunPlain(target, runtime.index);
    }
    // A caller's command row carries no right the caller's request lacks: the monitors act on it.
    for (const char* event : {"insert", "update of Permission"})
        RunPlain(target, std::string("Create Temp Trigger if not exists \"LimitCommandPermission ") + event +
                             "\" after " + event +
                             " on TerminalCommands when new.Permission & requestrights() != new.Permission "
                             "begin update TerminalCommands set Permission = new.Permission & requestrights() "
                             "where id = new.id; end;");
    // SQLite treats End as Commit. The triggers are made before it, so the command table is not
    // committed ahead of the limit on its permissions.
    RunPlain(target, "End transaction;");
    return 0;
}
