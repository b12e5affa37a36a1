/*
 * Walks the wizard's later pages (hardware, terminal options, display clients, connection and
 * monitoring) and checks how stored attributes become control states and how the controls are
 * written back. A test prepares server replies and a configuration, builds the sheet, and works
 * one page inside Run. Some controls write to the configuration at once and others only when the
 * page is left, so the point at which a value is read is part of what is tested. Changes stay in
 * the configuration after the sheet is rejected, which lets several tests check it once Run has
 * returned.
 */
#include "WizardFixture.h"

#include "TermPropWizardConnection.h"
#include "TermPropWizardMonitor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>

namespace {

// AnswerWorld is left to the tests: two hardware tests register their own replies ahead of it, and
// the connection and monitor tests do without it.
struct PagesTest : WizardFixture
{
    PagesTest()
    {
        AnswerChecks();
    }
    // A click on the box or button itself, not on the empty end of its row.
    void Check(int id)
    {
        QAbstractButton* button = Control<QAbstractButton>(id);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    std::string Value(const std::string& attribute) const { return config->GetValue(attribute); }
};

TEST_F(PagesTest, HardwareListsFollowTheTerminalIdAndTheRunningState)
{
    AnswerWorld();
    struct Case
    {
        const char* mac;
        const char* model;
        int64_t id;
        bool lists;
        bool idButtons;
    } cases[] = {{"", "RK-40-100", -1, true, true},
                 {"UNKNOWNMAC4", "RK-40-100", -1, true, true},
                 {"00:1a:2b:3c:4d:5e", "RK-40-100", -1, false, true},
                 {"", "PersonalComputer", -1, false, true},
                 {"00:1a:2b:3c:4d:5f", "RK-40-100", 22, false, false}};
    for (const Case& c : cases) {
        auto& made = MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}, {"MAC", c.mac}, {"MODEL", c.model}});
        made.SetNodeId(c.id);
        MakeSheet();
        Run([&] {
            Show(IDD_HARDWARE);
            EXPECT_EQ(Control<QComboBox>(IDC_MAKE)->isEnabled(), c.lists) << c.mac << " " << c.model;
            EXPECT_EQ(Control<QComboBox>(IDC_MODEL)->isEnabled(), c.lists) << c.mac << " " << c.model;
            EXPECT_EQ(Control<QPushButton>(IDC_CLEAR_ID)->isEnabled(), c.idButtons) << c.id;
            EXPECT_EQ(Control<QPushButton>(IDC_EDIT_ID)->isEnabled(), c.idButtons) << c.id;
            sheet->reject();
        });
    }
}

TEST_F(PagesTest, ClearingTheTerminalIdDeletesItsDataAtOnceOnlyAfterOk)
{
    AnswerWorld();
    MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}, {"MAC", "UNKNOWNMAC4"}});
    // The same text serves as the scripted call and as the one counted, so a delete for any
    // terminal other than -1, the new one, would not be counted.
    const std::string deleteData = "SqlQuery(\"DELETE FROM TerminalData WHERE [TerminalId]=-1\", 0, 0)";
    transport.Answer(deleteData, RowsReply(Rows({}, {})));
    MakeSheet();
    Run([&] {
        Show(IDD_HARDWARE);
        transport.ClearCalls();
        const auto deletes = [&] {
            // The log is copied into a local first so that begin and end come from the same
            // vector.
            const std::vector<std::string> calls = transport.Calls();
            return std::count(calls.begin(), calls.end(), deleteData);
        };
        // Cancel is tried first. It must neither send the delete nor touch the MAC, and the second
        // round with OK then shows that the answer made the difference.
        prompts.ExpectBox("Are you sure?", IDCANCEL);
        Check(IDC_CLEAR_ID);
        EXPECT_EQ(deletes(), 0);
        EXPECT_EQ(Value("MAC"), "UNKNOWNMAC4");
        prompts.ExpectBox("Are you sure?", IDOK);
        Check(IDC_CLEAR_ID);
        EXPECT_EQ(deletes(), 1) << "sent at once, before Finish";
        EXPECT_EQ(Value("MAC"), "");
        EXPECT_EQ(Control<QLabel>(IDC_TERMINAL_ID)->text(), "");
        sheet->reject();
    });
}

