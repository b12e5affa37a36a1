/*
 * Checks the interface options page and the three dialogs behind it: selector, main menu and
 * tiling. The page is tested inside the sheet, which Open builds from a configuration plus a
 * shared set of default attributes. Dialogs are reached through their button on the page, or run
 * on their own with the fixture's configuration when the case is a user or a single screen. In
 * both ways the dialog's handler is registered first, acts while the dialog is open and returns
 * its result, and the test then reads what OK stored in the configuration.
 */
#include "PagesFixture.h"

#include "TermPropWizardMainMenuOptions.h"
#include "TermPropWizardSelectorOptions.h"
#include "TermPropWizardServerGroupOptions.h"
#include "TermPropWizardTileOptions.h"

namespace {

// The Screen2_ values differ from the plain ones (45 against 30, NO against YES), so a dialog that
// read the wrong set would show it. Screen2_TileOnRightClick is left out on purpose: the tile test
// relies on its absence. Changing a value here can alter the golden files and the expected texts
// below.
const std::map<std::string, std::string> kInterfaceDefaults = {
    {"AutoHideSelector", "YES"},   {"SelectorSize", "14"},       {"EnableTiling", "NO"},
    {"TileOnGroupSelectorActivation", "NO"}, {"ShowMainMenu", "YES"}, {"AllowRestart", "NO"},
    {"ShowVirtualKeyboard", "NO"}, {"UseTerminalMenuSettings", "NO"}, {"UseTerminalSelectorSettings", "NO"},
    {"TileInactiveTime", "30"},    {"TileShowGrid", "YES"},       {"TileOnStartup", "NO"},
    {"TileOnRightClick", "NO"},    {"TileWithMainMenu", "NO"},    {"TileInteractive", "YES"},
    {"Screen2_TileInactiveTime", "45"}, {"Screen2_TileShowGrid", "NO"}, {"Screen2_TileInteractive", "NO"}};

struct OptionsTest : PagesFixture
{
    // Builds the configuration, adds the interface attributes and only then the sheet, so the
    // pages find the attributes when they open. Entries in changes go to the configuration itself,
    // while those in extra replace or add to the defaults, as {"EnableTiling", "YES"} replaces the
    // default NO. The name is set here and overwrites one passed in changes.
    template <class Config = CTerminalConfiguration>
    void Open(std::map<std::string, std::string> changes, std::map<std::string, std::string> extra = {},
              std::map<std::string, std::string> inherited = {})
    {
        changes["Name"] = std::is_same_v<Config, CGroupConfiguration> ? "Ward-B" : "Desk-9";
        MakeConfig<Config>(changes, inherited);
        std::map<std::string, std::string> rows = kInterfaceDefaults;
        for (const auto& [attribute, value] : extra) rows[attribute] = value;
        AddAttributes(rows, inherited);
        MakeSheet();
    }
    // isHidden reports the widget's own state, so a control counts as visible even while a parent
    // is not shown.
    bool Visible(int id) const { return !Control<QWidget>(id)->isHidden(); }
    bool Enabled(int id) const { return Control<QWidget>(id)->isEnabled(); }
};

// The selection controls show for one monitor and hide for several, except at version 7, where two
// monitors still leave them visible. The main menu button follows UseContextKey, called sentrel
// here. The two group boxes need a group as well as the button they belong to.
TEST_F(OptionsTest, VisibilityFollowsVersionMonitorsSentrelAndKind)
{
    struct Case
    {
        int version;
        const char* monitors;
        const char* sentrel;
        bool group;
        bool selection;
        bool mainMenu;
        bool selectionGroup;
    } cases[] = {{12, "1", "NO", false, true, false, false},  {12, "2", "YES", false, false, true, false},
                 {7, "2", "NO", false, true, false, false},   {12, "1", "YES", true, true, true, true},
                 {8, "3", "NO", true, false, false, false}};
    for (const Case& c : cases) {
        // The version has to be set before Open builds the sheet, because the visible controls
        // depend on it.
        server.Version = c.version;
        if (c.group) Open<CGroupConfiguration>({{"NumberOfMonitors", c.monitors}, {"UseContextKey", c.sentrel}});
        else Open({{"NumberOfMonitors", c.monitors}, {"UseContextKey", c.sentrel}});
        Run([&] {
            Show(IDD_SERVER_GROUP_OPTIONS);
            const std::string label = std::to_string(c.version) + " " + c.monitors + " " + c.sentrel;
            for (int id : {IDC_SHOW_SELECTOR, IDC_SELECTOR_OPTIONS, IDC_ENABLE_TILING, IDC_SCREEN_EDGE, IDC_SELECTION_BOX})
                EXPECT_EQ(Visible(id), c.selection) << label << " " << id;
            EXPECT_EQ(Visible(IDC_MAIN_MENU_OPTIONS), c.mainMenu) << label;
            EXPECT_EQ(Visible(IDC_MAIN_MENU_GROUP), c.mainMenu && c.group) << label;
            EXPECT_EQ(Visible(IDC_SELECTION_GROUP), c.selectionGroup) << label;
            EXPECT_FALSE(Visible(IDC_USE_TERMINAL_SELECTOR));
            sheet->reject();
        });
    }
}

TEST_F(OptionsTest, OneClientWithoutSentrelCannotTileAndTheButtonsFollowTheirBoxes)
{
    // One display client with tiling stored as YES: the page must show the box cleared and
    // disabled, and Next must then write NO over the stored YES.
    Open({{"TerminalServerGroup", "3"}}, {{"EnableTiling", "YES"}});
    Run([&] {
        Show(IDD_SERVER_GROUP_OPTIONS);
        ExpectGolden("wizards/terminal", "InterfaceOptionsPage.txt", DumpPage());
        EXPECT_FALSE(Control<QCheckBox>(IDC_ENABLE_TILING)->isChecked());
        EXPECT_FALSE(Enabled(IDC_ENABLE_TILING));
        EXPECT_FALSE(Enabled(IDC_TILING_OPTIONS));
        EXPECT_TRUE(Enabled(IDC_SELECTOR_OPTIONS));
        // Check is a click and so toggles. The selector box starts ticked, and this click clears
        // it, which is why ShowSelector ends as NO.
        Check(IDC_SHOW_SELECTOR);
        EXPECT_FALSE(Enabled(IDC_SELECTOR_OPTIONS)) << "no options for a hidden selector";
        Check(IDC_SCREEN_EDGE);
        Click(ID_WIZNEXT);
        EXPECT_EQ(ShownPage(), IDD_HOTKEYS);
        EXPECT_EQ(Value("EnableTiling"), "NO");
        EXPECT_EQ(Value("ShowSelector"), "NO");
        EXPECT_EQ(Value("EnableGroupHotWindows"), "YES");
        sheet->reject();
    });
}

TEST_F(OptionsTest, TheSelectorDialogShowsAndStoresItsSize)
{
    struct Case
    {
        const char* stored;
        const char* shown;
        const char* chosen;
        const char* written;
    } cases[] = {{"14", "Normal", "Large", "20"}, {"15", "", nullptr, "15"}, {"junk", "", "Small", "11"}};
    for (const Case& c : cases) {
        // Two display clients keep tiling available; with a single one the page would switch it
        // off and the tile box in the dialog could not be enabled.
        Open({{"TerminalServerGroup", "3;1"}}, {{"SelectorSize", c.stored}, {"EnableTiling", "YES"}});
        Run([&] {
            Show(IDD_SERVER_GROUP_OPTIONS);
            prompts.ExpectDialog("IDD_386", [&](QDialog& dialog) {
                auto* sizes = dialog.findChild<QComboBox*>(QString::number(IDC_SELECTOR_SIZE));
                EXPECT_EQ(sizes->currentText().toStdString(), c.shown) << c.stored;
                // Only the first case is compared with the golden file, since the other sizes
                // would change the dump.
                if (std::string(c.stored) == "14") ExpectGolden("wizards/terminal", "SelectorOptionsDialog.txt", DumpWholeDialog(dialog));
                EXPECT_TRUE(dialog.findChild<QCheckBox*>(QString::number(IDC_TILE_ON_SELECTOR))->isEnabled()) << "tiling is on";
                if (c.chosen) sizes->setCurrentText(c.chosen);
                // Controls are found by their id as object name, and "1" is the OK button, the
                // value of IDOK.
                QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
                return dialog.result();
            });
            Check(IDC_SELECTOR_OPTIONS);
            EXPECT_EQ(Value("SelectorSize"), c.written) << c.stored;
            sheet->reject();
        });
    }
}

TEST_F(OptionsTest, TheSelectorDialogOnAUserShowsNoSizeAndTilingOffDisablesTileOnActivation)
{
    MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}});
    AddAttributes(kInterfaceDefaults);
    // The kind is changed after the configuration is made and before the dialog opens, which turns
    // the terminal's configuration into a user's. No sheet is built for this.
    config->Kind = KIND_USER;
    prompts.ExpectDialog("IDD_386", [](QDialog& dialog) {
        EXPECT_TRUE(dialog.findChild<QComboBox*>(QString::number(IDC_SELECTOR_SIZE))->isHidden());
        EXPECT_FALSE(dialog.findChild<QCheckBox*>(QString::number(IDC_TILE_ON_SELECTOR))->isEnabled());
        QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
        return dialog.result();
    });
    CTermPropWizardSelectorOptions dialog;
    // The dialog gets a plain pointer and the fixture keeps ownership, so the configuration has to
    // live until DoModal has returned.
    dialog.m_pConfig = config.get();
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(config->GetValue("SelectorSize"), "14");
}

