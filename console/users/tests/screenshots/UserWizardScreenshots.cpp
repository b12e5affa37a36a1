// Pictures of the user wizard's ten pages for a user, its seven for a group and its password
// options for visual review, saved under build/console/screenshots/; the golden dumps stay the
// assertions.
#include "Screenshot.h"
#include "UserWizardFixture.h"

namespace {

class UserWizardScreenshots : public CUserWizardFixture
{
};

TEST_F(UserWizardScreenshots, EveryPageForAUserAndAGroup)
{
    for (const int kind : {int(KIND_USER), int(KIND_USER_GROUP)}) {
        const bool group = kind == int(KIND_USER_GROUP);
        MakeExisting(group ? 20 : 40, 0, kind,
                     {{"Name", group ? "Staff" : "Ann"}, {"TerminalServerGroup", "6;1"}, {"SelectTerminalServerGroups", "YES"},
                      {"CardNumber", group ? "" : "0042"}});
        AnswerUsers();
        MakeSheet(!group);
        Run([&] {
            for (const int page : PageIds()) {
                // The workstation page as the display clients' Next reaches it, on its first workstation client.
                if (page == IDD_FINISH_DC_WS) {
                    Show(IDD_SERVERS);
                    Click(ID_WIZNEXT);
                    AddWorkstation(9, "Desk-A");
                } else {
                    Show(page);
                }
                SaveScreenshot(*sheet, QString("UserPropWizard-%1-%2").arg(group ? "group" : "user").arg(page));
            }
            sheet->reject();
        });
    }
}

TEST_F(UserWizardScreenshots, ThePasswordOptions)
{
    MakeExisting(40, 0, int(KIND_USER), {{"Name", "Ann"}, {"PasswordChangeInterval", "30"}, {"MinimumPasswordLength", "8"}});
    MakeSheet();
    Run([&] {
        prompts.ExpectDialog("IDD_387", [](QDialog& dialog) {
            SaveScreenshot(dialog, "UserPropWizard-387");
            return int(IDCANCEL);
        });
        Control<QPushButton>(IDC_PASSWORD_OPTIONS)->click();
        sheet->reject();
    });
}

}  // namespace
