/*
 * Tests the log-in page, above all how a password passes between its stored scrambled form and the
 * two edit fields. The fields show the scrambled text itself, so the page has to tell untouched
 * text from a newly typed password, and the tests go back and forth to prove that nothing is
 * scrambled twice. Other tests cover the program fields, the credential rows built for verifying,
 * and the neighbouring pages. Open supplies a user and a scrambled password that a test can
 * replace.
 */
#include "PagesFixture.h"

#include "ScrambledPassword.h"
#include "TermPropWizardLogin.h"

namespace {

struct LoginPageTest : PagesFixture
{
    LoginPageTest()
    {
        AnswerServers();
        AnswerVideo();
    }
    // The log-in page of a terminal with the values given.
    void Open(std::map<std::string, std::string> changes = {}, std::map<std::string, std::string> extra = {})
    {
        changes["Name"] = "Desk-9";
        MakeConfig<CTerminalConfiguration>(changes);
        std::map<std::string, std::string> rows = {{"Username", "nurse"},        {"Password", ScramblePassword("old")},
                                                   {"Domain", ""},               {"InitialProgramOptions", ""},
                                                   {"InitialProgramWorkingDir", ""}, {"VideoMode", "800x600 60Hz 64K Colors"}};
        // Assignment lets a test replace a default row, as the long password test does with
        // Password.
        for (const auto& [attribute, value] : extra) rows[attribute] = value;
        AddAttributes(rows);
        MakeSheet();
    }
    QLineEdit* Edit(int id) const { return Control<QLineEdit>(id); }
    // The field is cleared first because key clicks insert into whatever text is there. Typing an
    // empty text therefore just empties the field.
    void Type(int id, const QString& text)
    {
        Edit(id)->clear();
        QTest::keyClicks(Edit(id), text);
    }
    // Turns a stored value back into plain text, so a test can check which password was saved
    // without knowing its scrambled form.
    static std::string Plain(const std::string& scrambled)
    {
        CScrambledPassword reader;
        reader.SetScrambled(scrambled);
        return reader.GetPlain();
    }
};

TEST_F(LoginPageTest, AnUntouchedPasswordIsRewrittenAsItWasAndANewOneStoredScrambled)
{
    Open({{"UseServerGroups", "NO"}});
    // Comparing with a second scrambling works because the same password gives the same scrambled
    // text.
    const std::string stored = ScramblePassword("old");
    Run([&] {
        Show(IDD_LOGIN);
        ExpectGolden("wizards/terminal", "LoginPage.txt", DumpPage());
        EXPECT_EQ(Edit(IDC_PASSWORD)->text().toStdString(), stored) << "both fields show the scrambled text";
        Click(ID_WIZNEXT);
        EXPECT_EQ(Value("Password"), stored);
        Click(ID_WIZBACK);
        // Both fields have to be retyped, since Next is blocked while they differ.
        Type(IDC_PASSWORD, "n3w pass");
        Type(IDC_VERIFY_PASSWORD, "n3w pass");
        Click(ID_WIZNEXT);
        EXPECT_EQ(Plain(Value("Password")), "n3w pass");
        const std::string scrambled = Value("Password");
        // Going back shows the new scrambled text in the fields, and the next save must recognise
        // it as already stored.
        Click(ID_WIZBACK);
        Click(ID_WIZNEXT);
        EXPECT_EQ(Value("Password"), scrambled) << "not scrambled twice";
        Click(ID_WIZBACK);
        Type(IDC_PASSWORD, "");
        Type(IDC_VERIFY_PASSWORD, "");
        Click(ID_WIZNEXT);
        EXPECT_EQ(Value("Password"), "");
        sheet->reject();
    });
}

TEST_F(LoginPageTest, DifferingPasswordsBlockNextAndBackKeepsTheStoredPassword)
{
    Open({{"UseServerGroups", "NO"}});
    Run([&] {
        Show(IDD_LOGIN);
        Type(IDC_USERNAME, "porter");
        Type(IDC_PASSWORD, "one");
        Type(IDC_VERIFY_PASSWORD, "two");
        // Pending events are run so that the message and the buttons are up to date before they
        // are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(Control<QLabel>(IDC_MISMATCH)->text(), "Password and Verify Password do not match.");
        EXPECT_EQ(Buttons(), "100");
        // Back works despite the mismatch and still saves the user name, but it leaves the
        // password out.
        Click(ID_WIZBACK);
        EXPECT_EQ(ShownPage(), IDD_SERVERS);
        EXPECT_EQ(Value("Username"), "porter");
        EXPECT_EQ(Plain(Value("Password")), "old") << "an unconfirmed password is not stored";
        sheet->reject();
    });
}

TEST_F(LoginPageTest, ThePathIsTrimmedAndTheOtherFieldsStoredAsTyped)
{
    Open({{"UseServerGroups", "NO"}});
    Run([&] {
        Show(IDD_LOGIN);
        // Once the escapes are read, the path ends in two backslashes followed by two blanks.
        // Saving drops the blanks and one backslash, so a single one remains, while the options
        // and the folder keep their blanks.
        Type(IDC_PROGRAM_PATH, "  C:\\Apps\\chart.exe\\\\  ");
        Type(IDC_PROGRAM_OPTIONS, " -ward 3 ");
        Type(IDC_PROGRAM_FOLDER, " C:\\Apps\\ ");
        Click(ID_WIZNEXT);
        EXPECT_EQ(Value("InitialProgramName"), "C:\\Apps\\chart.exe\\");
        EXPECT_EQ(Value("InitialProgramOptions"), " -ward 3 ");
        EXPECT_EQ(Value("InitialProgramWorkingDir"), " C:\\Apps\\ ");
        sheet->reject();
    });
}

TEST_F(LoginPageTest, APasswordOfTheLongestLengthRoundTrips)
{
    Open({{"UseServerGroups", "NO"}});
    const QString longest(kMaxPasswordLength, 'p');
    Run([&] {
        Show(IDD_LOGIN);
        // One character too many is set in order to show that the field cuts it off at the limit.
        Edit(IDC_PASSWORD)->setText(longest + "q");
        EXPECT_EQ(Edit(IDC_PASSWORD)->text(), longest) << "the field holds no more";
        Edit(IDC_VERIFY_PASSWORD)->setText(longest);
        Click(ID_WIZNEXT);
        EXPECT_EQ(Value("Password").size(), 1022u);
        EXPECT_EQ(Plain(Value("Password")), longest.toStdString());
        Click(ID_WIZBACK);
        // The scrambled text is longer than the password a user may type, so the field must make
        // room for it when showing it. Cut short, it would no longer match the stored value or
        // unscramble to the same password.
        EXPECT_EQ(Edit(IDC_PASSWORD)->text().size(), 1022) << "the stored text shows whole";
        Click(ID_WIZNEXT);
        EXPECT_EQ(Plain(Value("Password")), longest.toStdString());
        sheet->reject();
    });
}

TEST_F(LoginPageTest, APasswordCopiedBetweenShowingsIsKeptAsCopied)
{
    Open({{"UseServerGroups", "NO"}});
    const std::string copied = ScramblePassword("copied");
    Run([&] {
        Show(IDD_LOGIN);
        Click(ID_WIZNEXT);
        // What a Copy From on the Name page does to the value.
        config->SetValue("Password", copied, false);
        // This showing has to pick up the copied text as the stored password. Compared with the
        // older one it would look newly typed and be scrambled again.
        Show(IDD_LOGIN);
        Click(ID_WIZNEXT);
        EXPECT_EQ(Value("Password"), copied) << "not scrambled a second time";
        sheet->reject();
    });
}

TEST_F(LoginPageTest, ANewPasswordOverAStoredLongOneIsHeldToTheLongestLength)
{
    // A stored password of 300 characters shows as 606 scrambled ones.
    Open({{"UseServerGroups", "NO"}}, {{"Password", ScramblePassword(std::string(300, 's'))}});
    // 600 characters fit in a field widened for 606, so the field's own limit does not stop them.
    // The cut to the longest length has to happen when the password is saved.
    const QString typed(600, 'p');
    Run([&] {
        Show(IDD_LOGIN);
        Edit(IDC_PASSWORD)->setText(typed);
        Edit(IDC_VERIFY_PASSWORD)->setText(typed);
        Click(ID_WIZNEXT);
        EXPECT_EQ(Plain(Value("Password")), std::string(kMaxPasswordLength, 'p'));
        sheet->reject();
    });
}

TEST_F(LoginPageTest, VerifyChecksTheRowsOfTheDomainOrOfTheServersInTheList)
{
    // A typed domain gives one row and needs no query. Without one, the rows are named after the
    // servers in the list, or after the servers belonging to the listed groups, and an empty list
    // gives no rows. A null sql marks the cases where no query is expected.
    struct Case
    {
        const char* domain;
        const char* useGroups;
        const char* list;
        const char* sql;
        std::vector<std::string> domains;
    } cases[] = {
        {"WARD", "NO", "10;11", nullptr, {"WARD"}},
        {"", "NO", "10;11", "SELECT [Name] FROM TerminalServers WHERE [id]=10 OR [id]=11", {"Alpha", "Beta"}},
        {"", "YES", "1;7",
         "SELECT distinct [terminalservers].[id],[terminalservers].[name] FROM TerminalServerGroups join TerminalServers on "
         "listcontains(terminalservers.id, terminalservergroups.TerminalServers, ';') WHERE [terminalservergroups].[id]=1 OR "
         "[terminalservergroups].[id]=7",
         {"Alpha", "Beta"}},
        {"", "NO", "", nullptr, {}},
    };
    for (const Case& c : cases) {
        // The same list is stored for servers and for groups, so UseServerGroups alone decides how
        // the ids are read.
        Open({{"UseServerGroups", c.useGroups}, {"TerminalServer", c.list}, {"TerminalServerGroup", c.list}});
        if (c.sql) AnswerAlways(c.sql, Rows({"Name"}, {{"Alpha"}, {"Beta"}}));
        Run([&] {
            Show(IDD_LOGIN);
            Type(IDC_DOMAIN, c.domain);
            // Showing the page and typing may send queries of their own, so the record is cleared
            // here and the count below covers only BuildCredentials.
            transport.ClearCalls();
            auto& page = static_cast<CTermPropWizardLogin&>(*sheet->GetActivePage());
            CDataTable credentials;
            page.BuildCredentials(credentials);
            std::vector<std::string> domains;
            for (int64_t row = 0; row < credentials.GetRowCount(); ++row) {
                domains.push_back(credentials.GetString(row, "domain"));
                EXPECT_EQ(credentials.GetString(row, "user"), "nurse");
                EXPECT_EQ(credentials.GetString(row, "password"), "old") << "the stored password checks as plain text";
            }
            EXPECT_EQ(domains, c.domains) << c.useGroups << " " << c.list;
            EXPECT_EQ(transport.Calls().size(), c.sql ? 1u : 0u) << "an empty list asks nobody";
            sheet->reject();
        });
    }
}

TEST_F(LoginPageTest, RoutesAndTheInitialProgramSection)
{
    // The program section needs both server groups and the published application to be off. A
    // published application sends Back to its own page, except with an RDP connection. Two
    // monitors skip the video page on version 12, going to the modules page or, for a
    // PersonalComputer model, to the redirect page; version 7 still stops at video.
    struct Case
    {
        int version;
        std::map<std::string, std::string> values;
        bool section;
        int next;
        int back;
    } cases[] = {
        {12, {{"UseServerGroups", "NO"}}, true, IDD_VIDEO, IDD_SERVERS},
        {12, {{"UseServerGroups", "YES"}}, false, IDD_VIDEO, IDD_HOTKEYS},
        {12, {{"UseServerGroups", "NO"}, {"UsePublishedApp", "YES"}}, false, IDD_VIDEO, IDD_PUBLISHED_APP},
        {12, {{"UseServerGroups", "NO"}, {"UsePublishedApp", "YES"}, {"ConnectionType", "RDP"}}, false, IDD_VIDEO, IDD_SERVERS},
        {12, {{"UseServerGroups", "YES"}, {"NumberOfMonitors", "2"}}, false, IDD_MODULES, IDD_HOTKEYS},
        {12, {{"UseServerGroups", "YES"}, {"NumberOfMonitors", "2"}, {"MODEL", "PersonalComputer"}}, false, IDD_REDIRECT, IDD_HOTKEYS},
        {7, {{"UseServerGroups", "NO"}, {"NumberOfMonitors", "2"}}, true, IDD_VIDEO, IDD_SERVERS},
    };
    for (const Case& c : cases) {
        server.Version = c.version;
        Open(c.values);
        Run([&] {
            Show(IDD_LOGIN);
            EXPECT_EQ(!Control<QWidget>(IDC_PROGRAM_BOX)->isHidden(), c.section);
            CWizardPage& page = *sheet->GetActivePage();
            const int next = page.OnWizardNext();
            // A return of 0 names no particular page and means the next one in order, which is the
            // video page here.
            EXPECT_EQ(next == 0 ? IDD_VIDEO : next, c.next) << c.version;
            // Both handlers are called directly, so the sheet stays on the log-in page and one
            // showing can answer for both directions.
            EXPECT_EQ(page.OnWizardBack(), c.back) << c.version;
            sheet->reject();
        });
    }
}

}  // namespace
