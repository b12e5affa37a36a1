/*
 * Walks the client pages of the terminal wizard, checking how stored values show in controls, what
 * leaving a page writes back, and which page Next and Back lead to. The fixture's constructor
 * registers canned query answers first; Open then builds the configuration, adds the attribute
 * rows and makes the sheet, and the steps run inside Run. Inherited values are passed separately
 * from own ones so that the two can disagree. The hex parser is tested directly, with no sheet.
 */
#include "PagesFixture.h"

#include "TerminalWizardValues.h"

#include <QRadioButton>

namespace {

struct ClientPagesTest : PagesFixture
{
    ClientPagesTest()
    {
        AnswerServers();
        AnswerVideo();
        AnswerAlways("SELECT count() as count FROM Modules", Rows({"count:3"}, {{"0"}}));
    }
    // A terminal with the values given; the sheet made, the page shown by the steps.
    void Open(const std::map<std::string, std::string>& values, const std::map<std::string, std::string>& inherited = {})
    {
        MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}, {"MODEL", "PersonalComputer"}});
        std::map<std::string, std::string> rows = values;
        // emplace adds a video mode only where the test gave none, so a test can still supply its
        // own.
        rows.emplace("VideoMode", "1024x768 16M Colors");
        AddAttributes(rows, inherited);
        MakeSheet();
    }
    // Gives one digit per id in the order listed, so "100" means that only the first of three is
    // checked. An id with no such control on the page cannot be asked for.
    std::string Checked(std::initializer_list<int> ids) const
    {
        std::string state;
        for (int id : ids) state += Control<QAbstractButton>(id)->isChecked() ? "1" : "0";
        return state;
    }
};

TEST(ExperienceSettingTest, ReadsHexUpToTheFirstOtherCharacterInThirtyTwoBits)
{
    // Parsing stops at the first character that is not a hex digit: "1a zz" gives 0x1a, and "x1"
    // and "-1" give 0 because they stop at once. Nine digits overflow and keep the low 32 bits, so
    // 123456789 loses its leading 1.
    const std::pair<const char*, uint32_t> cases[] = {
        {"", 0}, {"f", 15}, {"8F", 0x8f}, {"1a zz", 0x1a}, {"x1", 0}, {"-1", 0}, {"123456789", 0x23456789}};
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseExperienceSetting(text), value) << text;
}

TEST_F(ClientPagesTest, RedirectPageKeepsExperienceBitsItHasNoBoxFor)
{
    // RedirectPrinters has an own value of yes and an inherited NO, to show which one the page
    // displays and which one is left alone on saving.
    Open({{"RedirectDrives", "YES"}, {"RedirectPrinters", "yes"}, {"RedirectCOMPorts", "NO"}, {"RedirectSmartCards", "YES"},
          {"RedirectSound", "NO"}, {"AllowClientClose", "YES"}, {"AllowClientSizing", "NO"},
          {"MaintainMonitorConnection", "YES"}, {"UseMultipleWindows", "NO"}, {"ExperienceSetting", "8f"}},
         {{"RedirectPrinters", "NO"}});
    Run([&] {
        Show(IDD_REDIRECT);
        const auto experience = {IDC_SHOW_BACKGROUND, IDC_SHOW_DRAGGING, IDC_SHOW_ANIMATIONS, IDC_SHOW_THEMES};
        // The bits work in reverse: a set bit switches an effect off, so a checked box stands for
        // a cleared bit.
        EXPECT_EQ(Checked(experience), "0000") << "f switches all four off";
        // The printers box is clear because the inherited NO is shown in place of the terminal's
        // own yes.
        EXPECT_EQ(Checked({IDC_REDIRECT_DRIVES, IDC_REDIRECT_PRINTERS, IDC_REDIRECT_COM_PORTS}), "100");
        EXPECT_FALSE(Control<QCheckBox>(IDC_REDIRECT_PRINTERS)->isEnabled()) << "only the inherited box is disabled";
        EXPECT_TRUE(Control<QCheckBox>(IDC_REDIRECT_DRIVES)->isEnabled());
        EXPECT_TRUE(Control<QCheckBox>(IDC_REDIRECT_GROUP)->isHidden());
        // Checking these two boxes clears two of the low four bits, taking f to 6. The 8 in front
        // belongs to no box here, so 8f must become 86 and not 6.
        Check(IDC_SHOW_BACKGROUND);
        Check(IDC_SHOW_THEMES);
        Check(IDC_REDIRECT_SOUND);
        Click(ID_WIZNEXT);
        EXPECT_EQ(ShownPage(), IDD_MODULES);
        EXPECT_EQ(config->GetOwnValue("ExperienceSetting"), "86") << "0x80 survives";
        EXPECT_EQ(Value("RedirectSound"), "YES");
        EXPECT_EQ(config->GetOwnValue("RedirectPrinters"), "yes") << "an inherited value is not written";
        sheet->reject();
    });
}

