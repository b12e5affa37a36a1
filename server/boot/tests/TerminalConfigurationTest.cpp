/*
 * Builds terminal configurations from a seeded test database and checks the lines that come out,
 * against golden files, against whole expected lines or for keys that must be missing. The tests
 * go through Build, which runs BuildTerminalConfiguration on the fixture's server object, checks
 * the return value and masks the one line that depends on the clock. Database contents and server
 * settings have to be in place before Build is called, since the lines are derived from them.
 * Several tests change the database between two builds and expect the later lines to follow.
 */
#include "ConfigurationFixture.h"
#include "ConfigurationTime.h"
#include "TerminalConfiguration.h"

#include "LogFile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <cstdlib>

namespace {

// Holds the helpers these tests share on top of the database fixture. Build returns lines even
// when the build is expected to fail, so a test can look at what was produced before the stop.
class TerminalConfigurationTest : public ConfigurationFixture
{
protected:
    // The lines with the TIME value, checked apart, replaced by <TIME>.
    std::vector<std::string> Build(int64_t terminalId, CDataTable properties, bool contextKeys = true,
                                   const CDataTable& modules = CDataTable(), bool expectSuccess = true)
    {
        CStringArrayEx lines;
        // Read before the build starts, so this is the earliest second the TIME line can carry;
        // the loop below counts up from here.
        const std::time_t before = std::time(nullptr);
        // A non-fatal check: after a mismatch the function goes on and still returns the lines,
        // and tests of a refused build rely on getting those partial lines.
        EXPECT_EQ(BuildTerminalConfiguration(server, terminalId, properties, modules, lines, contextKeys),
                  expectSuccess);
        std::vector<std::string> result(lines.begin(), lines.end());
        for (std::string& line : result)
            if (line.rfind("TIME=\"", 0) == 0)
            {
                // The build's clock reading lies between the two of the test, however far apart.
                const std::time_t after = std::time(nullptr);
                // The stamp is compared as formatted text, one candidate second at a time. With
                // before at 100 and after at 102, the texts for 100, 101 and 102 are tried until
                // one matches; a stamp from outside that range leaves this false.
                bool between = false;
                for (std::time_t at = before; at <= after && !between; ++at)
                    between = line == "TIME=\"" + ConfigurationTime(at) + "\"";
                EXPECT_TRUE(between) << line;
                // From here on the line is constant, which is what lets a golden file contain it.
                line = "TIME=\"<TIME>\"";
            }
        return result;
    }
    // Compares whole lines, so the quote style counts too: a value in single quotes does not match
    // the same value in double quotes.
    static bool Has(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Looks for the key at the very start of a line and with its equals sign. Thus MODELINE is not
    // found in a line that begins with MON_1_MODELINE=, nor would a longer key that starts with
    // the same letters match.
    static bool HasKey(const std::vector<std::string>& lines, const std::string& key)
    {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(key + "=", 0) == 0; });
    }

    // Four rows of which the last three each depart from the first in one deciding column: ReqOk
    // is 0, Download is empty, or Use is 0. Which of them reach the configuration is settled by
    // the golden file of the test that passes this table.
    static CDataTable Modules()
    {
        CDataTable table;
        const std::vector<std::string> columns = {"ModId", "InstallId", "Download", "Version", "Use", "ReqOk"};
        for (const std::string& column : columns) table.AddColumn(column, 1);
        const std::vector<std::vector<std::string>> rows = {{"SCAN", "17", "xyz.mod", "2.1", "1", "1"},
                                                           {"OFF", "18", "off.mod", "1.0", "1", "0"},
                                                           {"NODL", "19", "", "1.0", "1", "1"},
                                                           {"UNUSED", "20", "u.mod", "1.0", "0", "1"}};
        for (const auto& cells : rows)
        {
            const int64_t row = table.AddRows(1);
            // Cells are matched to columns by position, so a column added to the list above needs
            // a value at the same place in each row.
            for (size_t column = 0; column < cells.size(); ++column) table.SetString(row, columns[column], cells[column]);
        }
        return table;
    }

};

TEST_F(TerminalConfigurationTest, RawProtocolTerminalWithoutGroupsMatchesItsGoldenFile)
{
    // The module data must be seeded before the build reads it. The comparison covers the whole
    // vector, so a changed order or an extra line fails just as a changed value does.
    SeedLine1Module();
    EXPECT_EQ(Build(100, Properties(Line1Attributes()), false, Modules()), Golden("Line1.txt"));
}

TEST_F(TerminalConfigurationTest, GroupTerminalWithTwoMonitorsMatchesItsGoldenFile)
{
    SeedLine2();
    EXPECT_EQ(Build(200, Properties(Line2Attributes())), Golden("Line2.txt"));
}