TEST_F(PagesTest, ClearingTheTerminalIdOfAWizardEndedDuringTheQuestionDeletesNothing)
{
    // Another console takes the MAC while "Are you sure?" is open; the user then answers OK.
    AnswerWorld();
    const std::string mac = "UNKNOWNMAC4";
    MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}, {"MAC", mac}});
    MakeSheet();
    const int result = Run([&] {
        Show(IDD_HARDWARE);
        transport.ClearCalls();
        // The callback runs while the question is open and ends the sheet under it. The click
        // handler then gets OK for a wizard that is already over, so it has to look at the sheet's
        // state again after the question before it deletes anything.
        prompts.ExpectBox("Are you sure?", IDOK, [&] { sheet->CloseIfMacMatches(mac); });
        Check(IDC_CLEAR_ID);
    });
    EXPECT_EQ(result, 0);
    // Any call that mentions TerminalData fails the test, not just the exact delete statement.
    for (const std::string& call : transport.Calls()) EXPECT_EQ(call.find("TerminalData"), std::string::npos) << call;
    EXPECT_EQ(Value("MAC"), mac);
}

TEST_F(PagesTest, HardwareModelChoicesAndTheTypedTerminalId)
{
    // No manufacturer is found for ZZ-9, which is what makes the stored model invalid. The page
    // warns as it opens, so the box is expected before Show, and the list then falls back to
    // RK-40-100.
    AnswerAlways("SELECT [V1] FROM TerminalCapabilities WHERE [Model]='ZZ-9' and [Attribute]='MANUFACTURER'", Rows({"V1"}, {}));
    AnswerWorld();
    MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}, {"MODEL", "ZZ-9"}});
    MakeSheet();
    Run([&] {
        prompts.ExpectBox("This Terminal has an Invalid Model Number.  Please check all terminal properties", IDOK);
        Show(IDD_HARDWARE);
        EXPECT_EQ(Control<QComboBox>(IDC_MODEL)->currentText(), "RK-40-100");
        EXPECT_TRUE(Control<QLabel>(IDC_TOUCH_TYPE)->isVisibleTo(Control<QLabel>(IDC_TOUCH_TYPE)->parentWidget()));
        // Another make takes its first model and shows its details at once.
        auto* make = Control<QComboBox>(IDC_MAKE);
        make->setCurrentIndex(1);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
        // test sends it by hand to run the page's handler.
        emit make->activated(1);
        EXPECT_EQ(Control<QComboBox>(IDC_MODEL)->currentText(), "TX-1");
        EXPECT_EQ(Control<QLabel>(IDC_OEM_MODEL)->text(), "Tovik One");
        EXPECT_TRUE(Control<QLabel>(IDC_TOUCH_TYPE)->isHidden()) << "no touch type row";
        // The id is taken as typed, also a text with conversions in it.
        prompts.ExpectDialog("IDD_785", [](QDialog& dialog) {
            auto* edit = dialog.findChild<QLineEdit*>(QString::number(IDC_NEW_TERMINAL_ID));
            edit->setText("%n%s-1");
            QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
            return dialog.result();
        });
        Check(IDC_EDIT_ID);
        EXPECT_EQ(Value("MAC"), "%n%s-1");
        // The typed id was stored when its dialog closed, but the chosen model reaches the
        // configuration only with this click.
        Click(ID_WIZNEXT);
        EXPECT_EQ(Value("MODEL"), "TX-1");
        sheet->reject();
    });
}

