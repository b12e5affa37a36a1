// Terminal servers, management servers and terminal-server groups.
#include "ConvertOldDatabase.h"

#include "ColumnRules.h"
#include "DataTable.h"
#include "ImportQueries.h"
#include "ImportValues.h"
#include "OldRowIndex.h"
#include "UniqueKeyRows.h"

namespace {

// Each entry gives the new column, the old column it is read from and the rule for the value. An
// old column without an entry, such as Locked, is not carried over. The old names have to match
// the layout of TermServList.
const ColumnMapping kTerminalServerColumns[] = {
    {"Id", "SERVERID", ColumnRule::Integer},
    {"Name", "TERMSERVNAME", ColumnRule::Text},
    {"IPAddress", "TERMSERVIP", ColumnRule::Text},
    {"Username", "USERNAME", ColumnRule::Text},
    {"Password", "PASSWORD", ColumnRule::Password},
    {"Domain", "DOMAIN", ColumnRule::Text},
    {"Metaframe", "METAFRAME", ColumnRule::Flag},
    {"DeviceServices", "DEVICESERVICES", ColumnRule::Flag},
    {"RDP", "RDP", ColumnRule::Flag},
    {"LoadBalanced", "LOADBALANCED", ColumnRule::Flag},
    {"MultiSession", "MULTISESSION", ColumnRule::Flag},
    {"ServerUpdate", "SERVERUPDATE", ColumnRule::Integer},
    {"ProcessUpdate", "PROCESSUPDATE", ColumnRule::Integer},
    {"SessionUpdate", "SESSIONUPDATE", ColumnRule::Integer},
    {"CPUMin", "CPU_MIN", ColumnRule::Integer},
    {"CPUMax", "CPU_MAX", ColumnRule::Integer},
    {"MemMin", "MEM_MIN", ColumnRule::Integer},
    {"MemMax", "MEM_MAX", ColumnRule::Integer},
    {"SessionMin", "SESSION_MIN", ColumnRule::Integer},
    {"SessionMax", "SESSION_MAX", ColumnRule::Integer},
};

// The management servers' passwords are kept as they stand: their old form is what peers expect.
const ColumnMapping kManagementServerColumns[] = {
    {"Name", "BREVANENAME", ColumnRule::Text},
    {"IPAddress", "BREVANEIP", ColumnRule::Text},
    {"Username", "USERNAME", ColumnRule::Text},
    {"Password", "PASSWORD", ColumnRule::Text},
};

// TerminalServers has no entry because its names must first be turned into server ids, which
// ConvertTerminalServerGroups does itself. QUICKFAILOVER goes to the column Fallomir.
const ColumnMapping kServerGroupColumns[] = {
    {"id", "GroupId", ColumnRule::Integer},
    {"Name", "GroupName", ColumnRule::Text},
    {"GroupType", "GroupType", ColumnRule::Text},
    {"LoadBalanced", "LoadBalanced", ColumnRule::Flag},
    {"MultiSession", "MultiSession", ColumnRule::Flag},
    {"LinkedApp", "LinkedApp", ColumnRule::Flag},
    {"LinkedAppName", "LinkedAppName", ColumnRule::Text},
    {"EnforcePrimary", "ENFORCEPRIMARY", ColumnRule::Flag},
    {"Fallomir", "QUICKFAILOVER", ColumnRule::Flag},
    {"MaintainSession", "MAINTAINSESSION", ColumnRule::Flag},
    {"StartSession", "STARTSESSION", ColumnRule::Flag},
    {"ConnType", "CONNTYPE", ColumnRule::Text},
    {"ICABrowser", "ICA_BROWSER", ColumnRule::Text},
    {"CitrixPubAppName", "CITRIXPUBAPPNAME", ColumnRule::Text},
    {"ICAEncryption", "ICAENCRYPTION", ColumnRule::Text},
    {"AllowAutoLogin", "ALLOW_AUTOLOGIN", ColumnRule::Flag},
};

// Read from LoadBalanceConfigTable but written to the group's own row, so the old GroupId serves
// only to find the matching row and is not copied.
const ColumnMapping kWeightColumns[] = {
    {"CPUWeight", "CPUWeight", ColumnRule::Decimal},
    {"MemoryWeight", "MemoryWeight", ColumnRule::Decimal},
    {"SessionWeight", "SessionWeight", ColumnRule::Decimal},
    {"MinQueueTime", "MinQueueTime", ColumnRule::Integer},
    {"MaxQueueTime", "MaxQueueTime", ColumnRule::Integer},
};

}  // namespace

