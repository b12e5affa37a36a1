/*
 * Checks the maps that turn database attribute names into configuration keys, once they have been
 * filled by the listener's start hook. The fixture installs the hook and starts the listener, so
 * each test begins with filled maps.
 */
#include "ConfigKeyMaps.h"
#include "ListenerFixture.h"

#include <gtest/gtest.h>

namespace {

class ConfigKeyMapsTest : public ListenerFixture
{
protected:
    void SetUp() override
    {
        // The hook has to be in place before StartListener, since it runs as part of the start.
        ListenerFixture::SetUp();
        sessions.onListenerStart = InitConfigKeyMaps;
        StartListener();
    }
};

TEST_F(ConfigKeyMapsTest, ListenerStartFillsEachMapOnce)
{
    // SetUp has already started one listener, so this is a second fill; the sizes must be the same
    // as after a single one.
    listener.reset();
    StartListener();
    EXPECT_EQ(TerminalConfigKeyMap().size(), 152u);
    EXPECT_EQ(UserConfigKeyMap().size(), 37u);
    EXPECT_EQ(OverlayKeyMap().size(), 15u);
}

TEST_F(ConfigKeyMapsTest, LookUpsAreExact)
{
    // Case and blanks count, so "useservergroups" and " Name" find nothing. A terminal attribute
    // without a key gives an empty string, as Screen6 does although Screen5 has keys.
    const struct
    {
        std::string attribute;
        std::string terminalKey;
    } cases[] = {
        {"UseServerGroups", "USE_SERVER_GROUPS"},
        {"useservergroups", ""},
        {"TerminalServer", ""},
        {"Screen5_TileInteractive", "SCR_5_TILE_INTERACTIVE"},
        {"Screen3_AllowGroupMovement", "SCR_3_ALLOW_GROUP_MOVE"},
        {"Screen1_XPosition", "SCR_1_X"},
        {"Screen6_XPosition", ""},
        {"MonitorInterval", "ICAMONITORINTERVAL"},
        {"Brevanes", "BREVANE"},
        {"GroupHotkeyState", "GROUP_HOTKEY_STATE"},
        {" Name", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetTerminalConfigKey(c.attribute), c.terminalKey) << c.attribute;

    EXPECT_EQ(GetUserConfigKey("WindowsUsername"), "USERNAME");
    EXPECT_EQ(GetUserConfigKey("Password"), "USER_PASSWORD");
    // These two come back under their own names, unlike the renamed ones above.
    EXPECT_EQ(GetUserConfigKey("Schedule"), "Schedule");
    EXPECT_EQ(GetUserConfigKey("TileHotkeyCode"), "TileHotkeyCode");
    EXPECT_EQ(LookupOverlayKey("Left"), "x");
    EXPECT_EQ(LookupOverlayKey("ShowFullCameraName"), "show_full_camera_name");
    EXPECT_EQ(LookupOverlayKey("Cameras"), "");
    EXPECT_EQ(LookupOverlayKey("left"), "");
}

}  // namespace
