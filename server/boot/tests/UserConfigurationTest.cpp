/*
 * Checks the configuration lines produced when a user logs in at a terminal, built from the
 * property rows of both. Login turns the user's rows into a table and runs the builder against
 * terminal 100; the tests then compare the result with a golden file or look for single lines.
 * Which groups appear also depends on the Permissions rows, so SetUp gives user 500 access group
 * 2, and a test that needs other rights changes the rows before it logs in.
 */
#include "ConfigurationFixture.h"
#include "UserConfiguration.h"

#include <gtest/gtest.h>

namespace {

class UserConfigurationTest : public ConfigurationFixture
{
protected:
    void SetUp() override
    {
        ConfigurationFixture::SetUp();
        Exec("Insert into Permissions (objecttype, objectid, accessgroup) values ('user', 500, 2)");
    }
    // The default id is the user that SetUp gives access to. An id below 1 has to return -1 and
    // any other 0; a mismatch is reported but does not end the test, so the lines still come back.
    std::vector<std::string> Login(std::initializer_list<PropertyRow> user, int64_t userId = 500)
    {
        CDataTable userProperties = Properties(user);
        CStringArrayEx lines;
        EXPECT_EQ(BuildUserConfiguration(server, terminal, userProperties, 100, userId, lines), userId < 1 ? -1 : 0);
        return {lines.begin(), lines.end()};
    }
    // Compares whole lines. A line reported absent is therefore missing only with that very value:
    // the same key with another value would go unnoticed.
    static bool Has(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Built with the fixture object, before SetUp runs, so it cannot rely on rows added there. Its
    // values differ from those the users below bring, which shows whose setting reached a line.
    CDataTable terminal = Properties({{"Username", "tuser"},
                                      {"Password", "tpw"},
                                      {"Domain", "PLANT"},
                                      {"TerminalServerGroup", "10;11"},
                                      {"TileHotkeyCode", "30"},
                                      {"ShowSelector", "NO"},
                                      {"ShowMainMenu", "NO"}});
};

TEST_F(UserConfigurationTest, LoginBlockMatchesItsGoldenFile)
{
    const auto lines = Login({{"Type", "User"},
                              {"Name", "jo"},
                              {"UseServerGroups", "YES"},
                              {"TerminalServerGroup", "11;13;12"},
                              {"Password", "scr"},
                              {"RequirePasswordChange", "NO"},
                              {"PasswordChangeInterval", "30"},
                              {"PasswordChangeTimestamp", "1.0"},
                              {"UseTerminalLogin", "YES"},
                              {"UseCKUserLogin", "YES"},
                              {"WindowsUsername", "x"},
                              {"WindowsPassword", ""},
                              {"Domain", "own"},
                              {"UseTerminalHotkeys", "YES"},
                              {"TileHotkeyCode", "28"},
                              {"Schedule", "NO"},
                              {"Permissions", ""},
                              {"AddedLater", "v"}});
    // Compares the full list, so an extra, missing or reordered line fails too.
    EXPECT_EQ(lines, Golden("UserJo.txt"));
}

TEST_F(UserConfigurationTest, LoginRulesAndLists)
{
    // Cases where user and terminal settings meet. With UseTerminalSelectorSettings the terminal's
    // ShowSelector NO beats the user's YES, while ShowMainMenu, whose own switch is not set, stays
    // at the user's YES. Group 10 is already in the terminal's list 10;11, so it adds no user
    // group and its server line is not repeated.
    const struct
    {
        const char* name;
        // The list only refers to its elements. They live as long as the array because it is
        // initialised in place with braces; rows copied out of it or built elsewhere would be left
        // dangling.
        std::initializer_list<PropertyRow> user;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"own login rule",
         {{"Name", "jo"}, {"Password", "scr"}, {"UseCKUserLogin", "YES"}, {"WindowsUsername", "x"},
          {"WindowsPassword", "y"}, {"Domain", "own"}},
         {"USERNAME=jo", "PASSWORD=scr", "DOMAIN=own"},
         {}},
        {"terminal login without the user's rows", {{"UseTerminalLogin", "YES"}}, {}, {"USERNAME=tuser"}},
        {"interval 0 never forces a change",
         {{"RequirePasswordChange", "NO"}, {"PasswordChangeInterval", "0"}, {"PasswordChangeTimestamp", "1"}},
         {"REQUIRE_PASSWORD_CHANGE=NO"},
         {}},
        {"recent change is not due",
         {{"RequirePasswordChange", "NO"}, {"PasswordChangeInterval", "30"}, {"PasswordChangeTimestamp", "99999"}},
         {"REQUIRE_PASSWORD_CHANGE=NO"},
         {}},
        {"selector and menu settings",
         {{"UseTerminalSelectorSettings", "YES"}, {"ShowSelector", "YES"}, {"ShowMainMenu", "YES"}},
         {"SHOW_SELECTOR=NO", "SHOW_MAIN_MENU=YES"},
         {}},
        {"a group on both lists is not added",
         {{"TerminalServerGroup", "10"}},
         {"VISIBLE_GROUPNAMES=Bay_1", "VISIBLE_USER_GROUPNAMES=", "CAMERA_OVERLAY_IDS="},
         {"Bay_1_ICASERVER=10.0.0.5;10.0.0.7;10.0.0.6"}},
        {"a refused added group is named nowhere",
         {{"TerminalServerGroup", "13"}},
         {"VISIBLE_GROUPNAMES=Bay_1", "VISIBLE_USER_GROUPNAMES="},
         {"Lab_PUBAPP=YES"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto lines = Login(c.user);
        for (const std::string& line : c.present) EXPECT_TRUE(Has(lines, line)) << line;
        for (const std::string& line : c.absent) EXPECT_FALSE(Has(lines, line)) << line;
    }
    // User id 0 is refused, and a refused login must leave no lines behind.
    EXPECT_TRUE(Login({{"Name", "jo"}}, 0).empty());
}

TEST_F(UserConfigurationTest, AddedClientsLoseTheirApostrophesAndUnsharedGroupsHideEverything)
{
    // Without this row group 13 is refused, as in the last case above; sharing access group 2 with
    // the user's row lets it in.
    Exec("Insert into Permissions (objecttype, objectid, accessgroup) values ('terminalservergroup', 13, 2)");
    const auto lines = Login({{"TerminalServerGroup", "13"}});
    EXPECT_TRUE(Has(lines, "Lab_INITPROG=app.exe -x fast"));
    EXPECT_TRUE(Has(lines, "VISIBLE_USER_GROUPNAMES=Lab"));

    // The old terminal rows must go first, since one remaining match would still grant access.
    // User 500 and group 13 keep access group 2, so what disappears now is due to the terminal
    // alone, and its own groups vanish with the added one.
    Exec("Delete from Permissions where objecttype='terminal'");
    Exec("Insert into Permissions (objecttype, objectid, accessgroup) values ('terminal', 100, 99)");
    const auto refused = Login({{"TerminalServerGroup", "13"}});
    EXPECT_TRUE(Has(refused, "VISIBLE_GROUPNAMES="));
    EXPECT_TRUE(Has(refused, "VISIBLE_USER_GROUPNAMES="));
    EXPECT_FALSE(Has(refused, "Lab_PUBAPP=YES"));
}

}  // namespace
