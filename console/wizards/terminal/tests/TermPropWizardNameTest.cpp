/*
 * Drives the terminal wizard from its name page onward by clicking and typing in the sheet's
 * controls while a scripted transport stands in for the server. A test puts its canned replies and
 * a configuration in place first, builds the sheet with MakeSheet, then hands Run a lambda that
 * works the open sheet. The sheet ends by a button, by reject or by itself, and Run returns the
 * code it ended with. Checks read the controls, the configuration and the transport's log of
 * calls, which keeps growing until a test clears it.
 */
#include "WizardFixture.h"

#include "TermPropWizardName.h"
#include "TermPropWizardTerminalGroupTree.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

struct NameTest : WizardFixture
{
    NameTest()
    {
        AnswerWorld();
        AnswerChecks();
    }
};

TEST_F(NameTest, TypingAValidNameEnablesFinishAndFinishWritesTheNewTerminal)
{
    MakeConfig<CTerminalConfiguration>();
    MakeSheet();
    const int result = Run([&] {
        // The three digits stand for Back, Next and Finish, 1 meaning enabled. Here the first page
        // has no Back, and Finish is off because no name is typed yet.
        EXPECT_EQ(Buttons(), "010");
        auto* name = Control<QLineEdit>(IDC_NAME);
        QTest::keyClicks(name, "Desk-");
        QCoreApplication::processEvents();
        EXPECT_EQ(Buttons(), "011") << "a valid name enables Finish at once";
        QTest::keyClicks(name, "9");
        // Dropping the calls made so far leaves only what Finish sends in the log, so the golden
        // file holds the write and not the page queries before it.
        transport.ClearCalls();
        AnswerWrite(30);
        Click(ID_WIZFINISH);
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    std::string calls;
    for (const std::string& call : transport.Calls()) calls += call + "\n";
    ExpectGolden("wizards/terminal", "NewTerminalWrite.txt", calls);
}

}  // namespace

namespace {

// Counts the calls that contain the text, not its occurrences: the comparison adds 0 or 1, so a
// call that holds the text twice still counts once.
int CountCalls(const std::vector<std::string>& calls, const std::string& part)
{
    int count = 0;
    for (const std::string& call : calls) count += call.find(part) != std::string::npos;
    return count;
}

TEST_F(NameTest, CancelAfterFourPagesRunsTheIntegrityCheckOnce)
{
    MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}});
    MakeSheet();
    const int result = Run([&] {
        // Three Next clicks from the name page land on the fourth page. The log is not cleared, so
        // a check sent by any of these steps would push the count above 1.
        for (int i = 0; i < 3; ++i) Click(ID_WIZNEXT);
        EXPECT_EQ(ShownPage(), IDD_SERVER_GROUPS);
        Click(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(CountCalls(transport.Calls(), "execute(\"IntegrityCheck\""), 1);
}

TEST_F(NameTest, AChosenSourceIsCopiedOnceAndAgainOnlyWhenChosenAgain)
{
    MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}});
    // What a copy reads of its source besides the attribute rows.
    transport.Answer("SqlQuery(\"PRAGMA table_info('ScheduledEvents');\", 0, 0)",
                     SchemaReply({{"id", "integer"}, {"ObjectType", "text"}, {"ObjectId", "integer"}}), -1);
    // Both sources need their replies up front, since the test copies from 20 first and from 21
    // later. Each has one permission row and no scheduled events.
    for (const char* source : {"20", "21"}) {
        AnswerAlways("SELECT  *  FROM Permissions WHERE [objecttype]='terminal' AND [objectid]=" + std::string(source),
                     Rows({"id:3", "objecttype", "objectid:3", "accessgroup:3"}, {{"4", "terminal", source, "2"}}));
        AnswerAlways("SELECT  *  FROM ScheduledEvents WHERE [ObjectType]='terminal' AND [ObjectId]=" + std::string(source),
                     Rows({"id:3", "ObjectType", "ObjectId:3"}, {}));
    }
    MakeSheet();
    // The picker's answer is set up before the click, because the click is what opens the picker.
    const auto choose = [this](int64_t id) {
        ExpectPicker(id, "Select Terminal");
        QTest::mouseClick(Control<QPushButton>(IDC_COPY_FROM), Qt::LeftButton);
    };
    Run([&] {
        QTest::mouseClick(Control<QCheckBox>(IDC_COPY_SETTINGS), Qt::LeftButton);
        choose(20);
        EXPECT_EQ(sheet->m_pName->m_nCopySourceId, 20);
        Click(ID_WIZNEXT);
        // The counts are running totals over the whole log: 1 after copying 20, still 1 after
        // going back and on without a new choice, 2 after choosing 21.
        EXPECT_EQ(CountCalls(transport.Calls(), "TerminalProps"), 1);
        Click(ID_WIZBACK);
        Click(ID_WIZNEXT);
        EXPECT_EQ(CountCalls(transport.Calls(), "TerminalProps"), 1) << "leaving again keeps later pages' changes";
        Click(ID_WIZBACK);
        choose(21);
        Click(ID_WIZNEXT);
        EXPECT_EQ(CountCalls(transport.Calls(), "TerminalProps"), 2);
        sheet->reject();
    });
}