// Has to run before ConvertTerminalServerGroups, which looks up the ids saved here. Without old
// rows, or without the new table's schema, it returns and saves nothing.
void CConvertOldDatabase::ConvertTerminalServers(CDBThread& database)
{
    AssocArray old;
    ReadOldTable("TermServList", old);
    if (old.GetRowCount() == 0) return;
    CDataTable servers;
    if (!LoadImportSchema(database, servers, "TerminalServers")) return;
    // SERVERID becomes the new Id, so it is the key by which UniqueKeyRows picks the rows,
    // compared as a number through OldNumber. AddRows is evaluated before ApplyColumnRules starts,
    // so the target row exists when its cells are written.
    for (int row : UniqueKeyRows(old, "TermServList", "SERVERID", OldNumber))
        ApplyColumnRules(kTerminalServerColumns, old, row, servers, servers.AddRows(1));
    SaveImportTable(database, servers, "TerminalServers", true);
}

void CConvertOldDatabase::ConvertManagementServers(CDBThread& database)
{
    AssocArray old;
    ReadOldTable("BrevaneList", old);
    if (old.GetRowCount() == 0) return;
    CDataTable servers;
    if (!LoadImportSchema(database, servers, "CorvisklineServers")) return;
    // The old table has no id column to key on, so every row is taken as it comes.
    for (int row = 0; row < old.GetRowCount(); ++row)
        ApplyColumnRules(kManagementServerColumns, old, row, servers, servers.AddRows(1));
    SaveImportTable(database, servers, "CorvisklineServers", false);
}

// Builds a group row and a permission row side by side for each old group, and saves both tables
// only after the loop. The TerminalServers table must already be filled, since the member lists
// are translated against it.
void CConvertOldDatabase::ConvertTerminalServerGroups(CDBThread& database)
{
    AssocArray old, weights;
    ReadOldTable("TermServGroupTable", old);
    if (old.GetRowCount() == 0) return;
    ReadOldTable("LoadBalanceConfigTable", weights);

    CDataTable groups, permissions, accessGroups, servers;
    // Both schemas are needed before any row is built; if either fails, neither table is saved, so
    // no group is stored without its permission row.
    if (!LoadImportSchema(database, groups, "TerminalServerGroups") ||
        !LoadImportSchema(database, permissions, "Permissions"))
        return;
    ReadWholeTable(database, "AccessGroups", accessGroups);
    // Looked up once, as every converted group is given to the same access group.
    const int64_t unrestricted = UnrestrictedAccessGroup(accessGroups);
    ReadWholeTable(database, "TerminalServers", servers);
    const COldRowIndex weightsByGroup(weights, "GroupId");

    for (int oldRow : UniqueKeyRows(old, "TermServGroupTable", "GroupId", OldNumber)) {
        const int64_t row = groups.AddRows(1);
        ApplyColumnRules(kServerGroupColumns, old, oldRow, groups, row);
        // With server A as id 3 and B as id 7, the old list "~A;B;A" becomes the ids 3 and 7: the
        // "~" and the repeated A are dropped before the lookup.
        groups.SetString(row, "TerminalServers", MapServerList(old.GetValue("TerminalServers", oldRow), servers));
        const int weightRow = weightsByGroup.First(old.GetValue("GroupId", oldRow));
        // A group without a weight row, where First gives a negative number, keeps whatever values
        // AddRows left in these columns.
        if (weightRow >= 0) ApplyColumnRules(kWeightColumns, weights, weightRow, groups, row);

        const int64_t permission = permissions.AddRows(1);
        permissions.SetString(permission, "objecttype", "terminalservergroup");
        // Taken from the same GroupId cell as the group's id, so that the permission points at the
        // group just added.
        permissions.SetInt64(permission, "objectid", OldNumber(old.GetValue("GroupId", oldRow)));
        permissions.SetInt64(permission, "accessgroup", unrestricted);
    }
    SaveImportTable(database, groups, "TerminalServerGroups", true);
    SaveImportTable(database, permissions, "Permissions", false);
}
