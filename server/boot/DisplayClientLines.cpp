#include "DisplayClientLines.h"

#include "BoundStatement.h"
#include "DataTable.h"
#include "PropertyList.h"
#include "ServerLoadOrder.h"
#include "ServerTableSet.h"
#include "TableIdArray.h"

#include <algorithm>

namespace {

std::string YesNo(const CDataTable& row, const char* column)
{
    return row.GetInt64(0, column) != 0 ? "YES" : "NO";
}

std::string ServerText(const CDataTable& servers, int64_t id, bool useNames)
{
    const int64_t row = servers.FindRowInt64("Id", id);
    if (row < 0) return "";
    return servers.GetString(row, useNames ? "Name" : "IPAddress");
}

std::string ServerList(CDBThread& db, int64_t groupId, const CDataTable& group, const ServerTableSet& tables,
                       bool useNames)
{
    if (group.GetString(0, "GroupType") == "VNC") return group.GetString(0, "ShadowTerminals");
    CTableIdArray members;
    members.AddFromString(group.GetString(0, "TerminalServers"));
    if (group.GetInt64(0, "LoadBalanced") != 0)
    {
        CDataTable loads;
        RunBound(db,
                 "Select EvenloadLoad.ServerId, EvenloadLoad.Load from EvenloadLoad join TerminalServers on "
                 "TerminalServers.Id=EvenloadLoad.ServerId where EvenloadLoad.GroupId=?",
                 {groupId}, {.result = &loads, .cachedFrom = {"EvenloadLoad", "TerminalServers"}});
        members = LoadOrderedServerIds(loads, members, nullptr);
    }
    std::string list;
    for (int64_t index = 0; index < members.GetSize(); ++index)
    {
        if (index > 0) list += ';';
        list += ServerText(tables.terminalServers, members.GetAt(index), useNames);
    }
    return list;
}

std::string ConnectionType(const CDataTable& group)
{
    const std::string type = group.GetString(0, "GroupType");
    if (type == "VNC") return "VNC";
    if (type == "CAMERA") return "CAM";
    if (type == "WORKSTATION") return "WS";
    return group.GetString(0, "ConnType");
}

bool AppliesTo(const CDataTable& overrides, int64_t row, int64_t groupId)
{
    return overrides.GetString(row, "OverrideObjectType") == "TerminalServerGroup" &&
           overrides.GetInt64(row, "OverrideObjectId") == groupId;
}

void AddRow(CDataTable& output, const std::string& property, const std::string& value)
{
    const int64_t row = output.AddRows(1);
    output.SetString(row, "Property", property);
    output.SetString(row, "Value", value);
}

std::string VirtualProperty(const CDataTable& objects, int64_t objectId, const std::string& property)
{
    for (int64_t row = 0; row < objects.GetRowCount(); ++row)
        if (objects.GetInt64(row, "ObjectId") == objectId && objects.GetString(row, "Property") == property)
            return objects.GetString(row, "Value");
    return "";
}

// Lists of the four "Workstations" outputs, one item per usable entry.
struct WorkstationLists
{
    CStringArrayEx types, servers, ids, names;
};

void AddVirtualMachine(const CStringArrayEx& fields, const ServerTableSet& tables, bool useNames,
                       WorkstationLists& lists)
{
    lists.types.Add("VirtualWorkstation");
    lists.ids.Add(fields[1] + "/" + fields[2] + "/" + fields[3]);
    const CDataTable& map = tables.virtualIds;
    int64_t mapRow = -1;
    for (int64_t row = 0; row < map.GetRowCount() && mapRow < 0; ++row)
        if (map.GetString(row, "ServerId") == fields[1] && map.GetString(row, "ObjectType") == fields[2] &&
            map.GetString(row, "ObjectId") == fields[3])
            mapRow = row;
    if (mapRow < 0)
    {
        lists.servers.Add("0.0.0.0");
        lists.names.Add("Unknown");
        return;
    }
    const int64_t objectId = map.GetInt64(mapRow, "id");
    const std::string server = VirtualProperty(tables.virtualObjects, objectId, useNames ? "HostName" : "IPAddress");
    const std::string name = VirtualProperty(tables.virtualObjects, objectId, "Name");
    lists.servers.Add(server.empty() ? "0.0.0.0" : server);
    lists.names.Add(name.empty() ? "Unknown" : name);
}

void AddWorkstationRows(const std::string& value, const ServerTableSet& tables, bool useNames, CDataTable& output)
{
    WorkstationLists lists;
    for (const std::string& entry : CStringArrayEx(value, ';'))
    {
        const CStringArrayEx fields(entry, ',');
        if (!fields.empty() && fields[0] == "VirtualMachine")
        {
            if (fields.size() >= 4) AddVirtualMachine(fields, tables, useNames, lists);
        }
        else if (fields.size() >= 2)
        {
            // An entry without a server field would misalign the four lists: it is skipped.
            lists.types.Add("Workstation");
            lists.servers.Add(fields[1]);
            lists.ids.Add(fields[1]);
            lists.names.Add(fields.size() >= 3 ? fields[2] : fields[1]);
        }
    }
    AddRow(output, "SERVERTYPES", lists.types.Join());
    AddRow(output, "ICASERVER", lists.servers.Join());
    AddRow(output, "SERVERIDS", lists.ids.Join());
    AddRow(output, "SERVERNAMES", lists.names.Join());
}

}  // namespace

