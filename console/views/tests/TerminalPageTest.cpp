/*
 * Drives the terminal page through its tabs against scripted server answers and checks the
 * resulting lists, either whole against golden dumps or cell by cell. A test queues answers
 * matched by the kind of call and a fragment of its text, then enters a tab, which first asks for
 * the terminal's MAC and then for its own data. The answers must be queued before the tab is
 * entered or filled again. Filling a tab again needs no new MAC answer, while entering one or
 * switching to another node does.
 */
#include "TerminalFixture.h"

#include "ReportContainer.h"
#include "VNCWindow.h"

#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

namespace {

// The ids have type 3, the texts type 1. The names must match the keys that Override puts into its
// rows.
const std::vector<std::pair<std::string, int>> kOverrideColumns = {
    {"ObjectType", 1}, {"ObjectId", 3}, {"OverrideObjectType", 1}, {"OverrideObjectId", 3}, {"Attribute", 1}, {"Value", 1}};

// The overridden object is always terminal 42. The client is the id of a display client in the
// fixture's document: 3 is Office RDP and 4 is Line Cameras.
Row Override(const std::string& client, const std::string& attribute, const std::string& value)
{
    return {{"ObjectType", "Terminal"}, {"ObjectId", "42"}, {"OverrideObjectType", "TerminalServerGroup"},
            {"OverrideObjectId", client}, {"Attribute", attribute}, {"Value", value}};
}

// The answers of the configuration listing besides "TerminalProps".
struct ConfigurationAnswers
{
    // Every listing defaults to no rows, so a test names just those it cares about and the page
    // still gets an answer to each of these queries.
    std::string capabilities = NoRows();
    std::string accessGroups = NoRows();
    std::string overrides = NoRows();
    std::string managementServers = NoRows();
};

class TerminalConfigurationTest : public TerminalPageTest
{
protected:
    // Shows the configuration of a terminal or a group from the given resolved attributes. It can
    // be called several times in one test, because it scripts a complete set of answers each time
    // and leaves none behind.
    void ShowConfiguration(const TREEITEMDATA& node, const std::vector<Prop>& props, const ConfigurationAnswers& answers = {})
    {
        AnswerMac();
        transport->AnswerContaining("execute", "\"TerminalProps\"", Result(PropsTable(props)));
        transport->AnswerContaining("SqlQuery", "TerminalCapabilities", answers.capabilities);
        transport->AnswerContaining("SqlQuery", "AccessGroups", answers.accessGroups);
        transport->AnswerContaining("SqlQuery", "ConfigurationOverride", answers.overrides);
        transport->AnswerContaining("SqlQuery", "CorvisklineServers", answers.managementServers);
        Enter(TerminalViewPage::kConfiguration, node);
        // A page that skips a query leaves its answer unused. Dropping the rest keeps it from
        // reaching the next showing in the same test.
        transport->ClearAnswers();
    }
};

// A terminal on one screen with two display clients, a published application setting it does
// not use, tiling, hotkeys, Sentrel access groups, management servers and overrides.
const std::vector<Prop> kSingleScreen = {
    {"Type", "Terminal"},
    {"Name", "T1"},
    {"MODEL", "VX-20"},
    {"Model", "VX-20"},
    {"Username", "press"},
    {"Domain", "PLANT", 7},
    {"Replaceable", "YES"},
    {"AllowShadow", "ASK", 7},
    {"AllowInteractiveShadow", "NO"},
    {"TerminalEffects", "1F"},
    {"ShowStatusMessages", "YES"},
    {"UseServerGroups", "YES"},
    {"UsePublishedApp", "NO"},
    {"TerminalServerGroup", "3;4", 7},
    {"NumberOfMonitors", "1"},
    {"NumberOfScreens", "1"},
    {"ShowSelector", "YES"},
    {"AutoHideSelector", "NO"},
    {"SelectorSize", "15"},
    {"EnableGroupHotWindows", "NO"},
    {"EnableTiling", "YES"},
    {"TileShowGrid", "YES"},
    {"TileInactiveTime", "30"},
    {"TileOnGroupSelectorActivation", "NO"},
    {"TileOnStartup", "NO"},
    {"TileOnRightClick", "YES"},
    {"TileWithMainMenu", "NO"},
    {"TileInteractive", "YES"},
    {"GroupHotkeysEnabled", "YES"},
    {"GroupHotkeyNext", "67"},
    {"GroupHotkeyPrev", "68"},
    {"GroupHotkeyState", "4"},
    {"FallomirHotkeyEnabled", "DISABLED"},
    {"TileHotkeyEnabled", "YES"},
    {"TileHotkeycode", "28"},
    {"TileHotkeyState", "8"},
    {"UseContextKey", "YES"},
    {"ShowMainMenu", "YES"},
    {"MainMenuHotkeyEnabled", "NO"},
    {"ShowVirtualKeyboard", "NO"},
    {"AllowRestart", "YES"},
    {"Permissions", "", 7},
    {"VideoMode", "1024x768 60Hz 16M Colors"},
    {"MonitorInterval", "10"},
    {"PingTimeout", "5"},
    {"PingRetry", "3"},
    {"Brevanes", "1;2"},
};

TEST_F(TerminalConfigurationTest, ATerminalOnOneScreenWithDisplayClientsAndOverrides)
{
    ConfigurationAnswers answers;
    // The value of a capability stands in the V1 column. The touch type says None, so the golden
    // list also covers a capability that is reported but absent.
    answers.capabilities = Rows({{{"V1", "Halvorix"}, {"Attribute", "MANUFACTURER"}},
                                 {{"V1", "VIA"}, {"Attribute", "VIDEO_TYPE"}},
                                 {{"V1", "None"}, {"Attribute", "TOUCH_TYPE"}}},
                                {{"V1", 1}, {"Attribute", 1}});
    answers.accessGroups = Rows({{{"accessgroup", "1"}, {"name", "Operators"}}, {{"accessgroup", "2"}, {"name", "Fitters"}}},
                                {{"accessgroup", 3}, {"name", 1}});
    // The last row returns to client 3 after two rows of client 4, so overrides do not arrive
    // grouped by client. Width, height and colour depth come as three separate rows, and the
    // password row carries a text that the golden list can be checked for.
    answers.overrides = Rows({Override("3", "USERNAME", "ann"), Override("3", "PASSWORD", "scrambled"),
                              Override("3", "WIDTH", "1024"), Override("3", "HEIGHT", "768"),
                              Override("3", "COLOR_DEPTH", "16"), Override("4", "Workstations", "9"),
                              Override("4", "INITIALPROGRAMOPTIONS", "-kiosk"), Override("3", "DOMAIN", "PLANT")},
                             kOverrideColumns);
    // The ids 1 and 2 are those of the attribute "Brevanes" with its value "1;2", and this answer
    // supplies their names.
    answers.managementServers = Rows({{{"Id", "1"}, {"Name", "north"}}, {{"Id", "2"}, {"Name", "south"}}},
                                     {{"Id", 3}, {"Name", 1}});
    ShowConfiguration(terminal, kSingleScreen, answers);
    ExpectGolden("views", "terminal-configuration-single-screen", DumpList(view.GetMainList()));
}

TEST_F(TerminalConfigurationTest, ATerminalOnTwoScreensShowsEachScreensRows)
{
    // The display clients are listed as "4;3", the reverse of the one-screen test, so the dump
    // shows whether the order of the attribute is kept.
    std::vector<Prop> props = {{"Type", "Terminal"}, {"Name", "T1"}, {"MODEL", "VX-20"}, {"UseServerGroups", "YES"},
                               {"TerminalServerGroup", "4;3"}, {"NumberOfMonitors", "2"}, {"NumberOfScreens", "2"},
                               {"Monitor1_Video", "1280x1024 60Hz 16M Colors"}, {"Monitor2_Video", "1024x768 60Hz 64K Colors"},
                               {"GroupHotkeysEnabled", "NO"}, {"FallomirHotkeyEnabled", "ENABLED"},
                               {"FallomirHotkeycode", "96"}, {"FallomirHotkeyState", "4"}, {"ConnectionType", "RDP"}};
    // Builds the attributes of both screens by prefix, such as Screen1_ShowSelector and
    // Screen2_ShowSelector. The sizes differ, 14 (Normal) and 34 (Extra Large), and each screen
    // has its own main monitor, so swapped screens would show in the dump.
    for (int screen = 1; screen <= 2; ++screen) {
        const std::string prefix = "Screen" + std::to_string(screen) + "_";
        for (const auto& [name, value] : {std::pair{"ShowSelector", "YES"}, {"AutoHideSelector", "YES"},
                                          {"EnableGroupHotWindows", "NO"}, {"EnableTiling", "NO"},
                                          {"AllowGroupMovement", "NO"}})
            props.push_back({prefix + name, value});
        props.push_back({prefix + "SelectorSize", screen == 1 ? "14" : "34"});
        props.push_back({prefix + "MainMonitor", std::to_string(screen)});
    }
    ShowConfiguration(terminal, props);
    ExpectGolden("views", "terminal-configuration-two-screens", DumpList(view.GetMainList()));
    // ConnectionType is among the attributes given, yet this terminal, which uses display clients,
    // must not get a row for it.
    EXPECT_FALSE(Shows("Connection Protocol"));
}

TEST_F(TerminalConfigurationTest, APersonalComputerWithAPublishedApplicationAndNoDisplayClients)
{
    // TerminalServer 5 is ts1 in the fixture's document. The monitor interval of 2000000000 lies
    // just below the 32-bit limit of 2147483647, so even doubling it in an int would overflow.
    const std::vector<Prop> props = {
        {"Type", "Terminal"}, {"Name", "T1"}, {"MODEL", "PersonalComputer"}, {"UseServerGroups", "NO"},
        {"UsePublishedApp", "YES"}, {"TerminalServer", "5"}, {"ConnectionType", "ICA"}, {"ICAEncryption", "128"},
        {"PublishedAppName", "Orders"}, {"ICABrowser", "10.0.0.1"}, {"InitialProgramName", ""},
        {"InitialProgramOptions", "-x"}, {"InitialProgramWorkingDir", "C:\\"}, {"TerminalEffects", "0"},
        {"UseContextKey", "NO", 7}, {"NumberOfMonitors", "1"}, {"VideoMode", "800x600 60Hz 256 Colors"},
        {"RedirectCOMPorts", "NO"}, {"RedirectDrives", "YES"}, {"RedirectPrinters", "YES"}, {"RedirectSound", "1"},
        {"RedirectSmartCards", "NO"}, {"AllowClientClose", "YES"}, {"AllowClientSizing", "NO"},
        {"MonitorInterval", "2000000000"}, {"EnforcePrimary", "YES"}, {"EnforcePrimaryRetries", "3"}};
    ConfigurationAnswers answers;
    answers.capabilities = Rows({{{"V1", "Generic"}, {"Attribute", "MANUFACTURER"}}}, {{"V1", 1}, {"Attribute", 1}});
    ShowConfiguration(terminal, props, answers);
    ExpectGolden("views", "terminal-configuration-published-application", DumpList(view.GetMainList()));
}

TEST_F(TerminalConfigurationTest, AGroupThatSetsNothingShowsOnlyItsName)
{
    std::vector<Prop> props = {{"Type", "Group"}, {"Name", "G"}, {"UseServerGroups", "NO"}};
    // In a group the value NO stands for an attribute it does not set, also where a number or a
    // name would be expected, such as MonitorInterval or InitialProgramName. None of them may
    // produce a row.
    for (const char* attribute : {"Replaceable", "AllowShadow", "TerminalEffects", "ConnectionType", "InitialProgramName",
                                  "UseContextKey", "VideoMode", "MonitorInterval", "EnforcePrimary", "EnforcePrimaryRetries",
                                  "Brevanes", "RedirectDrives", "AllowClientClose", "TerminalServer"})
        props.push_back({attribute, "NO"});
    ShowConfiguration(group, props);
    ExpectGolden("views", "group-configuration-sets-nothing", DumpList(view.GetMainList()));
}

TEST_F(TerminalConfigurationTest, ScreenAndMonitorCountsStopAtFive)
{
    // The counts are far beyond what a list could hold. Attributes exist for number 5 and number 6
    // alike, so a missing row for 6 comes from the limit and not from missing data.
    const std::vector<Prop> props = {{"Type", "Terminal"}, {"Name", "T1"}, {"UseServerGroups", "YES"},
                                     {"NumberOfMonitors", "2000000000"}, {"NumberOfScreens", "2000000000"},
                                     {"Screen5_ShowSelector", "YES"}, {"Screen6_ShowSelector", "YES"},
                                     {"Monitor5_Video", "640x480"}, {"Monitor6_Video", "640x480"}};
    ShowConfiguration(terminal, props);
    EXPECT_TRUE(Shows("Screen 5 Show Display Client Selector Menu"));
    EXPECT_FALSE(Shows("Screen 6 Show Display Client Selector Menu"));
    EXPECT_TRUE(Shows("Monitor 5 Video Mode"));
    EXPECT_FALSE(Shows("Monitor 6 Video Mode"));
    // Values below one give no block.
    ShowConfiguration(terminal, {{"Type", "Terminal"}, {"UseServerGroups", "YES"}, {"NumberOfMonitors", "-3"},
                                 {"NumberOfScreens", "x"}, {"Screen1_ShowSelector", "YES"}, {"Monitor1_Video", "640x480"}});
    // The attributes of screen 1 and monitor 1 are present here too. It is the counts, -3 and the
    // unreadable x, that suppress the rows.
    EXPECT_FALSE(Shows("Screen 1 Show Display Client Selector Menu"));
    EXPECT_FALSE(Shows("Monitor 1 Video Mode"));
}

TEST_F(TerminalConfigurationTest, TerminalEffectsAreHexadecimal)
{
    // 1F is 31 and 0x10 is 16, so both read YES; the prefix is optional. Zero, text without
    // hexadecimal digits and a negative number all read NO.
    for (const auto& [value, shown] : {std::pair{"1F", "YES"}, {"0", "NO"}, {"0x10", "YES"}, {"zz", "NO"}, {"-1", "NO"}}) {
        SCOPED_TRACE(value);
        ShowConfiguration(terminal, {{"Type", "Terminal"}, {"TerminalEffects", value}});
        const auto captions = Column(0);
        const auto at = std::find(captions.begin(), captions.end(), "Terminal Effects");
        // The position found becomes the row index below. Without the caption it would point past
        // the last row.
        ASSERT_NE(at, captions.end());
        EXPECT_EQ(view.GetMainList().GetItemText(int(at - captions.begin()), 1), shown);
    }
}

TEST_F(TerminalPageTest, ModulesShowTheirImagesByWhereTheyComeFrom)
{
    const std::vector<std::pair<std::string, int>> moduleColumns = {
        {"Description", 1}, {"Download", 1}, {"FromGroup", 3}, {"Use", 3}, {"InstallId", 3}};
    const std::vector<std::pair<std::string, int>> parameterColumns = {{"PropDesc", 1}, {"PropValue", 1}, {"FromGroup", 3}};
    AnswerMac();
    // The three modules cover the cases the images depend on: the terminal's own, one from a group
    // that is in use, and one from a group that is not.
    transport->AnswerContaining("execute", "\"ModuleList\"",
                                Result(Table({{{"Description", "Own module"}, {"Download", "YES"}, {"FromGroup", "0"},
                                               {"Use", "1"}, {"InstallId", "11"}},
                                              {{"Description", "Group module"}, {"Download", "NO"}, {"FromGroup", "1"},
                                               {"Use", "1"}, {"InstallId", "12"}},
                                              {{"Description", "Unused group module"}, {"Download", "NO"},
                                               {"FromGroup", "1"}, {"Use", "0"}, {"InstallId", "13"}}},
                                             moduleColumns)));
    // Three parameter answers stand ready for the three modules: one inherited parameter, then an
    // inherited one beside one of the terminal's own, then a table with columns but no rows.
    transport->AnswerContaining("execute", "\"ModuleParameterList\"",
                                Result(Table({{{"PropDesc", "Port"}, {"PropValue", "9100"}, {"FromGroup", "1"}}},
                                             parameterColumns)));
    transport->AnswerContaining("execute", "\"ModuleParameterList\"",
                                Result(Table({{{"PropDesc", "Port"}, {"PropValue", "9100"}, {"FromGroup", "1"}},
                                              {{"PropDesc", "Speed"}, {"PropValue", "fast"}, {"FromGroup", "0"}}},
                                             parameterColumns)));
    transport->AnswerContaining("execute", "\"ModuleParameterList\"", Result(Table({}, parameterColumns)));
    Enter(TerminalViewPage::kModules, terminal);
    ExpectGolden("views", "terminal-modules", DumpList(view.GetMainList()));

    // No module: no header, a line that says so.
    transport->AnswerContaining("execute", "\"ModuleList\"", Result(Table({}, moduleColumns)));
    // The tab is filled again without being entered, so the MAC is not asked for and just the
    // empty module list has to be scripted.
    page.FillTab(&server, &terminal);
    EXPECT_EQ(Column(0), std::vector<std::string>{"No modules installed"});
}

TEST_F(TerminalPageTest, TheScheduleShowsOnlyWhatTheResolvedSwitchAllows)
{
    // The C library takes over a changed TZ with tzset. With UTC the event times do not depend on
    // the zone of the machine that runs the test; the setting stays for the rest of the process.
    setenv("TZ", "UTC", 1);
    tzset();
    AnswerMac();
    transport->AnswerContaining("execute", "\"TerminalProps\"", Result(PropsTable({{"Schedule", "NO"}})));
    Enter(TerminalViewPage::kSchedule, terminal);
    EXPECT_EQ(Column(0), std::vector<std::string>{"Terminal does not have a schedule"});
    EXPECT_EQ(view.GetMainList().GetColumnCount(), 2);

    // The switch now comes from group 7 instead of the terminal itself, and an inherited YES must
    // open the schedule just the same.
    transport->AnswerContaining("execute", "\"TerminalProps\"", Result(PropsTable({{"Schedule", "YES", 7}})));
    transport->AnswerContaining("SqlQuery", "PRAGMA", NoRows());
    // Days is a bit mask: 127 sets seven bits, 1 to 64, and 2 sets a single one. The rows leave
    // out ObjectType, Interval and Date, which the column list still declares.
    transport->AnswerContaining("SqlQuery", "ScheduledEvents",
                                Rows({{{"id", "1"}, {"EventType", "Reboot"}, {"Repeating", "1"}, {"Days", "127"},
                                       {"EventTime", "3600"}},
                                      {{"id", "2"}, {"EventType", "Power Off"}, {"Repeating", "1"}, {"Days", "2"},
                                       {"EventTime", "7200"}}},
                                     {{"id", 3}, {"ObjectType", 1}, {"ObjectId", 3}, {"EventType", 1}, {"Repeating", 3},
                                      {"Days", 3}, {"Interval", 3}, {"Date", 3}, {"EventTime", 3}}));
    page.FillTab(&server, &terminal);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"Reboot", "Power Off"}));
    for (const std::string& text : Column(1)) EXPECT_FALSE(text.empty());
}

