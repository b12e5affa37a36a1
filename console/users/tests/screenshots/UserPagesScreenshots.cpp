// Pictures of the badge, replacement, log-in, display-client selection and options pages of a
// user and of a group for visual review, saved under build/console/screenshots/; the golden
// dumps of the unit tests stay the assertions.
#include "Screenshot.h"
#include "ScrambledPassword.h"
#include "TermPropWizardLogin.h"
#include "UserPagesFixture.h"
#include "UserPropWizardDeviceInfo.h"
#include "UserPropWizardLogin.h"
#include "UserPropWizardOptions.h"
#include "UserPropWizardReplacement.h"
#include "UserPropWizardUserSpecificTSG.h"

namespace {

using UserPagesScreenshots = CUserPagesFixture;

TEST_F(UserPagesScreenshots, EveryPageOfAUserAndAGroup)
{
    MakeNew(int(KIND_USER), {{"Name", "Ann"}, {"CardNumber", "0042"}, {"WindowsUsername", "nurse"},
                             {"WindowsPassword", ScramblePassword("pw")}, {"Domain", "WARD"},
                             {"SelectTerminalServerGroups", "YES"}, {"AllowShadow", "ASK"}});
    AnswerUsers();
    transport.Answer("SqlQuery", "0", -1);
    MakeSheet();
    AddPage<CUserPropWizardReplacement>();
    AddPage<CUserPropWizardDeviceInfo>();
    AddPage<CUserPropWizardUserSpecificTSG>();
    AddPage<CUserPropWizardLogin>();
    AddPage<CUserPropWizardOptions>();
    Run([&] {
        for (int page : {IDD_USER_REPLACEMENT, IDD_USER_DEVICE_INFO, IDD_USER_SPECIFIC_TSG, IDD_USER_LOGIN, IDD_USER_OPTIONS}) {
            Show(page);
            SaveScreenshot(*sheet, QString("UserWizard-user-%1").arg(page));
        }
        sheet->reject();
    });

    MakeExisting(60, int(KIND_USER_GROUP), {{"Name", "Nurses"}, {"SelectTerminalServerGroups", "YES"}},
                 {{"TerminalEffects", "0"}});
    MakeSheet();
    AddPage<CUserPropWizardUserSpecificTSG>();
    AddPage<CUserPropWizardLogin>();
    AddPage<CUserPropWizardOptions>();
    Run([&] {
        for (int page : {IDD_USER_SPECIFIC_TSG, IDD_USER_LOGIN, IDD_USER_OPTIONS}) {
            Show(page);
            SaveScreenshot(*sheet, QString("UserWizard-group-%1").arg(page));
        }
        sheet->reject();
    });
}

}  // namespace