// The first two names fail on a character, the plus sign and the space, and the empty one has its
// own message. "DEFAULT" shows that the reserved name is matched whatever its case. After each
// refusal the name page must still be showing.
TEST_F(NameTest, ANameIsCheckedOnlyForANewObjectAndRefusedNamesStay)
{
    struct Case
    {
        const char* name;
        const char* message;
    } cases[] = {{"+Desk", "Name may use letters"}, {"Desk 9", "Name may use letters"}, {"", "Please enter a name"},
                 {"DEFAULT", "Cannot Use Name 'Default'"}};
    for (const Case& c : cases) {
        MakeConfig<CTerminalConfiguration>({{"Name", c.name}});
        MakeSheet();
        Run([&] {
            prompts.ExpectBox(c.message, IDOK);
            Click(ID_WIZNEXT);
            EXPECT_EQ(ShownPage(), IDD_NAME) << c.name;
            sheet->reject();
        });
    }
    // An existing terminal keeps its name, read-only and not checked again.
    auto& existing = MakeConfig<CTerminalConfiguration>({{"Name", "Desk 1"}});
    // The flag is set before MakeSheet so that the sheet opens on an existing terminal. "Desk 1"
    // holds a space that a new terminal would be refused for, so reaching the hardware page proves
    // the check was skipped.
    existing.IsNew = false;
    MakeSheet();
    Run([&] {
        EXPECT_TRUE(Control<QLineEdit>(IDC_NAME)->isReadOnly());
        Click(ID_WIZNEXT);
        EXPECT_EQ(ShownPage(), IDD_HARDWARE);
        sheet->reject();
    });
}

TEST_F(NameTest, AConnectionLostWhileStoringEndsTheSheet)
{
    MakeConfig<CTerminalConfiguration>({{"Name", "Lost-1"}});
    // This is the lookup for another top-level terminal of the same name, leaving out id -1, the
    // new terminal itself. It gets an error code in place of rows, which makes Next the moment the
    // connection fails.
    transport.Answer("SqlQuery(\"SELECT count() FROM Tree INNER JOIN Terminals on tree.TerminalId = Terminals.TerminalId and "
                     "Terminals.Attribute = 'Name' WHERE [ParentId]=0 AND [Terminals].[Value]='Lost-1' AND "
                     "[Terminals].[TerminalId]!=-1\", 0, 0)",
                     "0x800706BE");
    MakeSheet();
    const int result = Run([&] {
        prompts.ExpectBox("Connection to Server Lost", IDOK);
        Click(ID_WIZNEXT);
    });
    // The sheet closes itself here, so the result is 0 and not the id of a button.
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(server.IsConnected());
}

}  // namespace

