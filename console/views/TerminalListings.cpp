// The Configuration and Properties tabs of the terminal page: the terminal's or group's effective
// settings in captioned sections, and what the terminal reported of itself.
#include "TerminalViewPage.h"

#include "AttributeNumbers.h"
#include "BrevaneList.h"
#include "ConsoleDocument.h"
#include "PageHost.h"
#include "DataTableArray.h"
#include "HotKeyList.h"
#include "Server.h"
#include "TerminalReadings.h"
#include "TerminalServerList.h"
#include "TreeIds.h"
#include "TreeItemData.h"
#include "UpTime.h"
#include "VideoModeString.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace {

// Screens and monitors are numbered 1 to 5; a terminal may report any number.
constexpr int kMaxScreens = 5;

// Look-ups in the resolved "TerminalProps" rows, and the group rule: on a group a row shows only
// when the group sets the value for its members or inherits it.
class CResolved
{
public:
    // Keeps a reference to the rows, so the table must outlive this object and the sections built
    // on it; in FillConfiguration the table is declared first and so is destroyed last.
    CResolved(const CDataTable& rows, bool group) : rows(rows), group(group) {}

    std::string Value(const std::string& attribute) const
    {
        return rows.LookupStringByString("Attribute", attribute, "GroupValue");
    }
    // The id of the group an inherited value comes from, 0 when the value is not inherited.
    // FillConfiguration also uses it as a key, to read permissions and overrides stored under that
    // group.
    int64_t FromGroup(const std::string& attribute) const
    {
        return rows.LookupInt64ByString("Attribute", attribute, "ValueFromGroup");
    }
    // Picks the row's image: 1 for an inherited value, 0 for one that is not.
    int Image(const std::string& attribute) const { return FromGroup(attribute) != 0 ? 1 : 0; }
    // On a terminal the first test already passes, so no row is held back. On a group, a value
    // with ValueFromGroup 0 and UseGroupValue 0 is hidden, while either being nonzero shows it.
    bool Shown(const std::string& attribute) const
    {
        return !group || FromGroup(attribute) != 0 || rows.LookupIntByString("Attribute", attribute, "UseGroupValue") != 0;
    }
    int Number(const std::string& attribute) const { return LeadingInt(Value(attribute)); }
    // The hotkey of a code attribute with its state attribute.
    std::string HotKey(const std::string& code, const std::string& state) const
    {
        return FormatHotKey(Number(code), unsigned(Number(state)));
    }

    const CDataTable& rows;
    const bool group;
};

// One section of the listing, collected before it is known whether it shows.
class CSection
{
public:
    explicit CSection(const CResolved& resolved) : m_resolved(resolved) {}

    void Attribute(const std::string& caption, const std::string& attribute)
    {
        rows.AppendGroupValueRow(caption, attribute, m_resolved.rows, m_resolved.group);
    }
    void Text(const std::string& caption, const std::string& text, const std::string& attribute)
    {
        rows.AppendGroupValueTextRow(caption, text, attribute, m_resolved.rows, m_resolved.group);
    }
    // Applies the group rule here, before the plain AppendRow. The attribute that decides whether
    // the row shows may differ from the one that gives the image: the tiling hotkey shows by
    // TileHotkeyEnabled but takes its image from TileHotkeycode.
    void Computed(const std::string& caption, const std::string& text, const std::string& imageFrom,
                  const std::string& ruleOn)
    {
        if (m_resolved.Shown(ruleOn)) rows.AppendRow(caption, text, m_resolved.Image(imageFrom));
    }

    // Open to callers for rows without an attribute, such as spacers and name lists. These bypass
    // the group rule, so a caller must test Shown itself where it matters, as the server lists do.
    PropLVItemList rows;

private:
    const CResolved& m_resolved;
};

std::vector<std::string> Names(const CTerminalServerList& list) { return {list.begin(), list.end()}; }

