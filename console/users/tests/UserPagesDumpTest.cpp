#include "ScrambledPassword.h"
#include "TermPropWizardLogin.h"
#include "UserPagesFixture.h"
#include "UserPropWizardDeviceInfo.h"
#include "UserPropWizardLogin.h"
#include "UserPropWizardOptions.h"
#include "UserPropWizardReplacement.h"
#include "UserPropWizardUserSpecificTSG.h"

namespace {

using UserPagesDumpTest = CUserPagesFixture;

// Every page as a user and as a group sees it: ids, texts, what is shown, checked and editable.
TEST_F(UserPagesDumpTest, ThePagesOfAUserAndOfAGroup)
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
    std::string user;
    Run([&] {
        for (int page : {IDD_USER_REPLACEMENT, IDD_USER_DEVICE_INFO, IDD_USER_SPECIFIC_TSG, IDD_USER_LOGIN, IDD_USER_OPTIONS}) {
            Show(page);
            user += DumpShown();
        }
        sheet->reject();
    });
    ExpectGolden("users", "UserPages.txt", user);

    MakeExisting(60, int(KIND_USER_GROUP), {{"Name", "Nurses"}, {"SelectTerminalServerGroups", "YES"}},
                 {{"TerminalEffects", "0"}, {"WindowsUsername", ""}});
    MakeSheet();
    AddPage<CUserPropWizardUserSpecificTSG>();
    AddPage<CUserPropWizardLogin>();
    AddPage<CUserPropWizardOptions>();
    std::string group;
    Run([&] {
        for (int page : {IDD_USER_SPECIFIC_TSG, IDD_USER_LOGIN, IDD_USER_OPTIONS}) {
            Show(page);
            group += DumpShown();
        }
        sheet->reject();
    });
    ExpectGolden("users", "GroupPages.txt", group);
}

}  // namespace
