/*
 * Works the wizard's pages for several monitors: video modes, layout, screen options and the
 * display clients of each screen. Open stores the starting attributes and builds the sheet; a test
 * then shows a page inside Run, works its controls and reads the attributes back with Value. Some
 * attributes are written as soon as a page is shown or a control changes, others at Next, so the
 * place of a check relative to Click(ID_WIZNEXT) matters. The last digit of Buttons() stands for
 * Finish, which goes to 0 when a change needs the later pages.
 */
#include "PagesFixture.h"

#include "DialogButtons.h"
#include "ScrollBitmap.h"
#include "TermPropWizardMultiMonitorLayout.h"
#include "TermPropWizardMultiMonitorTSG.h"

#include <QRadioButton>
#include <QScrollBar>

namespace {

struct MultiMonitorTest : PagesFixture
{
    MultiMonitorTest()
    {
        AnswerServers();
        AnswerVideo();
        AnswerAlways("SELECT count() FROM TerminalServerGroups WHERE [GroupType]='WORKSTATION' AND [Id] IN (1,3)",
                     Rows({"count():3"}, {{"0"}}));
        AnswerAlways("SELECT count() FROM TerminalServerGroups WHERE [Fallomir]=1 AND [Id] IN (6,4)", Rows({"count():3"}, {{"0"}}));
    }
    // A terminal of the monitor count with every multi-monitor row (all monitors in the mode
    // given, nothing placed yet) and the values given.
    void Open(int monitors, const std::string& mode, std::map<std::string, std::string> values = {},
              const std::map<std::string, std::string>& inherited = {})
    {
        // Starts from a full set of rows in one mode; the values given by the test then replace
        // single rows or add to them.
        std::map<std::string, std::string> rows = MultiMonitorRows(mode);
        std::map<std::string, std::string> changes = {{"Name", "Desk-9"}, {"NumberOfMonitors", std::to_string(monitors)}};
        // These four belong to the configuration itself, not to the attribute rows. Each is moved
        // over and erased from values, so that it isn't stored a second time as a row; values is a
        // copy for that reason.
        for (const char* own : {"Screen1_ServerGroups", "Screen2_ServerGroups", "Screen3_ServerGroups", "UseContextKey"})
            if (auto value = values.find(own); value != values.end()) {
                changes[own] = value->second;
                values.erase(value);
            }
        for (const auto& [attribute, value] : values) rows[attribute] = value;
        MakeConfig<CTerminalConfiguration>(changes);
        // The rows go into the configuration just made, and before the sheet is built on it.
        AddAttributes(rows, inherited);
        MakeSheet();
    }
    CTermPropWizardMultiMonitorLayout& Layout() const { return *sheet->m_pMultiMonitorLayout; }
    // The pictures a selector offers, leaving it where it was.
    static std::vector<int> Offered(CScrollBitmap& selector)
    {
        std::vector<int> ids;
        // A picture's id can only be read by moving the selector to it, so the shown index is
        // remembered and set back at the end. The scroll bar's maximum is itself a valid index:
        // three pictures have the indexes 0 to 2.
        const int shown = selector.GetIndex();
        for (int index = 0; index <= selector.findChild<QScrollBar*>()->maximum(); ++index) {
            selector.SetIndex(index, false);
            ids.push_back(selector.GetSelectedId());
        }
        selector.SetIndex(shown, true);
        return ids;
    }
    // The user scrolls the selector to the picture.
    static void Scroll(CScrollBitmap& selector, int id)
    {
        // Every picture before the wanted one is chosen on the way, and the page reacts to each as
        // it would to a user's scrolling. The search starts at index 0, wherever the selector
        // stood.
        for (int index = 0; index <= selector.findChild<QScrollBar*>()->maximum(); ++index) {
            selector.SetIndex(index, true);
            QCoreApplication::processEvents();
            if (selector.GetSelectedId() == id) return;
        }
        // FAIL leaves only this function; the calling test records the failure and goes on with
        // its next line.
        FAIL() << id;
    }
    std::string Screen(int k) const
    {
        // Gives x, y, width and height joined by commas, such as "0,1536,1024,768".
        std::string text;
        for (const char* suffix : {"_XPosition", "_YPosition", "_Width", "_Height"})
            text += (text.empty() ? "" : ",") + Value("Screen" + std::to_string(k) + suffix);
        return text;
    }
};

// Five monitors are stored, but the model drives three, so the page falls back to three. The one
// depth comes from monitor 5, the only one with 16M colors, although its row is hidden.
TEST_F(MultiMonitorTest, VideoPageKeepsTheCountTheModelDrivesAndOneDepthForAll)
{
    Open(5, "1024x768 60Hz 64K Colors", {{"Monitor5_Video", "1024x768 60Hz 16M Colors"}});
    Run([&] {
        Show(IDD_MULTI_MONITOR);
        EXPECT_TRUE(Control<QRadioButton>(IDC_MONITORS_3)->isChecked()) << "RK-40-100 drives three";
        EXPECT_FALSE(Control<QRadioButton>(IDC_MONITORS_4)->isEnabled());
        EXPECT_FALSE(Control<QRadioButton>(IDC_MONITORS_5)->isEnabled());
        EXPECT_TRUE(Control<QComboBox>(1486)->isVisibleTo(sheet.get())) << "monitor 3's row";
        EXPECT_FALSE(Control<QComboBox>(1488)->isVisibleTo(sheet.get())) << "monitor 4's row";
        EXPECT_EQ(Control<QComboBox>(IDC_COLOR_DEPTH)->currentText().toStdString(), "16M Colors") << "monitor 5's depth";
        for (int i = 0; i < Control<QComboBox>(IDC_COLOR_DEPTH)->count(); ++i)
            EXPECT_NE(Control<QComboBox>(IDC_COLOR_DEPTH)->itemText(i).toStdString(), "256 Colors") << "no 8-bit modes";
        EXPECT_EQ(Buttons(), "110") << "the count changed from the stored five";
        Click(ID_WIZNEXT);
        EXPECT_EQ(Value("NumberOfMonitors"), "3");
        // The depth is written to all five monitors, not just the three shown, and VideoMode
        // follows as well.
        for (int k = 1; k <= 5; ++k) EXPECT_EQ(Value("Monitor" + std::to_string(k) + "_Video"), "1024x768 60Hz 16M Colors") << k;
        EXPECT_EQ(Value("VideoMode"), "1024x768 60Hz 16M Colors");
        sheet->reject();
    });
}

TEST_F(MultiMonitorTest, VideoPortChoicesKeepTheMappingAPermutation)
{
    // Choosing port 3 for monitor 1 swaps it with the monitor that had port 3. From 1;2;3;4;5 this
    // gives 3;2;1;4;5. The short "2;2" acts like 2;1;3;4;5, with the repeated port replaced by
    // unused ones, and becomes 3;1;2;4;5. "9;x" holds no usable port and acts like the plain
    // order.
    const std::pair<const char*, const char*> cases[] = {{"1;2;3;4;5", "3;2;1;4;5"}, {"2;2", "3;1;2;4;5"}, {"9;x", "3;2;1;4;5"}};
    for (const auto& [stored, written] : cases) {
        Open(3, "1024x768 60Hz 64K Colors", {{"VideoPortMapping", stored}});
        Run([&] {
            Show(IDD_MULTI_MONITOR);
            EXPECT_EQ(Buttons(), "111");
            Choose(IDC_VIDEO_PORT_1, "3");
            EXPECT_EQ(Value("VideoPortMapping"), written) << stored;
            EXPECT_EQ(Control<QComboBox>(IDC_VIDEO_PORT_1)->currentText().toStdString(), "3");
            Choose(1516, "800x600");
            QCoreApplication::processEvents();
            EXPECT_EQ(Buttons(), "110") << "a list change disables Finish";
            sheet->reject();
        });
    }
}

// No positions are stored, so the page takes the first arrangement with its first grouping and
// writes it as soon as it is shown. The monitors are stacked: at 768 lines each, monitor 2 starts
// at 768 and monitor 3 at 1536, and each is a screen of its own.
TEST_F(MultiMonitorTest, LayoutPageWritesTheFirstPairWhenNothingIsStored)
{
    Open(3, "1024x768 60Hz 64K Colors", {{"NumberOfScreens", "3"}});
    Run([&] {
        Show(IDD_MONITOR_LAYOUT);
        EXPECT_EQ(Layout().m_arrangements->GetSelectedId(), 447);
        EXPECT_EQ(Layout().m_groupings->GetSelectedId(), 468);
        EXPECT_EQ(Offered(*Layout().m_groupings), (std::vector<int>{468, 470, 469}));
        EXPECT_EQ(Value("Monitor2_YPosition"), "768");
        EXPECT_EQ(Value("Monitor3_YPosition"), "1536");
        EXPECT_EQ(Screen(3), "0,1536,1024,768");
        EXPECT_EQ(Buttons(), "111");
        // Grouping 470 makes two screens where three were stored, so Finish goes off. Returning to
        // 468 restores the stored count and turns it on again.
        Scroll(*Layout().m_groupings, 470);
        EXPECT_EQ(Value("NumberOfScreens"), "2");
        EXPECT_EQ(Buttons(), "110") << "another screen count";
        Scroll(*Layout().m_groupings, 468);
        EXPECT_EQ(Buttons(), "111");
        sheet->reject();
    });
}

TEST_F(MultiMonitorTest, LayoutPageWritesTheChosenScreensAndEmptiesTheOthers)
{
    // 447 with 12/3 at 1280 x 1024, stored with a main monitor that is not on its screen.
    Open(3, "1280x1024 60Hz 16M Colors",
         {{"Monitor2_YPosition", "1024"}, {"Monitor3_YPosition", "2048"}, {"NumberOfScreens", "2"}, {"Screen1_Width", "1280"},
          {"Screen1_Height", "2048"}, {"Screen2_YPosition", "2048"}, {"Screen2_Width", "1280"}, {"Screen2_Height", "1024"},
          {"Screen1_MainMonitor", "3"}, {"Screen2_MainMonitor", "3"}, {"Screen3_ServerGroups", "2"},
          {"Screen4_ServerGroups", "1"}, {"MainMonitor", "MOUSE"}});
    Run([&] {
        Show(IDD_MONITOR_LAYOUT);
        EXPECT_EQ(Layout().m_groupings->GetSelectedId(), 470) << "recognised";
        EXPECT_TRUE(Control<QRadioButton>(IDC_MAIN_AT_MOUSE)->isChecked());
        // The radio buttons have consecutive ids starting with monitor 1, so adding 3 gives
        // monitor 4. In the same way, adding 2 to screen A gives screen C.
        EXPECT_FALSE(Control<QRadioButton>(IDC_MAIN_MONITOR_1 + 3)->isVisibleTo(sheet.get())) << "no monitor 4";
        EXPECT_FALSE(Control<QRadioButton>(IDC_SENTREL_SCREEN_A + 2)->isVisibleTo(sheet.get())) << "no screen C";
        Click(ID_WIZNEXT);
        EXPECT_EQ(ShownPage(), IDD_MULTI_MONITOR_TSG);
        EXPECT_EQ(Screen(1), "0,0,1280,2048");
        EXPECT_EQ(Screen(2), "0,2048,1280,1024");
        // Screen 1 holds monitors 1 and 2 only, so the stored 3 is replaced by 2; for screen 2 the
        // same 3 is valid and stays.
        EXPECT_EQ(Value("Screen1_MainMonitor"), "2") << "monitor 3 is not on the screen: its highest monitor";
        EXPECT_EQ(Value("Screen2_MainMonitor"), "3");
        // With two screens in use, the server groups of screens 3 to 5 must end up empty, or they
        // would keep clients for screens that don't exist.
        for (const char* cleared : {"Screen3_ServerGroups", "Screen4_ServerGroups", "Screen5_ServerGroups"})
            EXPECT_EQ(Value(cleared), "") << cleared;
        EXPECT_EQ(Value("MainMonitor"), "MOUSE");
        // The configuration remembers the id of the chosen grouping, not that of the arrangement.
        EXPECT_EQ(config->ScreenLayout, 470);
        sheet->reject();
    });
}

TEST_F(MultiMonitorTest, LayoutPageRecognisesAStoredLayoutAndRefusesOutOfRangeValues)
{
    // 446 with 1/23: side by side, screens A and BC.
    Open(3, "1024x768 60Hz 64K Colors",
         {{"Monitor2_XPosition", "1024"}, {"Monitor3_XPosition", "2048"}, {"NumberOfScreens", "2"}, {"Screen1_Width", "1024"},
          {"Screen1_Height", "768"}, {"Screen2_XPosition", "1024"}, {"Screen2_Width", "2048"}, {"Screen2_Height", "768"}});
    Run([&] {
        Show(IDD_MONITOR_LAYOUT);
        EXPECT_EQ(Layout().m_arrangements->GetSelectedId(), 446);
        EXPECT_EQ(Layout().m_groupings->GetSelectedId(), 464);
        EXPECT_EQ(Buttons(), "111");
        sheet->reject();
    });
    // 2147483647 is the largest 32-bit signed integer, so adding a monitor's width to it would
    // overflow. The value matches no arrangement; the page takes the first pair, which stacks the
    // monitors, and so x becomes 0.
    Open(3, "1024x768 60Hz 64K Colors", {{"Monitor2_XPosition", "2147483647"}, {"NumberOfScreens", "2"}});
    Run([&] {
        Show(IDD_MONITOR_LAYOUT);
        EXPECT_EQ(Layout().m_groupings->GetSelectedId(), 468) << "not recognised: the first pair";
        EXPECT_EQ(Value("Monitor2_XPosition"), "0");
        sheet->reject();
    });
}

// A mode without width and height leaves no sizes to place monitors with, and seven monitors have
// no arrangement either. Both selectors then stay at -1 and the stored layout is left alone.
TEST_F(MultiMonitorTest, LayoutPageWithoutUsablePairsWritesNothing)
{
    for (const auto& [monitors, mode] : {std::pair{2, "FullScreen 16M Colors"}, std::pair{7, "1024x768 60Hz 64K Colors"}}) {
        // The 5 serves as a marker: a layout written at Show or Next would replace it.
        Open(monitors, mode, {{"Monitor2_XPosition", "5"}});
        Run([&] {
            Show(IDD_MONITOR_LAYOUT);
            EXPECT_EQ(Layout().m_arrangements->GetSelectedId(), -1);
            EXPECT_EQ(Layout().m_groupings->GetSelectedId(), -1);
            Click(ID_WIZNEXT);
            EXPECT_EQ(Value("Monitor2_XPosition"), "5") << monitors;
            EXPECT_EQ(Value("MainMonitor"), "1");
            EXPECT_EQ(config->ScreenLayout, -1);
            sheet->reject();
        });
    }
}

TEST_F(MultiMonitorTest, ScreenOptionsListEachScreensMonitorsAndWriteHiddenRows)
{
    // Screen 1 is 2048 wide and covers monitors 1 and 2; screen 2 starts at 2048 and holds monitor
    // 3. Main monitor 5 is on neither, and screens 3 and 4 carry values although only two screens
    // are used.
    Open(3, "1024x768 60Hz 64K Colors",
         {{"Monitor2_XPosition", "1024"}, {"Monitor3_XPosition", "2048"}, {"NumberOfScreens", "2"}, {"Screen1_Width", "2048"},
          {"Screen1_Height", "768"}, {"Screen2_XPosition", "2048"}, {"Screen2_Width", "1024"}, {"Screen2_Height", "768"},
          {"Screen1_MainMonitor", "5"}, {"Screen3_AllowGroupMovement", "YES"}, {"Screen4_AllowGroupMovement", "yes"},
          {"Screen3_MainMonitor", "2"}});
    Run([&] {
        Show(IDD_SCREEN_OPTIONS);
        // One main monitor list for each of the five screens, offering only the monitors that lie
        // on that screen. The lists of unused screens are empty.
        EXPECT_EQ(DumpItems(*sheet->GetActivePage()->GetWindow()),
                  "  1551 entries \"1\" \"2\"\n  1557 entries \"3\"\n  1563 entries (none chosen)\n"
                  "  1569 entries (none chosen)\n  1575 entries (none chosen)\n");
        EXPECT_TRUE(Control<QWidget>(1552)->isVisibleTo(sheet.get()));
        EXPECT_FALSE(Control<QWidget>(1558)->isVisibleTo(sheet.get())) << "no screen C";
        prompts.ExpectDialog("IDD_644", [&](QDialog& dialog) {
            auto* tiling = DialogItem<QCheckBox>(dialog, IDC_PER_SCREEN_TILING);
            EXPECT_FALSE(tiling->isChecked());
            EXPECT_FALSE(DialogItem<QPushButton>(dialog, IDC_PER_SCREEN_TILING_OPTIONS)->isEnabled());
            EXPECT_TRUE(DialogItem<QPushButton>(dialog, IDC_PER_SCREEN_SELECTOR_OPTIONS)->isEnabled());
            // The click goes to the box at the left edge, halfway down, because the middle of a
            // wide check box may not react.
            QTest::mouseClick(tiling, Qt::LeftButton, {}, QPoint(6, tiling->height() / 2));
            EXPECT_TRUE(DialogItem<QPushButton>(dialog, IDC_PER_SCREEN_TILING_OPTIONS)->isEnabled());
            QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
            return dialog.result();
        });
        // Opens the options dialog for screen 2. Its values are written when the dialog is
        // accepted, so the tiling attribute can be checked before Next.
        Check(1554);
        EXPECT_EQ(Value("Screen2_EnableTiling"), "YES");
        Click(ID_WIZNEXT);
        EXPECT_EQ(ShownPage(), IDD_HOTKEYS);
        // The stored 5 isn't on screen 1, and the first entry of its list takes its place. The
        // layout page differs here: it falls back to the highest monitor of the screen.
        EXPECT_EQ(Value("Screen1_MainMonitor"), "1");
        EXPECT_EQ(Value("Screen2_MainMonitor"), "3");
        EXPECT_EQ(Value("Screen3_MainMonitor"), "") << "hidden rows are written";
        EXPECT_EQ(Value("Screen3_AllowGroupMovement"), "YES");
        // Only the exact "YES" counts as set, so the stored "yes" is written back as NO.
        EXPECT_EQ(Value("Screen4_AllowGroupMovement"), "NO");
        sheet->reject();
    });
}

std::string Texts(const CListCtrl& list)
{
    // Joins the first column of all rows, with a semicolon after each. An empty list gives an
    // empty string, which the tests use to see whether a list holds anything.
    std::string text;
    for (int row = 0; row < list.GetItemCount(); ++row) text += list.GetItemText(row, 0) + ";";
    return text;
}

// Screen A holds client 1, screen B holds 1 and 3, and screen C has none. A client held by a shown
// screen is not offered as available, and one held only by a hidden screen is.
TEST_F(MultiMonitorTest, DisplayClientsPerScreenStackTheScreensAndOfferWhatNoShownScreenHolds)
{
    Open(3, "1024x768 60Hz 64K Colors",
         {{"NumberOfScreens", "3"}, {"UseContextKey", "YES"}, {"Screen1_ServerGroups", "1"}, {"Screen2_ServerGroups", "1;3"}});
    Run([&] {
        Show(IDD_MULTI_MONITOR_TSG);
        CTermPropWizardMultiMonitorTSG& page = *sheet->m_pMultiMonitorTSG;
        // The lists of screens A, B and C. Their heights are limited and their tops must increase,
        // which means that they stand one below the other; 1215 is the list of the next screen and
        // stays hidden.
        for (int id : {1540, 1213, 1214}) {
            EXPECT_TRUE(Control<QWidget>(id)->isVisibleTo(sheet.get())) << id;
            EXPECT_LE(Control<QWidget>(id)->height(), 150) << id;
        }
        EXPECT_FALSE(Control<QWidget>(1215)->isVisibleTo(sheet.get()));
        EXPECT_LT(Control<QWidget>(1540)->y(), Control<QWidget>(1213)->y());
        EXPECT_LT(Control<QWidget>(1213)->y(), Control<QWidget>(1214)->y());
        EXPECT_EQ(Texts(*Control<CListCtrl>(IDC_AVAILABLE)).find("Ward Desktops"), std::string::npos);
        std::string lines;
        // Turns each connector into one text line of its points, so that the whole drawing can be
        // compared with the stored file.
        for (const auto& line : page.ConnectorLines()) {
            for (const QPoint& point : line) lines += "(" + std::to_string(point.x()) + "," + std::to_string(point.y()) + ")";
            lines += "\n";
        }
        ExpectGolden("wizards/terminal", "MultiMonitorConnectors.txt", lines);
        Click(ID_WIZNEXT);
        // The terminal's own list is the union of the screens' lists: 1 together with 1;3 gives
        // 1;3.
        EXPECT_EQ(Value("TerminalServerGroup"), "1;3") << "each id once";
        EXPECT_EQ(Value("Screen2_ServerGroups"), "1;3");
        // Reduces the count to one screen behind the page's back and shows the page again. Screen
        // B is then hidden and its client Front Desk becomes available, but its list isn't
        // cleared, so nothing is lost if the count goes up again.
        config->SetValue("NumberOfScreens", "1", false);
        Show(IDD_MULTI_MONITOR_TSG);
        EXPECT_NE(Texts(*Control<CListCtrl>(IDC_AVAILABLE)).find("Front Desk"), std::string::npos) << "screen B is not shown";
        EXPECT_EQ(page.m_screens[1].ToString(), "1;3") << "but keeps its list";
        EXPECT_FALSE(Control<QWidget>(1213)->isVisibleTo(sheet.get()));
        sheet->reject();
    });
}

// With server version 8 the first client added already sets multisession. With version 12 a client
// on one screen leaves it at NO, and only a second client on another screen turns it to YES.
TEST_F(MultiMonitorTest, AddingSetsMultisessionByTheServersVersion)
{
    const struct
    {
        int version;
        const char* afterFirst;
        const char* afterSecond;
    } cases[] = {{8, "YES", "YES"}, {12, "NO", "YES"}};
    for (const auto& c : cases) {
        // Set before Open, so that the page already finds this version when it is built and shown.
        server.Version = c.version;
        Open(2, "1024x768 60Hz 64K Colors", {{"NumberOfScreens", "2"}, {"UseContextKey", "YES"}});
        Run([&] {
            Show(IDD_MULTI_MONITOR_TSG);
            auto* available = Control<CListCtrl>(IDC_AVAILABLE);
            available->SetItemSelected(0, true);
            // Button 1015 adds the selected client to the first screen's list, 1540, and button
            // 1016 below adds to the second screen's list, 1213.
            Control<QPushButton>(1015)->click();
            EXPECT_EQ(Value("UseMultisession"), c.afterFirst) << c.version;
            Control<CListCtrl>(IDC_AVAILABLE)->SetItemSelected(0, true);
            Control<QPushButton>(1016)->click();
            EXPECT_EQ(Value("UseMultisession"), c.afterSecond) << c.version;
            EXPECT_EQ(Texts(*Control<CListCtrl>(1540)).empty(), false);
            EXPECT_EQ(Texts(*Control<CListCtrl>(1213)).empty(), false);
            sheet->reject();
        });
    }
}

// Without a selection Override shows only a message. With one client selected on each of two
// screens it opens two dialogs in turn, in screen order, and each offers resolutions up to the
// width of its own screen.
TEST_F(MultiMonitorTest, OverrideOpensOncePerSelectedClientWithItsScreensSize)
{
    Open(3, "1024x768 60Hz 64K Colors",
         {{"NumberOfScreens", "2"}, {"UseContextKey", "YES"}, {"Screen1_ServerGroups", "6"}, {"Screen2_ServerGroups", "3"},
          {"Screen1_Width", "2048"}, {"Screen1_Height", "768"}, {"Screen2_Width", "1024"}, {"Screen2_Height", "768"}});
    Run([&] {
        Show(IDD_MULTI_MONITOR_TSG);
        prompts.ExpectBox("Please select an Display Client from the selected Display Clients", IDOK);
        Control<QPushButton>(IDC_OVERRIDE)->click();
        Control<CListCtrl>(1540)->SetItemSelected(0, true);
        Control<CListCtrl>(1213)->SetItemSelected(0, true);
        std::vector<std::string> shown;
        // Queues one handler for each dialog, since both open during the single click below.
        for (int i = 0; i < 2; ++i)
            prompts.ExpectDialog("IDD_650", [&](QDialog& dialog) {
                const auto* resolutions = DialogItem<QComboBox>(dialog, IDC_RESOLUTION);
                int widest = 0;
                // The width is the text before the first x, so "1024x768" counts as 1024. An entry
                // that doesn't begin with a number converts to 0 and can't become the widest.
                for (int item = 0; item < resolutions->count(); ++item)
                    widest = std::max(widest, resolutions->itemText(item).section('x', 0, 0).toInt());
                shown.push_back(dialog.windowTitle().toStdString() + " " + std::to_string(widest));
                return int(IDCANCEL);
            });
        Control<QPushButton>(IDC_OVERRIDE)->click();
        EXPECT_EQ(shown, (std::vector<std::string>{"Override Settings for 'Admin PCs' Display Client 2048",
                                                   "Override Settings for 'Front Desk' Display Client 1024"}));
        sheet->reject();
    });
}

TEST_F(MultiMonitorTest, AGroupsMainMenuBoxImposesTheMainMenuSettings)
{
    std::map<std::string, std::string> rows = MultiMonitorRows("1024x768 60Hz 64K Colors");
    // Open makes a terminal, so the group's configuration is built here by hand, in the same
    // order: configuration, rows, then sheet.
    MakeConfig<CGroupConfiguration>({{"Name", "Ward-B"}, {"NumberOfMonitors", "3"}, {"UseContextKey", "YES"}});
    AddAttributes(rows);
    // Set before the page is shown, because the box takes its initial state from this one
    // attribute.
    config->SetUseGroupValue("ShowMainMenu", true);
    MakeSheet();
    Run([&] {
        Show(IDD_MULTI_MONITOR);
        auto* box = Control<QCheckBox>(IDC_MAIN_MENU_GROUP);
        EXPECT_TRUE(box->isVisibleTo(sheet.get()));
        EXPECT_TRUE(box->isChecked()) << "checked from ShowMainMenu";
        // The box starts checked, so this click clears it. At Next the cleared state goes to all
        // four main menu attributes, not just to the one that set the box.
        Check(IDC_MAIN_MENU_GROUP);
        Click(ID_WIZNEXT);
        for (const char* attribute : {"ShowMainMenu", "ShowVirtualKeyboard", "AllowRestart", "UseTerminalMenuSettings"})
            EXPECT_FALSE(config->GetUseGroupValue(attribute)) << attribute;
        sheet->reject();
    });
}

}  // namespace