// Takes a count in kilobytes as text and divides as double to keep the fraction: "1536" gives
// "1.50 Mb".
std::string Megabytes(const std::string& kilobytes)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f Mb", double(LeadingInt64(kilobytes)) / 1024);
    return text;
}

// The sizes are compared first because std::equal with three iterators reads as many characters of
// b as a has. The casts keep characters above 127 from reaching std::tolower as negative values,
// which is undefined.
bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// Executes TerminalProps once for the selected object, then builds the listing from its rows
// section by section; the order of the code is the order on the page. Extra queries fetch what is
// kept elsewhere: capabilities, access groups and overrides.
void TerminalViewPage::FillConfiguration(CServer& server, const TREEITEMDATA& item)
{
    const CDataTable input = [this] {
        CDataTable table;
        table.AddColumn("Id", 3);
        table.AddRows(1);
        table.SetInt64(0, "Id", m_objectId);
        return table;
    }();
    CDataTable table;
    server.Execute("TerminalProps", &input, &table);
    // Tested before the old rows are cleared, so losing the connection during the call leaves the
    // earlier listing in place.
    if (!server.IsConnected()) return;
    m_rows->clear();
    // Any kind but KIND_TERMINAL falls under the group rule. The captions below go by the returned
    // Type value instead, so a result without a Type is titled as a group.
    const CResolved resolved(table, item.Kind != KIND_TERMINAL);
    const bool terminal = resolved.Value("Type") == "Terminal";
    // Writes a collected section as caption, rows and a blank line. An empty one is dropped whole,
    // which on a group keeps captions from standing over nothing when it sets none of the values.
    const auto section = [this](const std::string& caption, const CSection& rows) {
        if (rows.rows.empty()) return;
        AddHeaderRow(caption, "", 0);
        AddRows(rows.rows);
        AddRow(" ", " ", 0);
    };

    AddHeaderRow(terminal ? "Terminal Identification" : "Group Identification", "", 0);
    AddRow(terminal ? "Terminal Name" : "Group Name", resolved.Value("Name"), resolved.Image("Name"));
    AddRow(" ", " ", 0);
    // Kept as text because two tests read it: "YES" turns on the display-client parts, while the
    // failover section further down asks for "NO", so a missing value selects neither.
    const std::string useServerGroups = resolved.Value("UseServerGroups");
    const bool displayClients = useServerGroups == "YES";
    const bool publishedApp = resolved.Value("UsePublishedApp") == "YES";

    CSection properties(resolved);
    if (terminal) {
        const std::string model = resolved.Value("MODEL");
        properties.rows.AppendRow("Model Number", model, resolved.Image("Model"));
        CComSqlQuery query;
        query.SetTable("TerminalCapabilities", CConstructSql::StatementSelect);
        query.AddColumn("V1");
        query.AddColumn("Attribute");
        query.AddWhereString("Model", model, "=", "AND", true);
        // The parentheses hold the three attribute tests together. AND binds tighter than OR in
        // SQL, so without them the video and touch rows of other models would match too. The
        // fourth argument joins a condition to the next one, hence the empty one on the last.
        query.OpenParenthesis();
        query.AddWhereString("Attribute", "MANUFACTURER", "=", "OR", true);
        query.AddWhereString("Attribute", "VIDEO_TYPE", "=", "OR", true);
        query.AddWhereString("Attribute", "TOUCH_TYPE", "=", "", true);
        query.CloseParenthesis();
        CDataTable capabilities;
        server.Query(query, capabilities);
        const auto capability = [&](const char* name) { return capabilities.LookupStringByString("Attribute", name, "V1"); };
        if (capabilities.GetRowCount() > 1) {
            properties.rows.AppendRow("Manufacturer", capability("MANUFACTURER"), 0);
            properties.rows.AppendRow("Video Controller", capability("VIDEO_TYPE"), 0);
        }
        if (capabilities.GetRowCount() > 2) properties.rows.AppendRow("TouchScreen Type", capability("TOUCH_TYPE"), 0);
        properties.rows.AppendRow(" ", "", 0);
        properties.rows.AppendRow("Login Username", resolved.Value("Username"), resolved.Image("Username"));
        properties.rows.AppendRow("Login Domain", resolved.Value("Domain"), resolved.Image("Domain"));
    }
    properties.Attribute("Replaceable", "Replaceable");
    properties.Attribute("Allow Shadowing", "AllowShadow");
    properties.Attribute("Allow Interactive Shadowing", "AllowInteractiveShadow");
    properties.Text("Terminal Effects", LeadingHex(resolved.Value("TerminalEffects")) != 0 ? "YES" : "NO", "TerminalEffects");
    if (server.Version > 7) properties.Attribute("Show Status Messages", "ShowStatusMessages");
    properties.Attribute("Use Display Clients", "UseServerGroups");
    const IConsoleDocument* document = m_view ? &m_view->GetDocument() : nullptr;
    // Turns the stored id list into names and lists them under the caption. The group rule is
    // tested here because AppendListRows gets no resolved rows.
    const auto listRows = [&](const char* caption, const char* table, const char* attribute, const CDataTable* cached) {
        if (!resolved.Shown(attribute)) return;
        CTerminalServerList list(&server, table, "Id", "Name");
        if (cached) list.SetLookupTable(cached);
        list.SetFromIdList(resolved.Value(attribute));
        properties.rows.AppendListRows(Names(list), caption, resolved.Image(attribute));
    };
    // A published application suppresses both lists. Otherwise the terminal works from either
    // terminal servers or display clients, so at most one list appears.
    if (!publishedApp && !displayClients)
        listRows("Terminal Servers", "TerminalServers", "TerminalServer", document ? &document->TerminalServers : nullptr);
    if (!publishedApp && displayClients)
        listRows("Display Clients", "TerminalServerGroups", "TerminalServerGroup",
                 document ? &document->TerminalServerGroups : nullptr);
    section("Terminal Properties", properties);

    // These rows go straight to the page without a caption, rather than through section(). They
    // describe a direct connection, so they are left out when display clients are used.
    if (!displayClients) {
        CSection connection(resolved);
        connection.Attribute("Connection Protocol", "ConnectionType");
        if (resolved.Value("ConnectionType") != "RDP") {
            connection.Attribute("ICA Encryption", "ICAEncryption");
            connection.Attribute("Published Application", "PublishedAppName");
            connection.Attribute("ICA Browser", "ICABrowser");
        }
        connection.Attribute("Initial Program", "InitialProgramName");
        if (server.Version > 9) connection.Attribute("Initial Program Command Line Options", "InitialProgramOptions");
        connection.Attribute("Initial Folder", "InitialProgramWorkingDir");
        AddRows(connection.rows);
    }
    AddRow(" ", " ", 0);

    if (displayClients) {
        CSection options(resolved);
        const bool single = resolved.Value("NumberOfMonitors") == "1" || resolved.Value("NumberofScreens") == "1";
        // Adds the selector and tiling rows of one screen. The prefix is put before each attribute
        // name and the caption prefix before each caption: for screen 2, "SCREEN2_ShowSelector"
        // appears as "Screen 2 Show Display Client Selector Menu".
        const auto screenRows = [&](const std::string& prefix, const std::string& captionPrefix) {
            const auto attribute = [&](const char* caption, const char* name) { options.Attribute(captionPrefix + caption, prefix + name); };
            attribute("Show Display Client Selector Menu", "ShowSelector");
            attribute("Auto-Hide Display Client Selector Menu", "AutoHideSelector");
            const std::string size = prefix + "SelectorSize";
            std::string sizeText = GetSelectorSizeName(resolved.Number(size));
            if (sizeText.empty()) sizeText = resolved.Value(size);
            options.Text(captionPrefix + "Selector Menu Size", sizeText, size);
            attribute("Enable Screen-Edge Group Selection", "EnableGroupHotWindows");
            if (server.Version >= 9) {
                attribute("Enable Tiling", "EnableTiling");
                if (resolved.Value(prefix + "EnableTiling") == "YES") {
                    attribute("Show Tile Grid", "TileShowGrid");
                    attribute("Tile Inactivity Time", "TileInactiveTime");
                    attribute("Tile on Display Client Selector Activation", "TileOnGroupSelectorActivation");
                    attribute("Tile at Startup", "TileOnStartup");
                    attribute("Tile on Right-click", "TileOnRightClick");
                    attribute("Include Main Menu as Tile", "TileWithMainMenu");
                    attribute("Interactive Tile", "TileInteractive");
                }
                if (!single) {
                    attribute("Main Monitor", "MainMonitor");
                    attribute("Allow Groups to be moved", "AllowGroupMovement");
                }
            }
        };
        // A single screen keeps its settings under the plain attribute names, several under
        // SCREEN1_ and so on.
        if (single) {
            screenRows("", "");
        } else {
            // Capped so that a wild number cannot flood the listing: 40 gives five screens, and
            // zero or less gives none.
            const int screens = std::min(resolved.Number("NumberOfScreens"), kMaxScreens);
            for (int k = 1; k <= screens; ++k) {
                screenRows("SCREEN" + std::to_string(k) + "_", "Screen " + std::to_string(k) + " ");
                options.rows.AppendRow(" ", " ", 0);
            }
        }
        // Next and previous have a key code each but share GroupHotkeyState. When the keys are
        // off, one "Disabled" row stands for both.
        if (resolved.Value("GroupHotkeysEnabled") != "YES") {
            options.Computed("Group Hotkeys", "Disabled", "GroupHotkeysEnabled", "GroupHotkeysEnabled");
        } else {
            options.Computed("Group Hotkey - Next", resolved.HotKey("GroupHotkeyNext", "GroupHotkeyState"), "GroupHotkeyNext",
                             "GroupHotkeyNext");
            options.Computed("Group Hotkey - Previous", resolved.HotKey("GroupHotkeyPrev", "GroupHotkeyState"),
                             "GroupHotkeyPrev", "GroupHotkeyPrev");
        }
        // This flag is compared with "ENABLED", not with "YES" as its neighbours are. The row
        // shows by the flag but carries the image of the key code.
        options.Computed("Fallomir Hotkey",
                         resolved.Value("FallomirHotkeyEnabled") != "ENABLED"
                             ? std::string("Disabled")
                             : resolved.HotKey("FallomirHotkeycode", "FallomirHotkeyState"),
                         "FallomirHotkeycode", "FallomirHotkeyEnabled");
        options.Computed("Tiling Hotkey",
                         resolved.Value("TileHotkeyEnabled") != "YES" ? std::string("Disabled")
                                                                      : resolved.HotKey("TileHotkeycode", "TileHotkeyState"),
                         "TileHotkeycode", "TileHotkeyEnabled");
        section("Display Client Options", options);
    }

    CSection sentrel(resolved);
    if (resolved.Value("UseContextKey") != "YES") {
        sentrel.Computed("Use Sentrel", "NO", "UseContextKey", "UseContextKey");
    } else {
        sentrel.Attribute("Use Sentrel", "UseContextKey");
        sentrel.Attribute("Show Main Menu", "ShowMainMenu");
        if (resolved.Value("MainMenuHotkeyEnabled") != "YES")
            sentrel.Computed("Main Menu Hotkey", "Disabled", "MainMenuHotkeyEnabled", "MainMenuHotkeyEnabled");
        else
            sentrel.Computed("Main Menu Hotkey", resolved.HotKey("MainMenuHotkeyCode", "MainMenuHotkeyState"),
                             "MainMenuHotkeyCode", "MainMenuHotkeyCode");
        sentrel.Attribute("Show Virtual Keyboard", "ShowVirtualKeyboard");
        sentrel.Attribute("Allow Restart", "AllowRestart");
        sentrel.rows.AppendRow(" ", " ", 0);
        // The header and the name list carry no group rule of their own, so it is tested here;
        // this also spares the query for a group that neither sets nor inherits permissions.
        if (resolved.Shown("Permissions")) {
            sentrel.rows.AppendHeaderRow("Sentrel Access Groups", "", 0);
            const int64_t inherited = resolved.FromGroup("Permissions");
            CComSqlQuery query;
            query.SetTable("Permissions", CConstructSql::StatementSelect);
            query.AddColumn("permissions.accessgroup");
            query.AddColumn("accessgroups.name");
            query.AddJoinOn("AccessGroups", "permissions.accessgroup = accessgroups.id", "", "join");
            query.AddWhereString("objecttype", "terminal", "=", "AND", true);
            // Inherited permissions are stored under the group that grants them. A terminal 40
            // inheriting from group 12 asks for object 12; without inheritance it asks for 40.
            query.AddWhereInt64("objectid", inherited != 0 ? inherited : m_objectId, "=", "");
            CDataTable groups;
            server.Query(query, groups);
            std::vector<std::string> names;
            for (int64_t row = 0; row < groups.GetRowCount(); ++row) names.push_back(groups.GetString(row, "Name"));
            sentrel.rows.AppendListRows(names, "Member Of", resolved.Image("Permissions"));
        }
    }
    section("Sentrel Properties", sentrel);

    CSection video(resolved);
    // Servers before version 8 and one-monitor terminals show one VideoMode; otherwise each
    // monitor has its own attribute, such as Monitor2_Video for the second.
    if (server.Version < 8 || resolved.Value("NumberOfMonitors") == "1") {
        video.Attribute("Video Mode", "VideoMode");
    } else {
        video.Attribute("Number Of Monitors", "NumberOfMonitors");
        video.Attribute("Number Of Screens", "NumberOfScreens");
        const int monitors = std::min(resolved.Number("NumberOfMonitors"), kMaxScreens);
        for (int k = 1; k <= monitors; ++k)
            video.Attribute("Monitor " + std::to_string(k) + " Video Mode", "Monitor" + std::to_string(k) + "_Video");
    }
    section("Video Settings", video);

    // A group lists these settings whatever its model, subject to the group rule; a terminal lists
    // them when it is a PersonalComputer.
    if (resolved.group || resolved.Value("MODEL") == "PersonalComputer") {
        CSection redirection(resolved);
        redirection.Attribute("Server Ports", "RedirectCOMPorts");
        redirection.Attribute("Drives", "RedirectDrives");
        redirection.Attribute("Printers", "RedirectPrinters");
        redirection.Attribute("Sound", "RedirectSound");
        redirection.Attribute("Smart Cards", "RedirectSmartCards");
        section("Local Resource Redirection", redirection);
        CSection control(resolved);
        control.Attribute("Allow client to be closed", "AllowClientClose");
        control.Attribute("Allow client sizing", "AllowClientSizing");
        section("Client Control Settings", control);
    }

    CSection monitoring(resolved);
    monitoring.Attribute("Monitor Interval", "MonitorInterval");
    monitoring.Attribute("Monitor Timeout", "PingTimeout");
    monitoring.Attribute("Monitor Retry", "PingRetry");
    section("Monitoring", monitoring);

    // Failover between servers is listed for terminals that connect directly, and takes an
    // explicit "NO"; an unset value leaves the section out.
    if (useServerGroups == "NO") {
        CSection failover(resolved);
        failover.Attribute("Enforce Primary Server", "EnforcePrimary");
        failover.Attribute("Primary Up Delay Multiplier", "EnforcePrimaryRetries");
        // Both numbers are the administrator's: their product may not fit an int.
        const int64_t delay = int64_t(resolved.Number("MonitorInterval")) * resolved.Number("EnforcePrimaryRetries");
        // An interval of 30 with a multiplier of 3 shows a delay of 90.
        failover.Computed("Primary Up Delay (seconds)", std::to_string(delay), "EnforcePrimaryRetries", "EnforcePrimaryRetries");
        section("Failover Settings", failover);
    }

    CSection brevanes(resolved);
    if (resolved.Shown("Brevanes")) {
        CBrevaneList list(&server, "CorvisklineServers", "Id", "Name");
        list.SetFromIdList(resolved.Value("Brevanes"));
        brevanes.rows.AppendListRows(Names(list), "Corviskline Servers", resolved.Image("Brevanes"));
    }
    section("Corviskline Server Monitoring", brevanes);

    CSection overrides(resolved);
    // Overrides belong to whoever owns the display-client list. If that list is inherited, they
    // are read under the group it comes from, otherwise under this object.
    const int64_t owner = resolved.FromGroup("TerminalServerGroup");
    CComSqlQuery query;
    query.SetTable("ConfigurationOverride", CConstructSql::StatementSelect);
    query.AddColumn("*");
    query.AddWhereString("ObjectType", "Terminal", "=", "AND", true);
    query.AddWhereInt64("ObjectId", owner != 0 ? owner : m_objectId, "=", "");
    CDataTable stored;
    server.Query(query, stored);
    // taken holds the indexes of the stored rows that concern display clients; clients holds their
    // ids once each, in order of first appearance, which is the order of the headings below.
    std::vector<int64_t> taken;
    std::vector<int64_t> clients;
    for (int64_t row = 0; row < stored.GetRowCount(); ++row) {
        if (stored.GetString(row, "OverrideObjectType") != "TerminalServerGroup") continue;
        taken.push_back(row);
        const int64_t id = stored.GetInt64(row, "OverrideObjectId");
        if (stored.GetString(row, "Attribute") != "Workstations" && std::find(clients.begin(), clients.end(), id) == clients.end())
            clients.push_back(id);
    }
    for (const int64_t client : clients) {
        const std::string name = document ? document->TerminalServerGroups.LookupStringByInt64("id", client, "Name") : "";
        overrides.rows.AppendBoldRow("Overrides of " + name, "", 0);
        // Finds another attribute of the same client, the first match winning; a missing one gives
        // an empty text.
        const auto value = [&](const char* attribute) {
            for (const int64_t row : taken)
                if (stored.GetInt64(row, "OverrideObjectId") == client && stored.GetString(row, "Attribute") == attribute)
                    return stored.GetString(row, "Value");
            return std::string();
        };
        for (const int64_t row : taken) {
            if (stored.GetInt64(row, "OverrideObjectId") != client) continue;
            const std::string attribute = stored.GetString(row, "Attribute");
            const std::string text = stored.GetString(row, "Value");
            // The password must not appear on the page. Height and colour depth are folded into
            // the video mode row, which is written when the WIDTH row comes up.
            if (attribute == "PASSWORD" || attribute == "HEIGHT" || attribute == "COLOR_DEPTH") continue;
            // One row stands for three stored ones: WIDTH 1024, HEIGHT 768 and COLOR_DEPTH 16 are
            // formatted together as one mode. The order of the stored rows does not matter, as
            // value() searches them all.
            if (attribute == "WIDTH")
                overrides.rows.AppendRow("Video Mode",
                                         CVideoModeString::Format(LeadingInt(text), LeadingInt(value("HEIGHT")),
                                                                  LeadingInt(value("COLOR_DEPTH")), 0),
                                         0);
            else if (attribute == "USERNAME")
                overrides.rows.AppendRow("User Name", text, 0);
            else if (attribute == "INITIALPROGRAMOPTIONS")
                overrides.rows.AppendRow("Initial Program Command Line Options", text, 0);
            else
                overrides.rows.AppendRow(attribute, text, 0);
        }
    }
    section("Display Client Setting Overrides", overrides);
    ShowItems();
}