TEST_F(PagesTest, WithoutAMakeTheListsStayEmptyAndTheModelAsItWas)
{
    // With no manufacturers both lists are empty. Next must then leave MODEL alone, as storing the
    // empty selection would wipe RK-40-100.
    AnswerAlways("SELECT distinct [V1] FROM TerminalCapabilities WHERE [Model]!='INTERNAL' and [Attribute]='MANUFACTURER'",
                 Rows({"V1"}, {}));
    AnswerWorld();
    MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}, {"MODEL", "RK-40-100"}});
    MakeSheet();
    Run([&] {
        Show(IDD_HARDWARE);
        ExpectGolden("wizards/terminal", "HardwareWithoutMakes.txt", DumpShown());
        Click(ID_WIZNEXT);
        EXPECT_EQ(Value("MODEL"), "RK-40-100");
        sheet->reject();
    });
}

TEST_F(PagesTest, TerminalOptionsReadAndStoreTheirValues)
{
    AnswerWorld();
    struct Case
    {
        int version;
        const char* effects;
        const char* shadow;
        bool effectsChecked;
        const char* storedEffects;
        const char* storedShadow;
        const char* storedStatus;
    } cases[] = {{12, "0x10", "MAYBE", true, "0xFFFFFFFF", "NO", "NO"},
                 {12, "junk", "warn", false, "0", "WARN", "NO"},
                 {7, "0", "YES", false, "0", "YES", "MAYBE"}};
    for (const Case& c : cases) {
        server.Version = c.version;
        MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}, {"TerminalEffects", c.effects}, {"AllowShadow", c.shadow},
                                            {"ShowStatusMessages", "MAYBE"}});
        MakeSheet();
        Run([&] {
            Show(IDD_TERMINAL_OPTIONS);
            EXPECT_EQ(Control<QCheckBox>(IDC_EFFECTS)->isChecked(), c.effectsChecked) << c.effects;
            EXPECT_FALSE(Control<QCheckBox>(IDC_STATUS_MESSAGES)->isChecked());
            EXPECT_FALSE(Control<QPushButton>(IDC_SCHEDULE)->isEnabled());
            Check(IDC_SET_SCHEDULE);
            EXPECT_TRUE(Control<QPushButton>(IDC_SCHEDULE)->isEnabled()) << "checking Set Schedule enables the button";
            Check(IDC_REPLACEABLE);
            EXPECT_EQ(Value("Replaceable"), "YES") << "written at once";
            // The values below are read after Next because leaving the page is what stores them,
            // unlike Replaceable above.
            Click(ID_WIZNEXT);
            EXPECT_EQ(Value("TerminalEffects"), c.storedEffects);
            EXPECT_EQ(Value("AllowShadow"), c.storedShadow);
            EXPECT_EQ(Value("ShowStatusMessages"), c.storedStatus) << c.version;
            EXPECT_EQ(Value("Schedule"), "YES");
            sheet->reject();
        });
    }
}

TEST_F(PagesTest, MultiMonitorJoinsTheScreensDisplayClients)
{
    AnswerWorld();
    // The multi-monitor video page that follows reads the model's modes.
    AnswerAlways("SELECT distinct [V1] as mode,[V4] as depth,[V5] as monitors FROM TerminalCapabilities WHERE "
                 "[Attribute]='VIDEO' and [Model]='RK-40-100'",
                 Rows({"mode", "depth", "monitors"}, {}));
    struct Case
    {
        const char* monitors;
        const char* joined;
    } cases[] = {{"2", "3;1;2"}, {"2000000000", "3;1;2;5"}};
    // Screens 4 and 5 hold no display clients.
    for (const Case& c : cases) {
        MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}, {"NumberOfMonitors", c.monitors},
                                            {"Screen1_ServerGroups", "3;1"}, {"Screen2_ServerGroups", "1;2"},
                                            {"Screen3_ServerGroups", "5"}});
        AnswerAlways("SELECT count() FROM TerminalServerGroups WHERE [Fallomir]=1 AND [Id] IN (3,1,2,5)", Rows({"count():3"}, {{"0"}}));
        MakeSheet();
        Run([&] {
            Show(IDD_SERVER_GROUPS);
            // A count above 1 ticks the box, and the ticked box sends Next to the multi-monitor
            // page.
            EXPECT_TRUE(Control<QCheckBox>(IDC_MULTI_MONITOR)->isChecked());
            Click(ID_WIZNEXT);
            EXPECT_EQ(ShownPage(), IDD_MULTI_MONITOR);
            EXPECT_EQ(Value("TerminalServerGroup"), c.joined) << c.monitors;
            sheet->reject();
        });
    }
}

