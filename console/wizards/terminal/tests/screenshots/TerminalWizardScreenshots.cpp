// Pictures of the terminal wizard's pages in terminal and group mode and of the terminal-id
// dialog for visual review, saved under build/console/screenshots/; the golden dumps of the unit
// tests stay the assertions.
#include "Screenshot.h"
#include "TermPropWizardEditTerminalId.h"
#include "WizardFixture.h"

namespace {

struct TerminalWizardScreenshots : WizardFixture
{
    TerminalWizardScreenshots()
    {
        AnswerWorld();
        AnswerChecks();
    }
};

TEST_F(TerminalWizardScreenshots, EveryPageInTerminalAndGroupMode)
{
    for (const bool group : {false, true}) {
        const std::map<std::string, std::string> values = {{"Name", group ? "Ward-B" : "Desk-9"},
                                                           {"MAC", "00:1a:2b:3c:4d:5e"}};
        if (group) MakeConfig<CGroupConfiguration>(values);
        else MakeConfig<CTerminalConfiguration>(values);
        MakeSheet(!group);
        Run([&] {
            for (int page : {IDD_REPLACEMENT, IDD_NAME, IDD_HARDWARE, IDD_TERMINAL_OPTIONS, IDD_SERVER_GROUPS,
                             IDD_CONNECTION, IDD_MONITOR}) {
                if (group && (page == IDD_REPLACEMENT || page == IDD_HARDWARE)) continue;
                Show(page);
                SaveScreenshot(*sheet, QString("TerminalWizard-%1-%2").arg(group ? "group" : "terminal").arg(page));
            }
            sheet->reject();
        });
    }
}

TEST_F(TerminalWizardScreenshots, TheTerminalIdDialog)
{
    prompts.ExpectDialog("IDD_785", [](QDialog& dialog) {
        SaveScreenshot(dialog, "TerminalWizard-785");
        return IDCANCEL;
    });
    CTermPropWizardEditTerminalId dialog;
    dialog.m_strId = "00:1a:2b:3c:4d:5e";
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

}  // namespace
