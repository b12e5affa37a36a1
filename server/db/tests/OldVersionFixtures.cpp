/*
 * Builds database files on disk in the shape that earlier schema versions had, so that tests can
 * open, upgrade or restore them. The current table definitions are filtered through a list of
 * later additions, and what remains is created and filled in one transaction. Fixture rows carry
 * the version they start from, so a file gets no rows for tables it lacks. The upgraded variant
 * writes such a file and then opens it through CBVDB, while the history file comes from fixed SQL
 * of its own. SQL that fails while a file is written throws with the statement and the SQLite
 * message.
 */
#include "OldVersionFixtures.h"

#include "BVDB.h"
#include "PersistentTables.h"
#include "RawDb.h"
#include "RuntimeTables.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// What each version added; a null column means the whole table.
struct Addition {
    // The first version that has the addition, so a file of exactly this version keeps it.
    int version;
    const char* table;
    const char* column;
};

// An entry takes something away from the files of lower versions. The camera tables are not listed
// here, because TablesOf adds them as a group from version 7 on.
const Addition kAdditions[] = {
    {2, "TerminalData", nullptr},
    {2, "TerminalServerGroups", "DisconnectInBackground"},
    {2, "TerminalServerGroups", "IsMoveable"},
    {2, "ScheduledEvents", "Interval"},
    {3, "ArpTable", nullptr},
    {3, "ConfigurationOverride", nullptr},
    {3, "SystemConfig", nullptr},
    {3, "TerminalServerGroups", "LinkedAppDirectory"},
    {3, "TerminalServerGroups", "ShadowInteractive"},
    {3, "TerminalServerGroups", "AllowTile"},
    {3, "TerminalServerGroups", "ShadowTerminals"},
    {3, "BrevaneConfig", "MaxFirmwarePacketSize"},
    {5, "Modules", "Visibility"},
    {5, "TerminalServerGroups", "LinkedAppCommandOptions"},
    {7, "TerminalServerGroups", "TargetWidth"},
    {7, "TerminalServerGroups", "TargetHeight"},
    {7, "TerminalServerGroups", "UseOverlays"},
    {9, "TerminalServers", "HostName"},
    {9, "TerminalServers", "Type"},
    {9, "TerminalServers", "VirtualHost"},
    {9, "TerminalServers", "VirtualObjectId"},
    {9, "TerminalServers", "VirtualObjectType"},
    {9, "TerminalServerGroups", "StartVirtualMachines"},
    {9, "TerminalServerGroups", "SuspendVirtualMachines"},
};

// The comparison is strict: for ArpTable, added in 3, the answer is true at version 2 and false at
// version 3. A null column matches only whole-table entries and a named column only column
// entries, so asking about a column of ArpTable gives false. Names are compared with their case.
bool AddedAfter(int version, const std::string& table, const char* column)
{
    return std::any_of(std::begin(kAdditions), std::end(kAdditions), [&](const Addition& a) {
        return a.version > version && table == a.table &&
               ((a.column == nullptr && column == nullptr) || (a.column && column && std::string(column) == a.column));
    });
}

// Collects the candidate tables first and filters them afterwards, so tables taken from every
// source go through the same version check.
std::vector<TableDefinition> TablesOf(int version, bool storedModules)
{
    std::vector<TableDefinition> all = LeadingTables();
    all.insert(all.end(), ConfigurationTables().begin(), ConfigurationTables().end());
    if (version >= 7) all.insert(all.end(), CameraTables().begin(), CameraTables().end());
    // The stored Modules table goes through the filter below as well: a version 4 file gets it
    // without Visibility, a version 5 file with it.
    if (storedModules) {
        for (const RuntimeTableDefinition& runtime : RuntimeTables()) {
            if (runtime.table.name != "Modules") continue;
            all.push_back(runtime.table);
            all.back().tracking.reset();
        }
    }

    std::vector<TableDefinition> tables;
    // Each table is a copy, so columns can be erased and forms changed without touching the
    // collected list.
    for (TableDefinition table : all) {
        if (AddedAfter(version, table.name, nullptr)) continue;
        std::erase_if(table.columns,
                      [&](const ColumnDefinition& c) { return AddedAfter(version, table.name, c.name.c_str()); });
        // The tables that upgrade steps created keep the forms those steps gave them.
        if (table.name == "TerminalData") table.columns.insert(table.columns.begin(), {"id", "integer", "primary key default 0"});
        if (table.name == "ConfigurationOverride") table.tracking->global = 0;
        // Version 1 recorded scheduled events without their object.
        if (table.name == "ScheduledEvents" && version == 1) table.tracking->columns.clear();
        tables.push_back(std::move(table));
    }
    return tables;
}

// One insert and the lowest version whose file receives it.
struct FixtureRows {
    int since;
    const char* sql;
};

