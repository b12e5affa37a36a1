#include "UserWizardFixture.h"

#include "TermPropWizardFinishDC_WS.h"
#include "TermPropWizardServers.h"

namespace {

class UserPropWizardTest : public CUserWizardFixture
{
};

TEST_F(UserPropWizardTest, PagesAndHeadersByKind)
{
    const struct
    {
        int kind;
        std::vector<int> pages;
        std::vector<std::string> headers;
    } kinds[] = {
        {int(KIND_USER),
         {IDD_USER_NAME, IDD_SERVERS, IDD_SERVER_GROUP_OPTIONS, IDD_HOTKEYS, IDD_FINISH_DC_WS},
         {"Sentrel User Information|Enter Sentrel username, password and permission information.",
          "Display Client Specification|Select the Display Clients to which this user can connect. ",
          "Terminal Interface Options|Select the group selector and main menu options that will be available on the terminal.",
          "Terminal Hotkey Options|Select the hotkeys that will be available on the terminal.",
          "Complete the Workstation Display Client Configuration|Select one or more workstations to add to this display client"}},
        {int(KIND_USER_GROUP),
         {IDD_USER_NAME, IDD_SERVERS, IDD_SERVER_GROUP_OPTIONS, IDD_HOTKEYS},
         {"Sentrel User Group Information|Enter the Sentrel User Group name.",
          "Display Client Specification|Select the Display Clients to which users in this group can connect. ",
          "Terminal Interface Options|Select the group selector and main menu options that will be available on the terminal.",
          "Terminal Hotkey Options|Select the hotkeys that will be available on the terminal."}},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        MakeExisting(12, 0, k.kind, {{"Name", "Ann"}, {"TerminalServerGroup", "6"}});
        MakeSheet();
        EXPECT_EQ(PageIds(), k.pages);
        Run([&] {
            for (size_t i = 0; i < k.pages.size(); ++i) {
                Show(k.pages[i]);
                EXPECT_EQ(Header(), k.headers[i]) << k.pages[i];
            }
            sheet->reject();
        });
    }
}

}  // namespace