TEST_F(ClientPagesTest, RedirectBackSkipsTheVideoPageForMultiMonitorTerminalsFromVersionEight)
{
    // Back skips the video page only when both conditions hold: version 8 with two monitors goes
    // to the log-in page, while version 7 with two or version 12 with one still goes to the video
    // page.
    const struct
    {
        int version;
        const char* monitors;
        int back;
    } cases[] = {{8, "2", IDD_LOGIN}, {7, "2", IDD_VIDEO}, {12, "1", IDD_VIDEO}};
    for (const auto& c : cases) {
        // The version is set before Open so that it is in force when the sheet is built.
        server.Version = c.version;
        Open({});
        config->SetValue("NumberOfMonitors", c.monitors, false);
        Run([&] {
            Show(IDD_REDIRECT);
            Click(ID_WIZBACK);
            EXPECT_EQ(ShownPage(), c.back) << c.version << " " << c.monitors;
            sheet->reject();
        });
    }
}

TEST_F(ClientPagesTest, IcaPageSelectsTheEntryTheStoredTextBegins)
{
    // The stored text is matched as the beginning of an entry, ignoring case, and text that begins
    // no entry falls back to Basic. "RC5 (128" begins two entries and gets the Login Only one, but
    // with "bit)" added it fits just the plain entry, since the closing bracket differs from the
    // dash.
    const std::pair<const char*, const char*> cases[] = {{"", "Basic"},
                                                         {"Triple DES", "Basic"},
                                                         {"RC5 (128 bit)", "RC5 (128 bit)"},
                                                         {"rc5 (40", "RC5 (40 bit)"},
                                                         {"RC5 (128", "RC5 (128 bit - Login Only)"}};
    for (const auto& [stored, shown] : cases) {
        Open({{"ICAEncryption", stored}});
        Run([&] {
            Show(IDD_METAFRAME);
            EXPECT_EQ(Control<QComboBox>(IDC_ENCRYPTION)->currentText().toStdString(), shown) << stored;
            // Next stores the full text of the selected entry, so a shortened value such as "rc5
            // (40" is replaced by "RC5 (40 bit)".
            Click(ID_WIZNEXT);
            EXPECT_EQ(Value("ICAEncryption"), shown);
            sheet->reject();
        });
    }
}

TEST_F(ClientPagesTest, IcaPageRoutesByThePublishedApplicationAnswer)
{
    const struct
    {
        int radio;
        int next;
        const char* stored;
    } cases[] = {{IDC_PUBLISHED_YES, IDD_PUBLISHED_APP, "YES"}, {IDC_PUBLISHED_NO, IDD_SERVERS, "NO"}};
    for (const auto& c : cases) {
        // The stored answer starts as the opposite of the one about to be chosen, so a page that
        // failed to save the choice would be caught.
        Open({{"ICAEncryption", "Basic"}, {"UsePublishedApp", c.radio == IDC_PUBLISHED_YES ? "NO" : "YES"}});
        Run([&] {
            Show(IDD_METAFRAME);
            Check(c.radio);
            Click(ID_WIZNEXT);
            EXPECT_EQ(ShownPage(), c.next);
            EXPECT_EQ(Value("UsePublishedApp"), c.stored);
            // Next has moved the sheet on, so the page is shown again before Back is tried from
            // it.
            Show(IDD_METAFRAME);
            Click(ID_WIZBACK);
            EXPECT_EQ(ShownPage(), IDD_CONNECTION);
            sheet->reject();
        });
    }
}

TEST_F(ClientPagesTest, PublishedApplicationNameIsWrittenWhileTypedAndSavedTrimmed)
{
    Open({{"UsePublishedApp", "YES"}, {"ICABrowser", ""}, {"ICASERVER", ""}});
    Run([&] {
        Show(IDD_PUBLISHED_APP);
        // The first two digits stand for Back and Next, here enabled and disabled.
        EXPECT_EQ(Buttons().substr(0, 2), "10") << "no name, no Next";
        auto* name = Control<QLineEdit>(IDC_APP_NAME);
        QTest::keyClicks(name, " Chart");
        // Pending events are run first so that the value and the buttons reflect the typing when
        // they are read.
        QCoreApplication::processEvents();
        // The leading blank is already trimmed in the value written during typing.
        EXPECT_EQ(Value("ICASERVER"), "Chart") << "written while typing";
        EXPECT_EQ(Buttons().substr(0, 2), "11");
        name->clear();
        QTest::keyClicks(name, "   ");
        QCoreApplication::processEvents();
        // The check for Next looks at the untrimmed text, whereas saving trims it, so three blanks
        // pass here and leave an empty name behind.
        EXPECT_EQ(Buttons().substr(0, 2), "11") << "blanks are a name for Next";
        QTest::keyClicks(Control<QLineEdit>(IDC_ICA_BROWSER), " 127.0.0.5 ");
        Click(ID_WIZNEXT);
        EXPECT_EQ(ShownPage(), IDD_LOGIN);
        EXPECT_EQ(Value("PublishedAppName"), "");
        EXPECT_EQ(Value("ICABrowser"), "127.0.0.5");
        sheet->reject();
    });
}

TEST_F(ClientPagesTest, PublishedApplicationPageShowsItsEdits)
{
    Open({{"UsePublishedApp", "YES"}, {"ICABrowser", "127.0.0.20"}});
    Run([&] {
        Show(IDD_PUBLISHED_APP);
        EXPECT_TRUE(Control<QLineEdit>(IDC_APP_NAME)->isVisible());
        EXPECT_TRUE(Control<QLineEdit>(IDC_ICA_BROWSER)->isVisible());
        EXPECT_EQ(Control<QLineEdit>(IDC_ICA_BROWSER)->text().toStdString(), "127.0.0.20");
        sheet->reject();
    });
}

}  // namespace