const std::vector<std::pair<std::string, int>> kStatsColumns = {
    {"Mac", 1}, {"IPAddress", 1}, {"FirmwareVersion", 1}, {"HardwareModel", 1}, {"BootromVersion", 1}};

// Builds the reply to a call that runs two queries at once: a fixed row of statistics first, then
// the properties a test gives. The order matters, as the tables in the reply have no names to tell
// them apart.
std::string Information(const std::vector<Row>& properties)
{
    CDataTable stats = Table({{{"Mac", "00:A0:C5:11:22:33"}, {"IPAddress", "127.0.0.7"}, {"FirmwareVersion", "7.2"},
                               {"HardwareModel", "VX-20"}, {"BootromVersion", "1.4"}}},
                             kStatsColumns);
    CDataTable reported = Table(properties, {{"Property", 1}, {"Value", 1}});
    std::string bytes;
    // The array takes the addresses of both local tables, so they are written into the buffer
    // while they still exist.
    CDataTableArray{&stats, &reported}.ToBuffer(bytes);
    return "0 retcode=0 results=" + QuoteText(bytes);
}

TEST_F(TerminalPageTest, PropertiesOfATerminalAndNoneOfAGroup)
{
    AnswerMac();
    // The values use different separators: semicolons in CPUInfo and TermStats, commas in
    // IPSettings. MEMFREE=x puts an unreadable number beside good ones, and the up-time of 93784
    // seconds is 1 day, 2 hours, 3 minutes and 4 seconds.
    transport->Answer("SqlMultipleQueries",
                      Information({{{"Property", "CPUInfo"},
                                    {"Value", "CPUVENDORID=CentaurHauls;CPUNAME=VIA Eden;CPUSPEED=1000;CPUCACHE=128 KB;CPUMIPS=1990"}},
                                   {{"Property", "TermStats"}, {"Value", "UPTIME=93784;MEMTOTAL=262144;MEMFREE=x"}},
                                   {{"Property", "CPULoad"}, {"Value", "12"}},
                                   {{"Property", "IPSettings"},
                                    {"Value", "BMETHOD=DHCP,BSERVER=127.0.0.2,ROUTER=127.0.0.1,NETMASK=255.0.0.0,CKSRV_P=north"}}}));
    Enter(TerminalViewPage::kProperties, terminal);
    ExpectGolden("views", "terminal-properties", DumpList(view.GetMainList()));
    // The query used the MAC read at the tab's preparation.
    const auto calls = Filtered(transport->Calls(), {"SqlMultipleQueries"});
    // Stops the test before calls[0] is read when there was no call, and also shows that one call
    // fetched both tables.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("'00:A0:C5:11:22:33'"), std::string::npos) << calls[0];

    // Neither spelling of "not supported" nor an empty value may bring up the heading of the IP
    // settings. "=,=" does, since it splits into entries even though their names and values are
    // empty.
    for (const char* settings : {"not supported", "NOT SUPPORTED", "", "=,="}) {
        SCOPED_TRACE(settings);
        transport->Answer("SqlMultipleQueries", Information({{{"Property", "IPSettings"}, {"Value", settings}},
                                                             {{"Property", "TermStats"}, {"Value", "= UPTIME"}}}));
        page.FillTab(&server, &terminal);
        EXPECT_EQ(Shows("Terminal IP Menu Settings"), std::string(settings) == "=,=");
        // The statistics are malformed here, "= UPTIME", and the memory row must still be present.
        EXPECT_TRUE(Shows("Total Memory"));
    }

    // A group has no properties of its own, and the page says so.
    AnswerMac();
    // Moves the tab already shown from the terminal to its group. This prepares the tab anew,
    // which is why another MAC answer was scripted just before.
    page.RefreshCurrentTab(&server, &group);
    page.FillTab(&server, &group);
    EXPECT_EQ(Column(0), std::vector<std::string>{"Properties are reported by each terminal, not by a group"});
}