// Statements that name their columns use none from kAdditions, so they run at every version that
// has the table. Those without a column list need the table to have exactly as many columns as
// values. The BrevanePermissions masks are repeated in hexadecimal in the header and must change
// with it: 611 is 0x263, 32 is 0x20 and 1024 is 0x400.
const FixtureRows kRows[] = {
    {1, "insert into Terminals (id,TerminalId,Attribute,Type,Value) values "
        "(1,10,'Name','string','T10'),(2,10,'NumberOfScreens','integer','2'),"
        "(3,11,'Name','string','T11'),(4,11,'ShowStatusMessages','string','NO')"},
    {1, "insert into Tree values (10,0),(11,0)"},
    {1, "insert into Users (id,UserId,Attribute,Value) values (1,20,'Name','U20'),(2,20,'EnableTiling','YES')"},
    {1, "insert into UserTree values (20,0)"},
    {1, "insert into TerminalServers (id,Name,IPAddress) values (1,'ts-one','10.0.0.1'),(2,'ts-two','10.0.0.2')"},
    {1, "insert into TerminalServerGroups (id,Name,TerminalServers) values (1,'dc-one','1;2')"},
    {1, "insert into CorvisklineServers (id,Name,IPAddress,Priority) values (1,'peer','10.0.0.9',1)"},
    {1, "insert into AccessGroups (id,Name,SystemGroup) values (1,'Unrestricted',1)"},
    {1, "insert into Permissions values (1,'terminal',10,1)"},
    {1, "insert into BrevanePermissions values (1,'Administrators',611),(2,'administrators',3),"
        "(3,'Rebooters',32),(4,'Creators',1024)"},
    {1, "insert into BrevaneConfig (id) values (1)"},
    {1, "insert into ScheduledEvents (id,ObjectType,ObjectId,EventType) values (1,'terminal',10,'reboot')"},
    {1, "insert into EventTime values (1,5)"},
    {1, "insert into ModuleSettings (id,TermId,InstallId,PropertyName,PropertyValue) values (1,10,1,'p','v')"},
    {1, "insert into ConfiguredModules (InstallId,ModId,TermId,[Order]) values (1,'mod',10,1)"},
    {2, "insert into TerminalData (TerminalId,Attribute,Data) values (10,'Logo',X'0102')"},
    {3, "insert into ArpTable values (10,'10.1.1.10')"},
    {3, "insert into ConfigurationOverride values (1,10,'terminal','group',1,'Attr','V')"},
    {3, "insert into SystemConfig values ('ShadowPort','5901'),('EncryptSync','NO')"},
    {7, "insert into CameraTree values (30,0)"},
    {7, "insert into Cameras (id,CameraId,Attribute,Value) values (1,30,'Name','C30')"},
    {7, "insert into OverlayOwner values (40,1)"},
    {7, "insert into Overlays (id,OverlayId,Attribute,Value) values (1,40,'Name','O40')"},
};

void Run(sqlite3* db, const std::string& sql)
{
    if (Exec(db, sql) != SQLITE_OK) throw std::runtime_error(sql + ": " + sqlite3_errmsg(db));
}

}  // namespace

// The Version row holds the requested number, which must match the tables chosen for it. The rows
// go in before triggerdata is emptied, so that change records left by these inserts go too.
void WriteOldVersionFile(const std::string& path, int version, bool storedModules)
{
    CSqlConn conn(path);
    if (conn.Open() != SQLITE_OK) throw std::runtime_error("cannot create " + path);
    sqlite3* db = conn.GetHandle();
    Run(db, "begin");
    if (CBVDB::CreateDefinedTables(TablesOf(version, storedModules), conn, "triggerdata", false) != SQLITE_OK)
        throw std::runtime_error(std::string("cannot create the tables: ") + sqlite3_errmsg(db));
    Run(db, "insert into Version values (" + std::to_string(version) + ")");
    // A version 5 file takes the rows marked 1, 2 and 3 and skips those marked 7, whose camera
    // tables it does not have.
    for (const FixtureRows& rows : kRows)
        if (version >= rows.since) Run(db, rows.sql);
    if (storedModules) Run(db, "insert into Modules (ModId,Description) values ('mod','a module')");
    // The file starts without change records.
    Run(db, "delete from triggerdata");
    Run(db, "commit");
}

void WriteOldHistoryFile(const std::string& path)
{
    // The temporary connection lives until the end of the full expression, so its handle stays
    // valid while Run works.
    Run(CPlainDb(path).Handle(),
        "create table Version ([Version] integer); insert into Version values (1);"
        "create table EventHistory ([id] integer primary key default 0,[Parameter] text,[Value] text,"
        "[ObjectType] text,[ObjectId] integer,[ObjectName] text,[Description] text,[User] text,[Timestamp] integer);"
        "insert into EventHistory (Parameter,Value,ObjectType) values ('Boot','x','terminal')");
}

// A failure to write the old file throws; only a failed open gives false. The connection is a
// local, destroyed before the caller can use the file.
bool WriteUpgradedFile(const std::string& path, int version)
{
    WriteOldVersionFile(path, version);
    CBVDB upgraded;
    upgraded.SetFileName(path);
    return upgraded.Open() == 0;
}