TEST_F(TerminalConfigurationTest, TimeIsUtcWithEnglishMonthsWhateverTheZoneAndLocale)
{
    const char* savedZone = std::getenv("TZ");
    // Copied into a string because the text getenv points to may be overwritten once setenv
    // changes the variable. Afterwards the pointer serves only to tell whether TZ was set at all.
    const std::string zone = savedZone ? savedZone : "";
    setenv("TZ", "Asia/Kolkata", 1);
    // Makes the C library take up the new TZ value; the zone used for local time could otherwise
    // still be the earlier one.
    tzset();
    std::setlocale(LC_TIME, "C.UTF-8");
    // The chosen zone is five and a half hours ahead of UTC, so local time would give December 13
    // 03:59:11 here. The second value is midnight on New Year's Day and also pins the two-digit
    // day.
    EXPECT_EQ(ConfigurationTime(1797114551), "December 12 22:29:11 2026");
    EXPECT_EQ(ConfigurationTime(1767225600), "January 01 00:00:00 2026");
    // The environment belongs to the whole process, so later tests would inherit the changed zone.
    // A variable that was not set is removed, since an empty TZ is not the same as none.
    if (savedZone) setenv("TZ", zone.c_str(), 1); else unsetenv("TZ");
    tzset();
}

TEST_F(TerminalConfigurationTest, EdgeCasesOfTheLineRules)
{
    // Each case builds terminal 100 from nothing but its own properties. The partner list case
    // shows the normalising: " 2 ;1;2" loses its blanks and its repeated 2, and partner 1 comes
    // out before partner 2 although the list names 2 first.
    const struct
    {
        const char* name;
        // An initializer_list does not own its rows. Brace initialisation of the array keeps them
        // alive as long as the array itself; filling such a struct by assignment would leave the
        // list dangling.
        std::initializer_list<PropertyRow> properties;
        // False stands for the raw protocol. USE_CONTEXT_KEY is then still sent, but as NO even if
        // the property says YES, while the keyboard and main menu lines are left out.
        bool contextKeys;
        std::vector<std::string> present;
        // Bare keys without an equals sign, because HasKey adds it. A key listed here must not
        // occur with whatever value, not even an empty one.
        std::vector<std::string> absentKeys;
    } cases[] = {
        {"published app names ICASERVER and INITPROG",
         {{"UsePublishedApp", "YES"}, {"PublishedAppName", "Word"}, {"TerminalServer", "1"},
          {"InitialProgramName", "x.exe"}},
         true,
         {"ICASERVER='Word'", "INITPROG='Word'", "PUBAPP='YES'"},
         {}},
        {"message protocol sends the context-key lines",
         {{"UseContextKey", "YES"}, {"ShowVirtualKeyboard", "YES"}, {"MainMenuHotkeyEnabled", "YES"}},
         true,
         {"USE_CONTEXT_KEY='YES'", "SHOW_VIRTUAL_KEYBOARD='YES'", "MAIN_MENU_HOTKEY_ENABLED='YES'"},
         {}},
        {"raw protocol hides them",
         {{"UseContextKey", "YES"}, {"ShowVirtualKeyboard", "YES"}, {"MainMenuHotkeyEnabled", "YES"}},
         false,
         {"USE_CONTEXT_KEY='NO'"},
         {"SHOW_VIRTUAL_KEYBOARD", "MAIN_MENU_HOTKEY_ENABLED"}},
        {"options without a name keep their blank",
         {{"InitialProgramName", " "}, {"InitialProgramOptions", "-y"}},
         true,
         {"INITPROG=' -y'"},
         {}},
        {"nothing at all still sends INITPROG",
         {},
         true,
         {"INITPROG=''", "VISIBLE_GROUPNAMES=''"},
         {"MODELINE", "SERIAL0", "MAIN_MONITOR"}},
        {"no groups: selector and hotkey lines are dropped, GROUP_HOTKEY_STATE is not",
         {{"UseServerGroups", "NO"}, {"ShowSelector", "YES"}, {"AutoHideSelector", "NO"}, {"GroupHotkeysEnabled", "YES"},
          {"GroupHotkeyPrev", "1"}, {"GroupHotkeyNext", "2"}, {"FMHotkeyEnabled", "YES"}, {"FMHotkeyCode", "3"},
          {"FMHotkeyState", "4"}, {"GroupHotkeyState", "5"}, {"TerminalServerGroup", "10"}},
         true,
         {"GROUP_HOTKEY_STATE='5'"},
         {"SHOW_SELECTOR", "AUTOHIDE_SELECTOR", "ENABLE_GROUP_HOTKEYS", "GROUP_HOTKEY_PREV", "GROUP_HOTKEY_NEXT",
          "HOTKEYENABLED", "HOTKEYCODE", "HOTKEYSTATE", "GROUPNAMES"}},
        {"main monitor 0 or empty goes as it stands",
         {{"NumberOfMonitors", "2"}, {"MainMonitor", "0"}},
         true,
         {"MAIN_MONITOR=\"0\"", "MON_1_X=\"\"", "MON_2_X=\"\""},
         {}},
        {"a listed mode without a blank gives an empty height",
         {{"Model", "VX200"}, {"NumberOfMonitors", "2"}, {"Monitor1_Video", "800x600 60Hz"},
          {"Monitor2_Video", "800x600"}},
         true,
         {"MON_1_WIDTH=\"800\"", "MON_1_HEIGHT=\"600\""},
         {"MON_2_MODELINE"}},
        {"AutoSync off and an empty list: empty BREVANE", {{"Brevanes", ""}}, true, {"BREVANE=''"}, {}},
        {"the attack text lists no partner", {{"Brevanes", "0') OR 1=1 --"}}, true, {"BREVANE=''"}, {}},
        {"duplicates and blanks in the list", {{"Brevanes", " 2 ;1;2"}}, true, {"BREVANE='10.1.0.1;10.1.0.2'"}, {}},
    };
    for (const auto& c : cases)
    {
        // Adds the case name to failures reported below, including those raised inside Build.
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = Build(100, Properties(c.properties), c.contextKeys);
        for (const std::string& line : c.present) EXPECT_TRUE(Has(lines, line)) << line;
        for (const std::string& key : c.absentKeys) EXPECT_FALSE(HasKey(lines, key)) << key;
    }
}

