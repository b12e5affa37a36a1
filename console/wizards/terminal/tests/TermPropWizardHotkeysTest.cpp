/*
 * Exercises the hotkeys page together with the picker dialog it opens: refused conflicts, accepted
 * choices, which options are available and where Back leads. Open gives the page five distinct key
 * combinations, and a test changes them by queuing scripted dialog and box handlers and then
 * clicking a change button. The handlers run during that click, so they must be queued beforehand
 * in the order the prompts appear. In the stored state values 4 goes with Control and 8 with Alt.
 */
#include "PagesFixture.h"

#include "HotKeyList.h"
#include "SelectHotkeys.h"
#include "TermPropWizardHotkeys.h"

#include <QListWidget>
#include <QRadioButton>

namespace {

// Looks a key name up in a list filled with the function and digit keys, so the tests can name
// keys such as F5 and hold no code numbers.
int Code(const std::string& name)
{
    CHotKeyList keys;
    keys.AddFunctionKeys();
    keys.AddDigitKeys();
    return keys.FindCode(name);
}

struct HotkeysTest : PagesFixture
{
    HotkeysTest() { AnswerServers(); }
    // The two maps follow different rules. Defaults are emplaced into changes, so a value from the
    // test stays, whereas extra is written over the default attribute rows. Both parameters are
    // copies, so filling in defaults does not touch the caller's maps.
    void Open(std::map<std::string, std::string> changes = {}, std::map<std::string, std::string> extra = {})
    {
        changes.emplace("Name", "Desk-9");
        changes.emplace("UseContextKey", "YES");
        changes.emplace("GroupHotkeysEnabled", "YES");
        changes.emplace("FallomirHotkeyCode", std::to_string(Code("F5")));
        // With these defaults the page starts free of conflicts: Alt+F5 for Fallomir, Control+F1
        // and Control+F2 for next and previous, Control+F6 for the main menu and Alt+F7 for
        // tiling.
        changes.emplace("FallomirHotkeyState", "8");
        changes.emplace("GroupHotkeyNext", std::to_string(Code("F1")));
        changes.emplace("GroupHotkeyPrev", std::to_string(Code("F2")));
        changes.emplace("GroupHotkeyState", "4");
        changes.emplace("MainMenuHotkeyCode", std::to_string(Code("F6")));
        changes.emplace("MainMenuHotkeyState", "4");
        MakeConfig<CTerminalConfiguration>(changes);
        std::map<std::string, std::string> rows = {{"EnableTiling", "YES"},  {"TileHotkeyEnabled", "YES"},
                                                   {"TileHotkeyCode", std::to_string(Code("F7"))},
                                                   {"TileHotkeyState", "8"}, {"NumberOfScreens", "1"},
                                                   {"Screen1_EnableTiling", "NO"}, {"Screen2_EnableTiling", "NO"}};
        for (const auto& [attribute, value] : extra) rows[attribute] = value;
        AddAttributes(rows);
        MakeSheet();
    }
    // The cast is unchecked, so this may be called only while the hotkeys page is the active one.
    CTermPropWizardHotkeys& Page() const { return static_cast<CTermPropWizardHotkeys&>(*sheet->GetActivePage()); }
    // A picker run that chooses the keys given (empty: untouched) with Control or Alt and presses OK.
    void ExpectChoice(const std::string& first, bool firstControl, const std::string& second = "", bool secondControl = true)
    {
        // The handler runs later, when the dialog opens, and by then this method has returned. It
        // therefore captures the keys and flags by copy.
        prompts.ExpectDialog("IDD_342", [=](QDialog& dialog) {
            const auto pick = [&dialog](int list, int control, int alt, const std::string& key, bool useControl) {
                // An empty key returns before the modifier is set as well, so the Control flag
                // passed with it has no effect.
                if (key.empty()) return;
                auto* keys = dialog.findChild<QListWidget*>(QString::number(list));
                // The exact match keeps F1 from also finding F10. The key must be in the list,
                // because front is called without testing for an empty result.
                keys->setCurrentItem(keys->findItems(QString::fromStdString(key), Qt::MatchExactly).front());
                dialog.findChild<QRadioButton*>(QString::number(useControl ? control : alt))->setChecked(true);
            };
            pick(IDC_FIRST_KEYS, IDC_FIRST_CONTROL, IDC_FIRST_ALT, first, firstControl);
            pick(IDC_SECOND_KEYS, IDC_SECOND_CONTROL, IDC_SECOND_ALT, second, secondControl);
            // Dialog controls are found by their numeric id as object name, where 1 is the OK
            // button and 2 is Cancel.
            QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
            return dialog.result();
        });
    }
    // The picker opened again on the refused key, then cancelled.
    void ExpectReopenedOn(const std::string& key)
    {
        prompts.ExpectDialog("IDD_342", [key](QDialog& dialog) {
            // The dialog must come back on the key just refused, not on the one still stored, so
            // the user can see what was turned down.
            EXPECT_EQ(dialog.findChild<QListWidget*>(QString::number(IDC_FIRST_KEYS))->currentItem()->text().toStdString(), key);
            QTest::mouseClick(dialog.findChild<QPushButton*>("2"), Qt::LeftButton);
            return dialog.result();
        });
    }
};

TEST_F(HotkeysTest, EveryConflictIsRefusedAndThePickerReopensOnTheRefusedKey)
{
    // A conflict needs both the key and the modifier to match a combination from Open. For
    // example, F5 is given with Alt because Fallomir is Alt+F5, and F6 with Control because the
    // main menu is Control+F6. Only the client picker takes two keys, so the other rows leave
    // second empty.
    struct Case
    {
        int button;
        const char* first;
        bool firstControl;
        const char* second;
        bool secondControl;
        const char* message;
    } cases[] = {
        {IDC_CHANGE_FALLOMIR, "F1", true, "", true, "Cannot have Next Display Client Hotkey and Fallomir Hotkey be the same"},
        {IDC_CHANGE_FALLOMIR, "F2", true, "", true, "Cannot have Previous Display Client Hotkey and Fallomir Hotkey be the same"},
        {IDC_CHANGE_FALLOMIR, "F6", true, "", true, "Cannot have Switch User Hotkey and Fallomir Hotkey be the same"},
        {IDC_CHANGE_MAIN_MENU, "F1", true, "", true, "Cannot have Next Display Client Hotkey and Switch User Hotkey be the same"},
        {IDC_CHANGE_MAIN_MENU, "F2", true, "", true, "Cannot have Previous Display Client Hotkey and Switch User Hotkey be the same"},
        {IDC_CHANGE_MAIN_MENU, "F5", false, "", true, "Cannot have Fallomir Hotkey and Switch User Hotkey be the same"},
        {IDC_CHANGE_TILE, "F1", true, "", true, "Cannot have Next Display Client Hotkey and Tile Hotkey be the same"},
        {IDC_CHANGE_TILE, "F2", true, "", true, "Cannot have Previous Display Client Hotkey and Tile Hotkey be the same"},
        {IDC_CHANGE_TILE, "F5", false, "", true, "Cannot have Fallomir Hotkey and Switch Tile Hotkey be the same"},
        {IDC_CHANGE_CLIENT, "F5", false, "F3", false, "Cannot have Next Display Client Hotkey and Fallomir Hotkey be the same"},
        {IDC_CHANGE_CLIENT, "F3", false, "F5", false, "Cannot have Prev Display Client Hotkey and Fallomir Hotkey be the same"},
        {IDC_CHANGE_CLIENT, "F6", true, "F3", true, "Cannot have Next Display Client Hotkey and Switch User Hotkey be the same"},
        {IDC_CHANGE_CLIENT, "F3", true, "F6", true, "Cannot have Prev Display Client Hotkey and Switch User Hotkey be the same"},
    };
    Open();
    Run([&] {
        Show(IDD_HOTKEYS);
        ExpectGolden("wizards/terminal", "HotkeysPage.txt", DumpPage());
        for (const Case& c : cases) {
            // The codes are copied before the attempt and compared after it, to prove that a
            // refused choice leaves the page's members alone. The rows also share one open page,
            // so a change that leaked through would upset the conflicts expected by later rows.
            const int kept[] = {Page().m_nFallomirCode, Page().m_nNextCode, Page().m_nPrevCode, Page().m_nMainMenuCode, Page().m_nTileCode};
            // Three prompts are queued in the order they will appear: the picker, the conflict
            // message, then the picker again. All of them are used up by the single click on the
            // change button.
            ExpectChoice(c.first, c.firstControl, c.second, c.secondControl);
            prompts.ExpectBox(c.message, IDOK);
            ExpectReopenedOn(c.first);
            Check(c.button);
            // A recorded box is its title and its text joined by a bar, and back gives the latest
            // one.
            EXPECT_EQ(prompts.Boxes().back(), std::string("Hotkey Conflict|") + c.message);
            const int after[] = {Page().m_nFallomirCode, Page().m_nNextCode, Page().m_nPrevCode, Page().m_nMainMenuCode, Page().m_nTileCode};
            EXPECT_TRUE(std::equal(std::begin(kept), std::end(kept), std::begin(after))) << c.message;
        }
        sheet->reject();
    });
}

TEST_F(HotkeysTest, APickerRefusesTheSameKeyTwiceAndAnAcceptedChoiceIsSaved)
{
    Open();
    Run([&] {
        Show(IDD_HOTKEYS);
        prompts.ExpectDialog("IDD_342", [this](QDialog& dialog) {
            ExpectGolden("wizards/terminal", "HotkeyPickerDialog.txt", DumpWholeDialog(dialog));
            auto* first = dialog.findChild<QListWidget*>(QString::number(IDC_FIRST_KEYS));
            auto* second = dialog.findChild<QListWidget*>(QString::number(IDC_SECOND_KEYS));
            // Choosing the same row in both lists gives the same key twice. The message is queued
            // before OK is clicked because the click itself raises it.
            second->setCurrentRow(first->currentRow());
            prompts.ExpectBox("Cannot select the same key for both hotkeys. Select different hotkeys", IDOK);
            QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
            EXPECT_EQ(dialog.result(), 0) << "still open";
            // Linked modifiers: Alt on one picker is Alt on both.
            QTest::mouseClick(dialog.findChild<QRadioButton*>(QString::number(IDC_SECOND_ALT)), Qt::LeftButton, {}, QPoint(5, 5));
            EXPECT_TRUE(dialog.findChild<QRadioButton*>(QString::number(IDC_FIRST_ALT))->isChecked());
            // F9 is free, and with Alt neither F1 nor F9 meets Alt+F5 or Alt+F7, so the second OK
            // is accepted.
            second->setCurrentItem(second->findItems("F9", Qt::MatchExactly).front());
            QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
            return dialog.result();
        });
        Check(IDC_CHANGE_CLIENT);
        Click(ID_WIZNEXT);
        // The first key was left at F1, so only its modifier changes. Next and previous share one
        // state value, which goes from 4 to 8 for both.
        EXPECT_EQ(Value("GroupHotkeyNext"), std::to_string(Code("F1")));
        EXPECT_EQ(Value("GroupHotkeyPrev"), std::to_string(Code("F9")));
        EXPECT_EQ(Value("GroupHotkeyState"), "8");
        EXPECT_EQ(Value("TileHotkeyCode"), std::to_string(Code("F7")));
        // This setting is stored as ENABLED or DISABLED, unlike the tile setting, which uses YES
        // and NO.
        EXPECT_EQ(Value("FallomirHotkeyEnabled"), "ENABLED");
        sheet->reject();
    });
}

TEST_F(HotkeysTest, TilingAndFallomirAvailability)
{
    // With one monitor EnableTiling decides, but with two the per-screen values do. In the fourth
    // row screen 2 allows tiling although EnableTiling is NO. In the last row screen 2 says YES
    // but NumberOfScreens is 1, so it does not count, and the default EnableTiling of YES does not
    // help.
    struct Case
    {
        int version;
        // These go into the configuration itself, while extra goes into the attribute rows.
        std::map<std::string, std::string> values;
        std::map<std::string, std::string> extra;
        bool tileShown;
        bool tileEnabled;
        bool fallomirEnabled;
    } cases[] = {
        {12, {}, {}, true, true, true},
        {8, {}, {}, false, false, true},
        {12, {{"TerminalServerGroup", "1"}}, {{"EnableTiling", "NO"}}, true, false, false},
        {12, {{"NumberOfMonitors", "2"}}, {{"NumberOfScreens", "2"}, {"Screen2_EnableTiling", "YES"}, {"EnableTiling", "NO"}}, true, true, true},
        {12, {{"NumberOfMonitors", "2"}}, {{"NumberOfScreens", "1"}, {"Screen2_EnableTiling", "YES"}}, true, false, true},
    };
    for (const Case& c : cases) {
        server.Version = c.version;
        Open(c.values, c.extra);
        Run([&] {
            Show(IDD_HOTKEYS);
            auto* tile = Control<QCheckBox>(IDC_TILE_HOTKEY);
            EXPECT_EQ(!tile->isHidden(), c.tileShown) << c.version;
            // Whether the box is enabled is compared only when it is shown, so the false in the
            // version 8 row is not tested.
            if (c.tileShown) {
                EXPECT_EQ(tile->isEnabled(), c.tileEnabled) << c.version;
            }
            auto* fallomir = Control<QCheckBox>(IDC_FALLOMIR_HOTKEY);
            EXPECT_EQ(fallomir->isEnabled(), c.fallomirEnabled);
            if (!c.fallomirEnabled) {
                EXPECT_FALSE(fallomir->isChecked());
            }
            Click(ID_WIZNEXT);
            // Open stores YES for the tile hotkey, so NO here proves that leaving the page
            // switches off a hotkey that is unavailable.
            if (c.tileShown && !c.tileEnabled) {
                EXPECT_EQ(Value("TileHotkeyEnabled"), "NO");
            }
            if (!c.fallomirEnabled) {
                EXPECT_EQ(Value("FallomirHotkeyEnabled"), "DISABLED");
            }
            sheet->reject();
        });
    }
}

TEST_F(HotkeysTest, BackFollowsTheMonitorCount)
{
    for (const char* monitors : {"1", "2"}) {
        Open({{"NumberOfMonitors", monitors}});
        Run([&] {
            Show(IDD_HOTKEYS);
            // The handler is called directly for the page id it returns, which leaves the sheet
            // where it is. The count is wrapped in a string so that text is compared and not
            // pointers.
            EXPECT_EQ(sheet->GetActivePage()->OnWizardBack(), std::string(monitors) == "1" ? IDD_SERVER_GROUP_OPTIONS : IDD_SCREEN_OPTIONS);
            sheet->reject();
        });
    }
}

}  // namespace