TEST_F(PagesTest, AModelWithAnyCapabilityRowAboveOneKeepsItsMonitors)
{
    AnswerWorld();
    // The model has two rows, 1 and 4. Looking at the first alone would treat it as a
    // single-monitor model and lose the stored 3 when the page opens.
    AnswerAlways("SELECT [V1] FROM TerminalCapabilities WHERE [Model]='RK-50-100' and [Attribute]='MAX_MONITORS'",
                 Rows({"V1"}, {{"1"}, {"4"}}));
    MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}, {"MODEL", "RK-50-100"}, {"NumberOfMonitors", "3"}});
    MakeSheet();
    Run([&] {
        Show(IDD_SERVER_GROUPS);
        EXPECT_EQ(Value("NumberOfMonitors"), "3");
        sheet->reject();
    });
}

TEST_F(PagesTest, SwitchingDisplayClientsOffMovesItsAttributesUnderOneFlag)
{
    AnswerWorld();
    auto& group = MakeConfig<CGroupConfiguration>({{"Name", "Ward-B"}, {"UseContextKey", "YES"}, {"NumberOfMonitors", "3"},
                                                   {"MODEL", "RK-40-100"}});
    MakeSheet();
    Run([&] {
        Show(IDD_SERVER_GROUPS);
        EXPECT_EQ(Buttons(), "111");
        // Each click toggles the switch: off takes Finish away, on again restores the value on
        // entry and Finish with it, and the third click leaves it off for the rest of the test.
        // Events are processed before each reading so that a queued button update has arrived.
        Check(IDC_USE_DISPLAY_CLIENTS);
        QCoreApplication::processEvents();
        EXPECT_EQ(Buttons(), "110") << "Finish waits for the pages that follow the switch";
        Check(IDC_USE_DISPLAY_CLIENTS);
        QCoreApplication::processEvents();
        EXPECT_EQ(Buttons(), "111") << "back to the value on entry";
        Check(IDC_USE_DISPLAY_CLIENTS);
        // This one box sets the group flag of all eight attributes listed below. ConnectionType is
        // not among them and must stay without it.
        Check(IDC_DISPLAY_CLIENTS_GROUP);
        QCoreApplication::processEvents();
        EXPECT_EQ(Buttons(), "110");
        Click(ID_WIZNEXT);
        EXPECT_EQ(ShownPage(), IDD_CONNECTION);
        sheet->reject();
    });
    EXPECT_EQ(Value("UseServerGroups"), "NO");
    EXPECT_EQ(Value("UseContextKey"), "NO");
    // Switching display clients off also resets what depends on them, so the stored 3 monitors
    // drop to 1 and UseContextKey goes from YES to NO.
    EXPECT_EQ(Value("NumberOfMonitors"), "1");
    EXPECT_EQ(Value("FallomirHotkeyEnabled"), "DISABLED");
    for (const char* attribute : {"UseServerGroups", "UseContextKey", "TerminalServerGroup", "GroupHotkeyState",
                                  "GroupHotkeysEnabled", "GroupHotkeyNext", "GroupHotkeyPrev", "NumberOfMonitors"})
        EXPECT_TRUE(group.GetUseGroupValue(attribute)) << attribute;
    EXPECT_FALSE(group.GetUseGroupValue("ConnectionType"));
}