std::string KeyPrefix(std::string name)
{
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

std::string BuildLinkedAppCommand(const std::string& program, const std::string& arguments)
{
    return arguments.empty() ? program : program + " " + arguments;
}

void BuildDisplayClientOverrides(int64_t groupId, const ServerTableSet& tables, bool useNames, CDataTable& output)
{
    output.AddColumn("Property", 1);
    output.AddColumn("Value", 1);
    const CDataTable& overrides = tables.overrides;
    for (int64_t row = 0; row < overrides.GetRowCount(); ++row)
    {
        if (!AppliesTo(overrides, row, groupId)) continue;
        const std::string attribute = overrides.GetString(row, "Attribute");
        if (attribute == "Workstations")
            AddWorkstationRows(overrides.GetString(row, "Value"), tables, useNames, output);
        else
            AddRow(output, attribute, overrides.GetString(row, "Value"));
    }
}

void ApplyDisplayClientOverrides(int64_t groupId, const std::string& prefix, const CDataTable& groupRow,
                                 const ServerTableSet& tables, bool useNames, CPropertyList& lines)
{
    CDataTable own;
    BuildDisplayClientOverrides(groupId, tables, useNames, own);
    for (int64_t row = 0; row < own.GetRowCount(); ++row)
    {
        const std::string property = own.GetString(row, "Property");
        const std::string value = own.GetString(row, "Value");
        if (property == "INITIALPROGRAMOPTIONS")
        {
            const std::string command = groupRow.GetInt64(0, "LinkedApp") != 0
                                            ? BuildLinkedAppCommand(groupRow.GetString(0, "LinkedAppName"), value)
                                            : std::string();
            lines.SetProperty(prefix + "_INITPROG", "'" + command + "'");
        }
        else
            lines.SetProperty(prefix + "_" + property, "'" + value + "'");
    }
    const CDataTable& group = tables.groupOverrides;
    for (int64_t row = 0; row < group.GetRowCount(); ++row)
        if (AppliesTo(group, row, groupId))
            lines.SetProperty(prefix + "_" + group.GetString(row, "Attribute"),
                              "'" + group.GetString(row, "Value") + "'");
}

void BuildDisplayClientLines(CDBThread& db, int64_t groupId, const ServerTableSet& tables, bool useNames,
                             CPropertyList& lines)
{
    CDataTable group;
    RunBound(db, "Select * from TerminalServerGroups where Id=?", {groupId},
             {.result = &group, .cachedFrom = {"TerminalServerGroups"}});
    if (group.GetRowCount() == 0) return;
    const std::string prefix = KeyPrefix(group.GetString(0, "Name"));
    const auto add = [&](const char* key, const std::string& value) { lines.Add(prefix + "_" + key + "='" + value + "'"); };

    add("ICASERVER", ServerList(db, groupId, group, tables, useNames));
    add("INITPROG", group.GetInt64(0, "LinkedApp") != 0
                        ? BuildLinkedAppCommand(group.GetString(0, "LinkedAppName"),
                                                group.GetString(0, "LinkedAppCommandOptions"))
                        : std::string());
    add("WORKDIR", group.GetString(0, "LinkedAppDirectory"));
    add("ICA_BROWSER", group.GetString(0, "ICABrowser"));
    add("ICAENCRYPTION", group.GetString(0, "ICAEncryption"));
    const std::string application = group.GetString(0, "CitrixPubAppName");
    add("PUBAPP", application.empty() ? "NO" : "YES");
    if (!application.empty()) add("ICASERVER", application);
    add("ENFORCEPRIMARY", YesNo(group, "EnforcePrimary"));
    add("QUICKFAILOVER", YesNo(group, "Fallomir"));
    add("MAINTAINSESSION", YesNo(group, "MaintainSession"));
    add("STARTSESSION", YesNo(group, "StartSession"));
    add("CONNTYPE", ConnectionType(group));
    add("LOADBALANCED", YesNo(group, "LoadBalanced"));
    add("ALLOW_AUTOLOGIN", YesNo(group, "AllowAutoLogin"));
    add("USE_STICKINESS", YesNo(group, "StickinessEnabled"));
    add("DISCONNECT_IN_BACKGROUND", YesNo(group, "DisconnectInBackground"));
    add("MOVABLE", YesNo(group, "IsMoveable"));
    add("TILE_ALLOWED", YesNo(group, "AllowTile"));
    if (group.GetString(0, "GroupType") == "VNC")
        add("SHADOW_VIEW_ONLY", group.GetInt64(0, "ShadowInteractive") != 0 ? "NO" : "YES");
    ApplyDisplayClientOverrides(groupId, prefix, group, tables, useNames, lines);
}

void AddDisplayClientConfiguration(CDBThread& db, int64_t groupId, const ServerTableSet& tables, bool useNames,
                                   CStringArrayEx& lines, bool keepQuotes)
{
    CPropertyList block;
    BuildDisplayClientLines(db, groupId, tables, useNames, block);
    for (std::string& line : block)
    {
        if (!keepQuotes) line.erase(std::remove(line.begin(), line.end(), '\''), line.end());
        lines.Add(line);
    }
}