namespace {

TEST_F(NameTest, ChangeGroupRefusesASubgroupAndShowsTheNewPath)
{
    // The replies describe a chain: Ward A (11) lies in Lobby (10), which lies at the top level
    // (0). A lookup names every id from the group up to 0, and 0 has no row, so it adds nothing to
    // the path.
    AnswerAlways("SELECT [TerminalId],[Value] FROM Terminals WHERE [Attribute]='Name' and  ([TerminalId]=11 or [TerminalId]=10 or [TerminalId]=0) ",
                 Rows({"TerminalId:3", "Value"}, {{"10", "Lobby"}, {"11", "Ward A"}}));
    AnswerAlways("SELECT [TerminalId],[Value] FROM Terminals WHERE [Attribute]='Name' and  ([TerminalId]=10 or [TerminalId]=0) ",
                 Rows({"TerminalId:3", "Value"}, {{"10", "Lobby"}}));
    AnswerAlways("SELECT [TerminalId],[Value] FROM Terminals WHERE [Attribute]='Name' and  ([TerminalId]=0) ",
                 Rows({"TerminalId:3", "Value"}, {}));
    auto& group = MakeConfig<CGroupConfiguration>({{"Name", "Lobby"}});
    // Id 10 makes the edited group Lobby itself. Moving it into Ward A, its own child, would close
    // a loop in the tree, so the parent has to stay 0.
    group.SetNodeId(10);
    group.IsNew = false;
    MakeSheet();
    // Picks the group; a refusal's box follows the picker.
    const auto pick = [this](int64_t id, const char* refusal = nullptr) {
        ExpectPicker(id, "Select Terminal Group");
        if (refusal) prompts.ExpectBox(refusal, IDOK);
        QTest::mouseClick(Control<QPushButton>(IDC_CHANGE_GROUP), Qt::LeftButton);
    };
    Run([&] {
        pick(11, "Cannot copy. The destination group is a subgroup of the source group");
        EXPECT_EQ(config->GetParentId(), 0) << "a group never moves below itself";
        sheet->reject();
    });

    MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}});
    MakeSheet();
    Run([&] {
        EXPECT_EQ(Control<QLineEdit>(IDC_GROUP_PATH)->text(), "") << "a new terminal has no group yet";
        pick(11);
        EXPECT_EQ(config->GetParentId(), 11);
        EXPECT_EQ(Control<QLineEdit>(IDC_GROUP_PATH)->text(), "Lobby\\Ward A");
        pick(0);
        EXPECT_EQ(config->GetParentId(), 0);
        EXPECT_EQ(Control<QLineEdit>(IDC_GROUP_PATH)->text(), "") << "the top level";
        sheet->reject();
    });
}

}  // namespace

namespace {

TEST_F(NameTest, ANewGroupTakesTypingInItsNameAndADisabledButtonsMnemonicTypesNothing)
{
    MakeConfig<CGroupConfiguration>();
    MakeSheet();
    Run([&] {
        auto* name = Control<QLineEdit>(IDC_NAME);
        ASSERT_EQ(sheet->focusWidget(), name);
        // The keys go to whichever widget has the focus, so the text arrives in the name only if
        // the page opened with the focus there.
        QTest::keyClicks(sheet->focusWidget(), "Ward");
        EXPECT_EQ(name->text(), "Ward");
        const int first = ShownPage();
        // Back is disabled on the first page; Next is disabled here by hand.
        sheet->SetWizardButtons(PSWIZB_DISABLEDFINISH);
        QCoreApplication::processEvents();
        // Alt+B and Alt+N belong to buttons that are disabled now. The keys must neither turn the
        // page nor fall through to the edit as the letters b and n.
        for (const Qt::Key key : {Qt::Key_B, Qt::Key_N}) QTest::keyClick(name, key, Qt::AltModifier);
        EXPECT_EQ(name->text(), "Ward");
        EXPECT_EQ(ShownPage(), first);
        sheet->reject();
    });
}

}  // namespace