TEST_F(OptionsTest, MainMenuOptionsOfAnInheritedMenuAreDisabledAndWriteNothing)
{
    // The configuration's own ShowMainMenu is YES and the inherited one NO. As they differ, an OK
    // that stored the inherited value would be caught below. UseContextKey is YES because the
    // button that opens this dialog is hidden without it.
    Open({{"UseContextKey", "YES"}}, {}, {{"ShowMainMenu", "NO"}});
    Run([&] {
        Show(IDD_SERVER_GROUP_OPTIONS);
        prompts.ExpectDialog("IDD_388", [](QDialog& dialog) {
            ExpectGolden("wizards/terminal", "MainMenuOptionsDialog.txt", DumpDialog(dialog));
            QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
            return dialog.result();
        });
        Check(IDC_MAIN_MENU_OPTIONS);
        EXPECT_EQ(config->GetOwnValue("ShowMainMenu"), "YES");
        sheet->reject();
    });
}

TEST_F(OptionsTest, MainMenuOptionsOfAUserFollowUseTerminalSettings)
{
    MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}});
    AddAttributes(kInterfaceDefaults);
    config->Kind = KIND_USER;
    prompts.ExpectDialog("IDD_388", [](QDialog& dialog) {
        const auto box = [&dialog](int id) { return dialog.findChild<QCheckBox*>(QString::number(id)); };
        EXPECT_TRUE(box(IDC_SHOW_KEYBOARD)->isHidden());
        // The click lands near the left edge, on the box itself. Ticking it disables the two boxes
        // below, yet OK still stores their state, unlike the inherited menu in the test above.
        QTest::mouseClick(box(IDC_USE_TERMINAL_MENU), Qt::LeftButton, {}, QPoint(6, 5));
        EXPECT_FALSE(box(IDC_ALLOW_RESTART)->isEnabled());
        EXPECT_FALSE(box(IDC_SHOW_MAIN_MENU)->isEnabled());
        QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
        return dialog.result();
    });
    CTermPropWizardMainMenuOptions dialog;
    dialog.m_pConfig = config.get();
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(config->GetValue("UseTerminalMenuSettings"), "YES");
    EXPECT_EQ(config->GetValue("ShowMainMenu"), "YES") << "written as shown";
}

