/*
 * Turns a terminal's property rows into the key and value lines it boots with.
 * BuildTerminalConfiguration settles a BuildFlags from the properties, and those flags decide
 * which attributes are sent, replaced or left out. The order of steps matters: the UseContextKey
 * row is rewritten before its flag is read, and BrevaneConfig is read before any server line
 * because it decides useNames. The helpers only append to the caller's array, so a build that
 * stops early leaves a partial result there.
 */
#include "TerminalConfiguration.h"

#include "BoundStatement.h"
#include "ConfigKeyMaps.h"
#include "ConfigurationLine.h"
#include "ConfigurationServer.h"
#include "ConfigurationTime.h"
#include "DataTable.h"
#include "GroupLines.h"
#include "LogFile.h"
#include "PropertyValues.h"
#include "ServerListLines.h"
#include "ServerTableSet.h"
#include "StoredProcedures.h"
#include "StringEx.h"
#include "TerminalHardwareLines.h"

#include <algorithm>
#include <ctime>
#include <string_view>

namespace {

constexpr const char* kBrevaneVersion = "v4.1";

// Sent only to terminals that use server groups.
constexpr std::string_view kGroupOnlyAttributes[] = {
    "ShowSelector",    "GroupHotkeysEnabled", "GroupHotkeyPrev",  "GroupHotkeyNext",    "FMHotkeyEnabled",
    "FMHotkeyCode",    "FMHotkeyState",       "PublishedAppName", "InitialProgramName", "AutoHideSelector",
};
// Sent only where the context key may be used.
constexpr std::string_view kContextKeyAttributes[] = {
    "ShowVirtualKeyboard",
    "MainMenuHotkeyEnabled",
    "MainMenuHotkeyCode",
    "MainMenuHotkeyState",
};

template <size_t N>
bool IsOneOf(const std::string& name, const std::string_view (&names)[N])
{
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Choices fixed before AddAttributeLines runs, so the order of the property rows cannot change how
// an attribute is treated.
struct BuildFlags
{
    bool useServerGroups = false;
    bool useContextKey = false;
    // Set when BrevaneConfig has a name server; otherwise the SERVERNAMES line carries the address
    // and name pairs.
    bool useNames = false;
    int64_t monitors = 0;
    int64_t screens = 0;
};

// The lines follow the order of the list below, not that of the table. An option without a row is
// left out, while one with an empty value is still added.
void AddSystemOptionLines(CDBThread& db, CStringArrayEx& lines)
{
    CDataTable options;
    RunBound(db, "Select Property, Value from SystemConfig", {}, {.result = &options, .cachedFrom = {"SystemConfig"}});
    for (const auto& [property, key] : {std::pair{"ShadowPort", "SHADOW_PORT"},
                                        std::pair{"AlwaysMaintainMonitorConnections", "ALWAYS_MAINTAIN_MONITOR"}})
    {
        const int64_t row = options.FindRowString("Property", property);
        if (row >= 0) lines.Add(QuotedLine(key, options.GetString(row, "Value")));
    }
}

// Lines come out in row order. The three server attributes are handled before the key map is
// asked, so they never go out as plain values. The two filters also come before it, and an
// attribute for which the map has no key is dropped without a log line.
void AddAttributeLines(CConfigurationServer& server, const ServerTableSet& tables, const CDataTable& properties,
                       const BuildFlags& flags, CStringArrayEx& lines)
{
    for (int64_t row = 0; row < properties.GetRowCount(); ++row)
    {
        const std::string attribute = properties.GetString(row, "Attribute");
        const std::string value = properties.GetString(row, "GroupValue");
        if (attribute == "TerminalServer")
        {
            // The server list and the server group exclude each other: with groups in use this row
            // is skipped, without them the TerminalServerGroup row is.
            if (flags.useServerGroups) continue;
            // A published application takes the place of the server list: ICASERVER then carries
            // its name and this row's own value is not used.
            if (PropertyIsYes(properties, "UsePublishedApp"))
                lines.Add(QuotedLine("ICASERVER", PropertyValue(properties, "PublishedAppName")));
            else
                BuildTerminalServerLine(server, value, flags.useNames, lines);
        }
        else if (attribute == "TerminalServerGroup")
        {
            if (!flags.useServerGroups) continue;
            BuildGroupNameLines(server.ConfigDB(), tables, value, flags.useNames, lines);
            // Start screens are added only for a group terminal with at least two monitors, right
            // after its group names.
            if (flags.monitors > 1) BuildStartScreenLines(server.ConfigDB(), properties, flags.screens, lines);
        }
        else if (attribute == "Brevanes")
            BuildPartnerServerLine(server, value, flags.useNames, lines);
        else if (!flags.useServerGroups && IsOneOf(attribute, kGroupOnlyAttributes))
            continue;
        else if (!flags.useContextKey && IsOneOf(attribute, kContextKeyAttributes))
            continue;
        else if (const std::string key = GetTerminalConfigKey(attribute); !key.empty())
            lines.Add(QuotedLine(key, value));
    }
}

// A published application wins over the program and its options. Otherwise the trimmed program and
// the options are joined by one blank: "calc.exe" and "/s" give "calc.exe /s". With no options no
// blank is added.
std::string InitialProgram(const CDataTable& properties)
{
    if (PropertyIsYes(properties, "UsePublishedApp")) return PropertyValue(properties, "PublishedAppName");
    std::string program = std::string(TrimSpace(PropertyValue(properties, "InitialProgramName")));
    const std::string options = PropertyValue(properties, "InitialProgramOptions");
    if (!options.empty()) program += " " + options;
    return program;
}

// Collects addresses only, in table order. The caller adds the DISABLED_ICASERVER line even when
// no server is disabled.
std::string DisabledServers(const CDataTable& servers)
{
    CStringArrayEx addresses;
    for (int64_t row = 0; row < servers.GetRowCount(); ++row)
        if (servers.GetInt64(row, "Disabled") != 0) addresses.Add(servers.GetString(row, "IPAddress"));
    return addresses.Join();
}

// One flat list that alternates address and name, so two servers give four entries. A reader
// depends on the pairs staying complete and in this order.
std::string ServerNames(const CDataTable& servers)
{
    CStringArrayEx pairs;
    for (int64_t row = 0; row < servers.GetRowCount(); ++row)
    {
        pairs.Add(servers.GetString(row, "IPAddress"));
        pairs.Add(servers.GetString(row, "Name"));
    }
    return pairs.Join();
}

void AddModuleLines(CDBThread& db, int64_t terminalId, const CDataTable& modules, CStringArrayEx& lines)
{
    for (int64_t row = 0; row < modules.GetRowCount(); ++row)
    {
        const std::string download = modules.GetString(row, "Download");
        // A module is sent only when it is switched on, its requirements are met and it has a
        // download; failing one of these drops its parameters too.
        if (modules.GetInt64(row, "Use") == 0 || modules.GetInt64(row, "ReqOk") == 0 || download.empty()) continue;
        const std::string installId = modules.GetString(row, "InstallId");
        // Both ids go into the prefix, so two installs of one module keep separate keys. ModId 7
        // with InstallId 12 gives "7_12_VERSION", next to MODULE12 and IDOFMODULE12.
        const std::string prefix = modules.GetString(row, "ModId") + "_" + installId + "_";
        lines.Add(DoubleQuotedLine("MODULE" + installId, "module_" + download + ","));
        lines.Add(DoubleQuotedLine("IDOFMODULE" + installId, modules.GetString(row, "ModId")));
        lines.Add(DoubleQuotedLine(prefix + "VERSION", modules.GetString(row, "Version")));
        // Declared inside the loop so that no module can inherit the parameter rows of the one
        // before it.
        CDataTable parameters;
        CStoredProcedures().ModuleParameterList(db, terminalId, modules.GetInt64(row, "InstallId"), parameters);
        for (int64_t parameter = 0; parameter < parameters.GetRowCount(); ++parameter)
            lines.Add(DoubleQuotedLine(prefix + parameters.GetString(parameter, "PropName"),
                                       parameters.GetString(parameter, "PropValue")));
    }
}

// The version comes from ServerProperties, with UNKNOWN when the row is missing, while the two
// sizes come from the server object. All four lines are added in every case.
void AddServerFigureLines(CConfigurationServer& server, CStringArrayEx& lines)
{
    CDataTable version;
    RunBound(server.ConfigDB(), "Select Value from ServerProperties where Property='FirmwareVersion'", {},
             {.result = &version, .cachedFrom = {"ServerProperties"}});
    lines.Add(DoubleQuotedLine("SERVERFIRMWAREVERSION",
                               version.GetRowCount() > 0 ? version.GetStringAt(0, 0) : std::string("UNKNOWN")));
    lines.Add(DoubleQuotedLine("SERVERFIRMWARERAMDISKSIZE", std::to_string(server.FirmwareRamdiskSize())));
    lines.Add(DoubleQuotedLine("SERVERFIRMWAREKERNELSIZE", std::to_string(server.FirmwareKernelSize())));
    lines.Add(DoubleQuotedLine("BREVANEVERSION", kBrevaneVersion));
}

}  // namespace

bool BuildTerminalConfiguration(CConfigurationServer& server, int64_t terminalId, CDataTable& properties,
                                const CDataTable& modules, CStringArrayEx& lines, bool contextKeysAllowed)
{
    CDBThread& db = server.ConfigDB();
    BuildFlags flags;
    flags.useServerGroups = PropertyIsYes(properties, "UseServerGroups");
    flags.monitors = PropertyInt(properties, "NumberOfMonitors");
    flags.screens = PropertyInt(properties, "NumberOfScreens");

    ServerTableSet tables;
    // Loaded before any line is built, because the group names, SERVERNAMES and DISABLED_ICASERVER
    // all draw on these tables.
    tables.Load(db, "Terminal", terminalId, PropertyOwner(properties, "TerminalServerGroup", terminalId));

    // Changing the row and not just the flag means that later readers of the properties, the
    // caller included, see "NO" as well. It has to happen before the flag is read below. When the
    // row does not exist, none is created.
    if (!contextKeysAllowed)
    {
        const int64_t row = FindPropertyRow(properties, "UseContextKey");
        if (row >= 0) properties.SetString(row, "GroupValue", "NO");
    }
    flags.useContextKey = PropertyIsYes(properties, "UseContextKey");

    AddSystemOptionLines(db, lines);

    CDataTable config;
    RunBound(db, "Select NameServer, NameServerDomain, SearchDomain from BrevaneConfig", {}, {.result = &config, .cachedFrom = {"BrevaneConfig"}});
    // The system option lines are already in the array at this point, which is why the caller has
    // to honour the false result.
    if (config.GetRowCount() == 0)
    {
        GetLogFile().LogAlways("Terminal %s: no BrevaneConfig row, no configuration built\n",
                               PropertyValue(properties, "Name").c_str());
        return false;
    }
    lines.Add(QuotedLine("NAMESERVER", config.GetString(0, "NameServer")));
    lines.Add(QuotedLine("NSDOMAIN", config.GetString(0, "NameServerDomain")));
    lines.Add(QuotedLine("SEARCHDOMAIN", config.GetString(0, "SearchDomain")));
    // From here on, servers are either given by name or the terminal gets the pairs to translate
    // addresses itself. The flag must be set before AddAttributeLines passes it to the server line
    // builders.
    flags.useNames = !config.GetString(0, "NameServer").empty();
    if (!flags.useNames) lines.Add(DoubleQuotedLine("SERVERNAMES", ServerNames(tables.terminalServers)));

    AddAttributeLines(server, tables, properties, flags, lines);
    lines.Add(QuotedLine("INITPROG", InitialProgram(properties)));
    lines.Add(QuotedLine("DISABLED_ICASERVER", DisabledServers(tables.terminalServers)));
    lines.Add(DoubleQuotedLine("TIME", ConfigurationTime(std::time(nullptr))));

    const int64_t modelRow = FindPropertyRow(properties, "Model");
    // Reads the Value column, whereas the attribute lines use GroupValue. Without a Model row the
    // text is empty and the capability query runs with that.
    const std::string model = modelRow < 0 ? "" : properties.GetString(modelRow, "Value");
    // One read of the model's rows serves the video, monitor, serial and hardware type lines
    // below.
    CDataTable capabilities;
    RunBound(db, "Select Model, Attribute, V1, V2, V3, V4 from TerminalCapabilities where Model=?", {model},
             {.result = &capabilities, .cachedFrom = {"TerminalCapabilities"}});
    AddVideoModeLines(properties, capabilities, lines);
    // A terminal with one monitor gets no MAIN_MONITOR, SCR_ or MON_ lines, and its port mapping
    // is not checked. When the check fails, the video mode lines are already appended but the
    // serial, group, module and server figure lines are not.
    if (flags.monitors > 1 && !AddMonitorLines(properties, capabilities, flags.monitors, flags.screens,
                                               PropertyValue(properties, "Name"), lines))
        return false;
    AddSerialLines(capabilities, lines);
    AddHardwareTypeLines(capabilities, lines);
    BuildGroupLines(db, properties, terminalId, lines, false, true);
    AddModuleLines(db, terminalId, modules, lines);
    AddServerFigureLines(server, lines);
    return true;
}
