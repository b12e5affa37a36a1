// Pictures of the user wizard's pages for a user and a group and of its password options for
// visual review, saved under build/console/screenshots/; the golden dumps stay the assertions.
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
        MakeSheet();
        Run([&] {
            for (const int page : PageIds()) {
                Show(page);
                SaveScreenshot(*sheet, QString("UserWizard-%1-%2").arg(group ? "group" : "user").arg(page));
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
            SaveScreenshot(dialog, "UserWizard-387");
            return int(IDCANCEL);
        });
        Control<QPushButton>(IDC_PASSWORD_OPTIONS)->click();
        sheet->reject();
    });
}

}  // namespace