TEST_F(TerminalPageTest, SelectorSizesAndTheNameInPrintTitles)
{
    // 15 lies between known sizes and has no name, so the result is empty rather than the nearest
    // one.
    for (const auto& [size, name] : {std::pair{11, "Small"}, {14, "Normal"}, {15, ""}, {34, "Extra Large"}})
        EXPECT_EQ(TerminalViewPage::GetSelectorSizeName(size), name);

    AnswerMac();
    transport->AnswerContaining("execute", "\"ModuleList\"", Result(Table({}, {{"Description", 1}})));
    Enter(TerminalViewPage::kModules, terminal);
    // The title is a path, so names are needed for the group and the terminal: 7 gives G and 42
    // gives T1, joined as G\T1. The answer has to be ready before printing begins.
    transport->AnswerContaining("SqlQuery", "'Name'",
                                Rows({{{"TerminalId", "7"}, {"Value", "G"}}, {{"TerminalId", "42"}, {"Value", "T1"}}},
                                     {{"TerminalId", 3}, {"Value", 1}}));
    // Locals are destroyed in reverse order: the painter ends first, then the printer, and the
    // folder with the PDF is removed last. The file name is set before the painter starts on the
    // printer.
    QTemporaryDir folder;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath("modules.pdf"));
    QPainter painter(&printer);
    CPrintInfo info;
    page.OnBeginPrinting(painter, info);
    EXPECT_EQ(page.GetPrintTitle(), "Modules on Terminal G\\T1");
}

