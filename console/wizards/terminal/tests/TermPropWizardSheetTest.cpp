/*
 * Drives the terminal property wizard as a modal sheet and checks which page opens, where Next and
 * Back lead and when Finish is enabled. A test builds a configuration with MakeConfig, then a
 * sheet with MakeSheet, and hands its steps to Run, which carries them out while the sheet is
 * open. Each list of steps closes the sheet before it ends. Button states read in the order Back,
 * Next, Finish, so "010" means that only Next is enabled.
 */
#include "WizardFixture.h"

#include "TermPropWizardConnection.h"
#include "TermPropWizardServerGroups.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

struct SheetTest : WizardFixture
{
    // The answers outlast every MakeConfig, which clears the recorded calls and not the scripted
    // replies, so one registration serves all passes of a looping test.
    SheetTest()
    {
        AnswerWorld();
        AnswerChecks();
    }
};

TEST_F(SheetTest, StartsOnTheReplacementPageWhenAskedElseOnTheNamePageNeitherWithBack)
{
    // Only the MAC is set and the default Name is empty, which keeps Finish disabled in both
    // passes. The passes share this configuration, but MakeSheet gives each one a new sheet.
    MakeConfig<CTerminalConfiguration>({{"MAC", "00:11:22:33:44:55"}});
    for (const bool replacement : {true, false}) {
        MakeSheet(replacement);
        Run([&] {
            EXPECT_EQ(ShownPage(), replacement ? IDD_REPLACEMENT : IDD_NAME);
            EXPECT_EQ(Buttons(), "010") << "no Back; Finish disabled while the new terminal has no name";
            sheet->reject();
        });
    }
}

TEST_F(SheetTest, PagesInTerminalAndGroupModeAfterTheirButtons)
{
    // The third mode takes values from a parent group. Its Permissions text is empty and still
    // counts as inherited, because AddAttributeRow looks for the key and not for a value.
    struct Mode
    {
        bool group;
        std::map<std::string, std::string> inherited;
        const char* golden;
    } modes[] = {{false, {}, "TerminalPages.txt"},
                 {true, {}, "GroupPages.txt"},
                 {true,
                  {{"Permissions", ""}, {"Replaceable", "YES"}, {"AllowShadow", "WARN"}, {"UseServerGroups", "NO"},
                   {"ConnectionType", "RDP"}, {"MonitorInterval", "15"}},
                  "InheritedGroupPages.txt"}};
    for (const Mode& mode : modes) {
        const std::map<std::string, std::string> own = {{"Name", "Desk-9"}, {"TerminalEffects", "0x1"}};
        if (mode.group) MakeConfig<CGroupConfiguration>(own, mode.inherited);
        else MakeConfig<CTerminalConfiguration>(own, mode.inherited);
        // The replacement flag is set just for the terminal, the mode in which IDD_REPLACEMENT is
        // dumped.
        MakeSheet(!mode.group);
        std::string dumps;
        Run([&] {
            for (int page : {IDD_REPLACEMENT, IDD_NAME, IDD_HARDWARE, IDD_TERMINAL_OPTIONS, IDD_SERVER_GROUPS,
                             IDD_CONNECTION, IDD_MONITOR}) {
                // Show leaves the active page alone when no page has the id, so asking for a page
                // the sheet lacks would dump the previous page a second time.
                if (mode.group && (page == IDD_REPLACEMENT || page == IDD_HARDWARE)) continue;
                Show(page);
                dumps += DumpShown() + "\n";
            }
            sheet->reject();
        });
        ExpectGolden("wizards/terminal", mode.golden, dumps);
    }
}

TEST_F(SheetTest, GroupModeRoutesAroundTheHardwarePage)
{
    MakeConfig<CGroupConfiguration>({{"Name", "Ward-B"}, {"MODEL", "GROUP"}});
    MakeSheet();
    Run([&] {
        EXPECT_EQ(sheet->findChild<QLabel*>("HeaderTitle")->text(), "Terminal Group Name");
        // Next goes from the name straight to the options, and Back has to undo the same jump
        // instead of stopping at IDD_HARDWARE.
        Click(ID_WIZNEXT);
        EXPECT_EQ(ShownPage(), IDD_TERMINAL_OPTIONS);
        EXPECT_EQ(sheet->findChild<QLabel*>("HeaderTitle")->text(), "Terminal Group Options");
        Click(ID_WIZBACK);
        EXPECT_EQ(ShownPage(), IDD_NAME);
        sheet->reject();
    });
}