TEST_F(PagesTest, ConnectionGroupSettingReloadsBothHalvesOfTheChoice)
{
    // Citrix ICA is stored as a pair, ConnectionType ICA with UseMetaframe YES. After the click on
    // RDP both have to be read again; reloading only the type would leave the choice half changed.
    MakeConfig<CGroupConfiguration>({{"Name", "Ward-B"}, {"UseServerGroups", "NO"}, {"ConnectionType", "ICA"}, {"UseMetaframe", "YES"}});
    MakeSheet();
    Run([&] {
        Show(IDD_CONNECTION);
        EXPECT_TRUE(Control<QRadioButton>(IDC_CITRIX_ICA)->isChecked());
        Check(IDC_RDP);
        EXPECT_TRUE(sheet->m_pConnection->m_bModified);
        Check(IDC_CONNECTION_GROUP);
        EXPECT_TRUE(Control<QRadioButton>(IDC_CITRIX_ICA)->isChecked()) << "a stored Citrix ICA stays Citrix ICA";
        // The handler is called directly: it stores the page and returns the id of the page to go
        // to, so both can be checked without turning the page.
        EXPECT_EQ(sheet->m_pConnection->OnWizardNext(), IDD_METAFRAME);
        sheet->reject();
    });
    EXPECT_EQ(Value("ConnectionType"), "ICA");
    EXPECT_EQ(Value("UseMetaframe"), "YES");
    EXPECT_TRUE(config->GetUseGroupValue("UseMetaframe"));
}

TEST_F(PagesTest, MonitorPresetsCustomValuesAndTheirRange)
{
    struct Case
    {
        const char* values[4];
        int checked;
        const char* delay;
    } cases[] = {{{"10", "2", "3", "3"}, IDC_MEDIUM, "30 Seconds"},
                 {{"5", "1", "3", "6"}, IDC_FAST, "30 Seconds"},
                 {{"7", "0", "3", "2"}, IDC_CUSTOM, "14 Seconds"}};
    for (const Case& c : cases) {
        MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}, {"MonitorInterval", c.values[0]}, {"PingTimeout", c.values[1]},
                                            {"PingRetry", c.values[2]}, {"EnforcePrimaryRetries", c.values[3]}});
        MakeSheet();
        Run([&] {
            Show(IDD_MONITOR);
            // Next is off because no page follows this one.
            EXPECT_EQ(Buttons(), "101");
            EXPECT_TRUE(Control<QRadioButton>(c.checked)->isChecked()) << c.values[0];
            EXPECT_EQ(Control<QLineEdit>(IDC_MONITOR_INTERVAL)->isEnabled(), c.checked == IDC_CUSTOM);
            EXPECT_EQ(Control<QLabel>(IDC_PRIMARY_DELAY)->text().toStdString(), c.delay);
            sheet->reject();
        });
    }
    MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}});
    MakeSheet();
    Run([&] {
        Show(IDD_MONITOR);
        Check(IDC_CUSTOM);
        auto* interval = Control<QLineEdit>(IDC_MONITOR_INTERVAL);
        ASSERT_TRUE(interval->isEnabled());
        interval->clear();
        QTest::keyClicks(interval, "-x999");
        EXPECT_EQ(interval->text(), "999") << "digits only";
        // The test sends editingFinished itself, as the edit does not lose the focus here. The
        // range is applied at that point and not while typing, so 999 stands until then and
        // becomes 300.
        emit interval->editingFinished();
        EXPECT_EQ(interval->text(), "300") << "clamped into the spin's range when left";
        interval->setText("5");
        EXPECT_TRUE(Control<QRadioButton>(IDC_CUSTOM)->isChecked()) << "Custom stays while the page is open";
        // Going back stores the 5 even though editingFinished was not sent for it. The preset is
        // worked out from the stored values when the page is activated, so Fast appears only after
        // the Show below.
        sheet->m_pMonitor->OnWizardBack();
        EXPECT_EQ(Value("MonitorInterval"), "5");
        Show(IDD_MONITOR);
        EXPECT_TRUE(Control<QRadioButton>(IDC_FAST)->isChecked()) << "the next activation shows the preset";
        sheet->reject();
    });
}

}  // namespace