TEST_F(OptionsTest, TileOptionsOfAScreenUseItsNamesAndKeepTheGroupFlags)
{
    Open<CGroupConfiguration>({});
    // The flag is set before the dialog runs, so the test can tell that OK changes the value from
    // NO to YES without clearing the flag.
    config->SetUseGroupValue("Screen2_TileShowGrid", true);
    prompts.ExpectDialog("IDD_643", [](QDialog& dialog) {
        ExpectGolden("wizards/terminal", "TileOptionsDialog.txt", DumpDialog(dialog));
        dialog.findChild<QCheckBox*>(QString::number(IDC_TILE_GRID))->setChecked(true);
        dialog.findChild<QLineEdit*>(QString::number(IDC_TILE_TIME))->setText("60");
        QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
        return dialog.result();
    });
    CTermPropWizardTileOptions dialog;
    dialog.m_pConfig = config.get();
    // Screen 2 makes the dialog work on the names that start with Screen2_, so the time typed
    // above replaces 45 with 60 there.
    dialog.SetScreen(2);
    dialog.m_strOnStartup.clear();
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(config->GetValue("Screen2_TileShowGrid"), "YES");
    EXPECT_TRUE(config->GetUseGroupValue("Screen2_TileShowGrid"));
    EXPECT_EQ(config->GetValue("Screen2_TileInactiveTime"), "60");
    EXPECT_EQ(config->GetValue("TileShowGrid"), "YES") << "the terminal's own untouched";
    EXPECT_FALSE(config->HasAttribute("Screen2_TileOnRightClick")) << "a missing attribute is not made";
}

}  // namespace