TEST_F(TerminalConfigurationTest, NameServerAndAutoSyncChooseWhatTheListsCarry)
{
    // With a name server set, the lists carry host names instead of addresses; the disabled server
    // is still given by its address.
    Exec("Update BrevaneConfig set NameServer='ns1'");
    // With this on, an empty partner list yields both managers; the table of edge cases expects an
    // empty BREVANE for the same list with it off.
    server.autoSync = true;
    // The server list keeps the order of the property: 3;1 gives tsc before tsa. This differs from
    // the partner list, where 2 before 1 comes out sorted.
    const auto lines = Build(100, Properties({{"TerminalServer", "3;1"}, {"Brevanes", ""}}));
    EXPECT_TRUE(Has(lines, "ICASERVER='tsc;tsa'"));
    EXPECT_TRUE(Has(lines, "BREVANE='mgr-a;mgr-b'"));
    EXPECT_TRUE(Has(lines, "DISABLED_ICASERVER='10.0.0.6'"));
    EXPECT_FALSE(HasKey(lines, "SERVERNAMES"));

    // Without a name server the SERVERNAMES line comes back, and it is sent with an empty value
    // even when no terminal server is left to name.
    Exec("Delete from TerminalServers");
    Exec("Update BrevaneConfig set NameServer=''");
    EXPECT_TRUE(Has(Build(100, Properties({})), "SERVERNAMES=\"\""));
}