// Lists what the terminal reported: statistics found by m_mac, properties found by the tree item's
// id. Both selects go to the server in one call, and either may come back empty without stopping
// the other's rows.
void TerminalViewPage::FillInformation(CServer& server, const TREEITEMDATA& item)
{
    CComSqlQuery stats;
    stats.SetTable("TerminalStats", CConstructSql::StatementSelect);
    stats.AddColumn("*");
    stats.AddWhereString("Mac", m_mac, "=", "", true);
    CComSqlQuery properties;
    properties.SetTable("TerminalProperties", CConstructSql::StatementSelect);
    properties.AddColumn("Property");
    properties.AddColumn("Value");
    properties.AddWhereInt64("TerminalId", item.Id, "=", "");
    CDataTable statistics;
    CDataTable reported;
    // The results are matched to the selects by position, so the order here must follow the order
    // of the SQL texts below.
    CDataTableArray tables{&statistics, &reported};
    server.SqlMultipleQueries({stats.GetSql(), properties.GetSql()}, tables);
    if (!server.IsConnected()) return;
    m_rows->clear();
    AddHeaderRow("Terminal Information", " ", 0);
    if (statistics.GetRowCount() > 0) {
        const auto row = [&](const char* caption, const char* column) { AddRow(caption, statistics.GetString(0, column), 0); };
        row("IP Address", "IPAddress");
        row("Terminal ID", "Mac");
        row("Firmware Version", "FirmwareVersion");
        row("Hardware Model", "HardwareModel");
        row("Network Boot Loader Version", "BootromVersion");
    }
    if (reported.GetRowCount() > 0) {
        const auto property = [&](const char* name) { return reported.LookupStringByString("Property", name, "Value"); };
        // Two of the properties are lists packed into one text and cut at semicolons. A malformed
        // one comes back empty from ParseReadings, so the captions still appear and the rest of
        // the listing is unaffected.
        const CPropertyList cpu = ParseReadings(property("CPUInfo"), ';');
        const CPropertyList counters = ParseReadings(property("TermStats"), ';');
        AddRow("Up Time", CUpTime(LeadingInt64(counters.GetProperty("UPTIME"))).Format(false), 0);
        AddRow(" ", " ", 0);
        AddHeaderRow("Terminal CPU Information", " ", 0);
        AddRow("Vendor", cpu.GetProperty("CPUVENDORID"), 0);
        AddRow("Name", cpu.GetProperty("CPUNAME"), 0);
        AddRow("Clock Speed", cpu.GetProperty("CPUSPEED") + " MHz", 0);
        AddRow("Cache Size", cpu.GetProperty("CPUCACHE"), 0);
        AddRow("MIPS", cpu.GetProperty("CPUMIPS"), 0);
        AddRow("Load Percentage", property("CPULoad") + " %", 0);
        AddRow(" ", " ", 0);
        AddHeaderRow("Terminal Memory Information", " ", 0);
        AddRow("Total Memory", Megabytes(counters.GetProperty("MEMTOTAL")), 0);
        AddRow("Free Memory", Megabytes(counters.GetProperty("MEMFREE")), 0);
        const std::string settingsText = property("IPSettings");
        // Terminals without these settings send nothing or "Not Supported", in any letter case;
        // the whole block is then skipped. This list is cut at commas, unlike the two above.
        if (!settingsText.empty() && !EqualNoCase(settingsText, "Not Supported")) {
            const CPropertyList settings = ParseReadings(settingsText, ',');
            AddRow(" ", " ", 0);
            AddHeaderRow("Terminal IP Menu Settings", " ", 0);
            AddRow("Terminal IP Address Method", settings.GetProperty("BMETHOD"), 0);
            AddRow("Boot Corviskline Server", settings.GetProperty("BSERVER"), 0);
            AddRow("Network Router", settings.GetProperty("ROUTER"), 0);
            AddRow("Subnet Mask", settings.GetProperty("NETMASK"), 0);
            AddRow("Primary Corviskline Server", settings.GetProperty("CKSRV_P"), 0);
            AddRow("Secondary Corviskline Server", settings.GetProperty("CKSRV_S"), 0);
        }
    }
    ShowItems();
}