TEST_F(TerminalPageTest, TheTabsInTheirOrderAndTheirColumns)
{
    std::vector<std::string> captions;
    for (int tab = 0; tab < view.GetTabs().count(); ++tab) captions.push_back(view.GetTabs().tabText(tab).toStdString());
    EXPECT_EQ(captions, (std::vector<std::string>{"Configuration", "Modules", "Schedule", "Properties", "Event Log",
                                                  "Shadow", "Report"}));
    AnswerMac();
    transport->AnswerContaining("execute", "\"TerminalProps\"", Result(PropsTable({})));
    Enter(TerminalViewPage::kSchedule, terminal);
    EXPECT_EQ(view.GetMainList().GetColumnWidth(0), 250);
    EXPECT_EQ(view.GetMainList().GetColumnWidth(1), 250);
    // An answer from AnswerMac serves one preparation by default, so each tab entered in this test
    // gets its own.
    AnswerMac();
    transport->Answer("HistorySqlQuery", NoRows(), -1);
    Enter(TerminalViewPage::kEventLog, terminal);
    // The log of a single terminal has three columns; the Terminals folder shows four, with the
    // terminal's name in front.
    EXPECT_EQ(view.GetEventLogList().GetColumnCount(), 3);
    EXPECT_TRUE(view.GetEventLogList().isVisible());
    // The Report tab runs the terminal template with the terminal's id.
    document.SetReports("", "TermReport.html", "", "");
    AnswerMac();
    // The report call succeeds without returning a table. The test is about what was sent, not
    // about a finished report.
    transport->Answer("execute", "0");
    Enter(TerminalViewPage::kReport, terminal);
    const auto runs = Filtered(transport->Calls(), {"execute(\"RunReport\""});
    ASSERT_EQ(runs.size(), 1u);
    CDataTable input;
    // The second quoted argument of the recorded call is the serialized input table. It is read
    // back here, 0 meaning success, so that its cells can be checked by name.
    ASSERT_EQ(input.FromBuffer(QuotedArguments(runs[0])[1]), 0);
    EXPECT_EQ(input.GetString(0, "File"), "TermReport.html");
    EXPECT_NE(std::string(input.GetBlob(0, "Variables").GetBytes()).find("TerminalId"), std::string::npos);
    // The report takes the place of the main list. Entering the configuration below has to bring
    // the list back.
    EXPECT_FALSE(view.GetMainList().isVisible());
    AnswerMac();
    transport->AnswerContaining("execute", "\"TerminalProps\"", Result(PropsTable({})));
    transport->Answer("SqlQuery", NoRows(), -1);
    Enter(TerminalViewPage::kConfiguration, terminal);
    EXPECT_TRUE(view.GetMainList().isVisible());
}

}  // namespace
