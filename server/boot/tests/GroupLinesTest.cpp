/*
 * Checks the lines built from a property table: the option lines of a login reply without a user,
 * and the lines that put groups on start screens.
 */
#include "ConfigurationFixture.h"
#include "GroupLines.h"
#include "StringArrayEx.h"

#include <gtest/gtest.h>

namespace {

using GroupLinesTest = ConfigurationFixture;

TEST_F(GroupLinesTest, UnquotedFormWithDisplayOptionsForTheNoUserLoginReply)
{
    const CDataTable properties = Properties({{"AllowRestart", "YES"},
                                              {"TileInteractive", "NO"},
                                              {"UseServerGroups", "YES"},
                                              {"TerminalServerGroup", "12;10;11"}});
    CStringArrayEx lines;
    EXPECT_EQ(BuildGroupLines(config, properties, 100, lines, true, false), 0);
    ASSERT_EQ(lines.size(), 29u);
    EXPECT_EQ(lines[0], "ALLOW_RESTART=YES");
    // A property that is not set still gives its line, with an empty value, so the positions
    // checked here stay fixed.
    EXPECT_EQ(lines[1], "ALLOW_SHADOW=");
    EXPECT_EQ(lines[26], "TILE_INTERACTIVE=NO");
    // Of the three listed groups 12, 10 and 11, only group 10 is named as visible.
    EXPECT_EQ(lines[27], "VISIBLE_GROUPNAMES=Bay_1");
    EXPECT_EQ(lines[28], "VISIBLE_USER_GROUPNAMES=");
}

TEST_F(GroupLinesTest, StartScreensStopAtTheFifthScreen)
{
    const CDataTable properties = Properties({{"Screen1_ServerGroups", "12"},
                                              {"Screen2_ServerGroups", ""},
                                              {"Screen5_ServerGroups", "10;10"},
                                              {"Screen6_ServerGroups", "11"}});
    CStringArrayEx lines;
    BuildStartScreenLines(config, properties, 2000000000, lines);
    // Screen 2 is empty and gives nothing, the repeated 10 on screen 5 gives one line, and screen
    // 6 is past the last one read.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()),
              (std::vector<std::string>{"Line__Cams_START_SCREEN='1'", "Bay_1_START_SCREEN='5'"}));
    CStringArrayEx none;
    BuildStartScreenLines(config, properties, 0, none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