TEST_F(SheetTest, FailingQuickValidationDisablesFinishOnEveryPageWhileNextAndBackWork)
{
    // Terminal servers chosen, but none listed.
    MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}, {"UseServerGroups", "NO"}, {"TerminalServer", ""}});
    MakeSheet();
    Run([&] {
        // Back is disabled on the first page and enabled from the second on, which turns "010"
        // into "110". The last digit, Finish, stays 0 on each page visited.
        EXPECT_EQ(Buttons(), "010");
        for (int expected : {IDD_HARDWARE, IDD_TERMINAL_OPTIONS, IDD_SERVER_GROUPS, IDD_CONNECTION}) {
            Click(ID_WIZNEXT);
            EXPECT_EQ(ShownPage(), expected);
            EXPECT_EQ(Buttons(), "110") << expected;
        }
        Click(ID_WIZBACK);
        EXPECT_EQ(ShownPage(), IDD_SERVER_GROUPS);
        sheet->reject();
    });
}

TEST_F(SheetTest, TerminalModeAndConnectionRouting)
{
    // A row is a configuration, the page asked and the page it must lead to. AnswerWorld gives
    // RK-40-100 a MAX_MONITORS of 3 and RK-30-100 one of 1: the first row, with 3 monitors, leads
    // to IDD_MULTI_MONITOR, while the third, with 2, leads to IDD_SERVERS.
    struct Case
    {
        const char* model;
        const char* monitors;
        const char* displayClients;
        const char* metaframe;
        int page;
        int next;
    } cases[] = {
        {"RK-40-100", "3", "YES", "NO", IDD_SERVER_GROUPS, IDD_MULTI_MONITOR},
        {"RK-40-100", "1", "YES", "NO", IDD_SERVER_GROUPS, IDD_SERVERS},
        {"RK-30-100", "2", "YES", "NO", IDD_SERVER_GROUPS, IDD_SERVERS},
        {"PersonalComputer", "1", "NO", "NO", IDD_SERVER_GROUPS, IDD_SERVERS},
        {"PersonalComputer", "1", "YES", "NO", IDD_SERVER_GROUPS, IDD_SERVERS},
        {"RK-40-100", "1", "NO", "NO", IDD_SERVER_GROUPS, IDD_CONNECTION},
        {"RK-40-100", "1", "NO", "YES", IDD_CONNECTION, IDD_METAFRAME},
        {"RK-40-100", "1", "NO", "NO", IDD_CONNECTION, IDD_SERVERS},
    };
    for (const Case& c : cases) {
        MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}, {"MODEL", c.model}, {"NumberOfMonitors", c.monitors},
                                            {"UseServerGroups", c.displayClients}, {"UseMetaframe", c.metaframe}});
        MakeSheet();
        Run([&] {
            Show(c.page);
            // OnWizardNext is called on the page object instead of clicking Next, so the page id
            // it returns can be compared directly.
            const int next = c.page == IDD_CONNECTION ? sheet->m_pConnection->OnWizardNext()
                                                      : sheet->m_pServerGroups->OnWizardNext();
            EXPECT_EQ(next, c.next) << c.model << " " << c.monitors << " " << c.displayClients << " " << c.metaframe;
            sheet->reject();
        });
    }
}

TEST_F(SheetTest, ClosesOnlyForItsOwnMacExactly)
{
    MakeConfig<CTerminalConfiguration>({{"MAC", "00:1a:2b:3c:4d:5e"}});
    MakeSheet(true);
    const int result = Run([&] {
        // The first address differs only in the case of its letters, the second only in its last
        // digit, and the third is empty. None of them may close the sheet.
        for (const char* other : {"00:1A:2B:3C:4D:5E", "00:1a:2b:3c:4d:5f", ""}) {
            sheet->CloseIfMacMatches(other);
            EXPECT_TRUE(sheet->isVisible()) << other;
        }
        sheet->CloseIfMacMatches("00:1a:2b:3c:4d:5e");
        EXPECT_FALSE(sheet->isVisible());
    });
    // The steps need no reject(), since the matching address has already closed the sheet, and
    // that ending gives 0.
    EXPECT_EQ(result, 0);
}

}  // namespace