TEST_F(TerminalConfigurationTest, BuildStopsWithoutSettingsRowOrMappedMainMonitor)
{
    // The log is directed into the fixture's folder before the build that should write to it, and
    // closed again before the test opens the file for reading.
    GetLogFile().SetFileNamePattern(folder.File("brevane.log"));
    GetLogFile().Close();
    // The mapping holds ports 2 and 1, so main monitor 3 has no place in it and the build is
    // expected to return false. The lines end before MAIN_MONITOR, and the version line that would
    // follow is missing as well.
    const auto unmapped = Build(100, Properties({{"Name", "Line9"}, {"NumberOfMonitors", "2"}, {"VideoPortMapping", "2;1"},
                                                 {"MainMonitor", "3"}}),
                                true, CDataTable(), false);
    EXPECT_FALSE(HasKey(unmapped, "MAIN_MONITOR"));
    EXPECT_FALSE(HasKey(unmapped, "BREVANEVERSION"));
    GetLogFile().Close();
    std::ifstream log(folder.File("brevane.log"));
    // The empty braces are the end-of-stream iterator, so the whole file is read into the string.
    const std::string logged((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(logged.find("Terminal Line9: MainMonitor '3'"), std::string::npos) << logged;
    // An empty main monitor on a screen stops the build too. The returned lines are not needed:
    // Build itself checks the result.
    Build(100, Properties({{"NumberOfMonitors", "2"}, {"NumberOfScreens", "1"}, {"Screen1_MainMonitor", ""}}), true,
          CDataTable(), false);

    Exec("Delete from BrevaneConfig");
    EXPECT_FALSE(HasKey(Build(100, Properties({}), true, CDataTable(), false), "NAMESERVER"));
}

TEST_F(TerminalConfigurationTest, HugeMonitorAndScreenCountsFinishAtOnce)
{
    // No time limit is asserted; a loop that ran up to the two billion would show as a test that
    // hardly ends. The build is expected to fail, yet the lines of screen 1 must already be there.
    const auto lines = Build(200, Properties({{"UseServerGroups", "YES"}, {"TerminalServerGroup", "10"},
                                              {"NumberOfMonitors", "2000000000"}, {"NumberOfScreens", "2000000000"},
                                              {"VideoPortMapping", "1;4294967295"}, {"Screen1_ServerGroups", "10"},
                                              {"Screen1_MainMonitor", "1"}}),
                             true, CDataTable(), false);
    EXPECT_TRUE(Has(lines, "Bay_1_START_SCREEN='1'"));
    EXPECT_TRUE(Has(lines, "SCR_1_MAIN_MONITOR=\"1\""));

    // Two usable ports suffice for success despite the huge count. Monitor 3 gets its own position
    // and monitor 1 an empty one, so the numbers in the mapping decide the keys, not their place
    // in the list.
    const auto monitors = Build(200, Properties({{"NumberOfMonitors", "2000000000"}, {"VideoPortMapping", "1;-1;3"},
                                                 {"Monitor3_XPosition", "7"}}));
    EXPECT_TRUE(Has(monitors, "MON_3_X=\"7\""));
    EXPECT_TRUE(Has(monitors, "MON_1_X=\"\""));
}

// What every boot reads is kept between boots; a change made through the database thread is in
// the next configuration built.
TEST_F(TerminalConfigurationTest, AChangeIsInTheNextConfigurationBuilt)
{
    // The cases share one database and run in order without undoing their changes, so moving or
    // removing one can alter what a later case must expect.
    const struct
    {
        const char* what;
        // A vector, which owns its rows, because the properties are used for three builds per
        // case.
        std::vector<PropertyRow> properties;
        const char* change;
        const char* before;
        const char* after;
    } cases[] = {
        {"system options", {}, "Update SystemConfig set Value='5901' where Property='ShadowPort'",
         "SHADOW_PORT='5900'", "SHADOW_PORT='5901'"},
        {"settings row", {}, "Update BrevaneConfig set NameServerDomain='site.local'", "NSDOMAIN='plant.local'",
         "NSDOMAIN='site.local'"},
        {"terminal servers", {{"TerminalServer", "3;1"}}, "Update TerminalServers set IPAddress='10.0.0.8' where id=3",
         "ICASERVER='10.0.0.7;10.0.0.5'", "ICASERVER='10.0.0.8;10.0.0.5'"},
        {"partner servers", {{"Brevanes", "2"}}, "Update CorvisklineServers set IPAddress='10.1.0.9' where id=2",
         "BREVANE='10.1.0.2'", "BREVANE='10.1.0.9'"},
        {"server figures", {}, "Insert into ServerProperties (Property, Value) values ('FirmwareVersion', '7.3')",
         "SERVERFIRMWAREVERSION=\"UNKNOWN\"", "SERVERFIRMWAREVERSION=\"7.3\""},
        {"capability rows", {{"Model", "VX100"}},
         "Update TerminalCapabilities set V1='svga' where Model='VX100' and Attribute='VIDEO_TYPE'",
         "VIDEO_TYPE=\"vga\"", "VIDEO_TYPE=\"svga\""},
        // Server 3's address is the one the terminal servers' case gave it.
        {"server loads of a balanced group", {{"UseServerGroups", "YES"}, {"TerminalServerGroup", "10"}},
         "Update EvenloadLoad set Load=1 where ServerId=2 and GroupId=10", "Bay_1_ICASERVER='10.0.0.5;10.0.0.8;10.0.0.6'",
         "Bay_1_ICASERVER='10.0.0.5;10.0.0.6;10.0.0.8'"},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(Has(Build(100, Properties(c.properties)), c.before)) << c.what;
        // The second build gives kept data a chance to be used before the change. Without it, a
        // value that is first kept on the second read could go stale unnoticed.
        EXPECT_TRUE(Has(Build(100, Properties(c.properties)), c.before)) << c.what << ", built again";
        Exec(c.change);
        // The firmware case covers a row that did not exist: the UNKNOWN sent for a missing figure
        // must not be held on to once the row is inserted.
        EXPECT_TRUE(Has(Build(100, Properties(c.properties)), c.after)) << c.what;
    }
}

}  // namespace
