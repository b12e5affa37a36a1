// Rename of tree objects: each kind's checks of the new name as a table of cases, and the label
// edit on the tree itself, which starts from the bare name and keeps or restores the label.
#include "ScriptedPrompts.h"
#include "Server.h"
#include "TreeFixture.h"
#include "TreeIds.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Gives each test a connected tree whose server answers are scripted. A test selects a node, which
// clears the recorded calls, then renames it and reads from the calls what was stored.
class Rename : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture.Connect();
        // Makes terminal 4 one that another holds, for the case where the lock is refused.
        fixture.AnswerLocks({{"Terminals", 4}});
        // A count of 1 means the name is taken. Of the terminal names tried here only T3 gets it;
        // the other counts are 0.
        fixture.Answer("Terminals.Value = 'T3'", MakeTable({{"Count", 3}}, {{"1"}}));
        fixture.Answer("SELECT count(*)", MakeTable({{"Count", 3}}, {{"0"}}));
        // For users a returned row means the name is taken, so ann and Staff are duplicates and
        // other names find no row.
        fixture.Answer("Value = 'ann' AND UserId", MakeTable({{"Value", 1}}, {{"ann"}}));
        fixture.Answer("Value = 'Staff' AND UserId", MakeTable({{"Value", 1}}, {{"Staff"}}));
        fixture.Answer("FROM Users WHERE Attribute = 'Name'", MakeTable({{"Value", 1}}, {}));
        fixture.transport->Answer("SqlQueries", "0 retcode=0", -1);
    }
    // Clears the calls after selecting, so that later checks see only what the rename sent. It
    // returns void because ASSERT_NE leaves the function with a bare return.
    void Select(HTREEITEM node)
    {
        ASSERT_NE(node, nullptr);
        fixture.view->GetTreeCtrl().SelectAndNotify(node);
        fixture.transport->ClearCalls();
    }
    // Collects the calls that begin with SqlQueries, the ones that store; rfind with position 0
    // tests only the start of the text. An empty result means nothing was stored since the calls
    // were last cleared.
    std::string Updates() const
    {
        std::string updates;
        for (const std::string& call : fixture.transport->Calls())
            if (call.rfind("SqlQueries", 0) == 0) updates += call + "\n";
        return updates;
    }
    // Gives the open label editor, or null when none is open. Qt makes an item's editor a child of
    // the viewport, so it is looked for there.
    QLineEdit* Editor() const
    {
        // An editor closed before goes at the next deferred delete.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return fixture.view->GetTreeCtrl().viewport()->findChild<QLineEdit*>();
    }
    // The delegate commits and closes on a queued call.
    void Press(Qt::Key key)
    {
        // Looks the editor up again and needs one to be open, so the tests check Editor() before
        // they press a key.
        QTest::keyClick(Editor(), key);
        QCoreApplication::processEvents();
    }

    // Declared before the fixture, so it is still there while the fixture is destroyed.
    CScriptedPrompts prompts;
    CTreeFixture fixture{13};
};

// Calls the rename methods directly, without the label editor. Some rules differ by kind:
// "dEfAuLt" is refused for a terminal but stored for a user. The length cases sit on both sides of
// the limit, 127 characters stored and 128 refused.
TEST_F(Rename, TheChecksOfEachKind)
{
    const struct
    {
        const char* what;
        // A function, so that the node is looked up when its case runs and not when the table is
        // built.
        std::function<HTREEITEM()> node;
        std::string name;
        // Null when no box may be expected. A name of only spaces is such a case: it is refused
        // without a question or message.
        const char* box;
        // The statement stored, or empty when nothing is.
        std::string stored;
        // What the rename method returns: 1 when the name was stored, 0 when it was not.
        int result;
    } cases[] = {
        {"inner space, terminal", [&] { return fixture.view->FindTerminalInFolder(2); }, "T 9", "Cannot have names with spaces", "", 0},
        {"leading #, group", [&] { return fixture.view->FindTerminalGroup(1); }, "#Lobby", "Cannot have names with spaces", "", 0},
        {"inner space, user", [&] { return fixture.view->FindUserInFolder(100); }, "o p", "Cannot Have Names With Spaces", "", 0},
        {"leading !, user group", [&] { return fixture.view->FindUserInFolder(101); }, "!Staff", "Cannot Have Names With Spaces", "", 0},
        {"apostrophe, terminal", [&] { return fixture.view->FindTerminalInFolder(2); }, "O'Neil", "Cannot have names with spaces", "", 0},
        {"only spaces", [&] { return fixture.view->FindTerminalInFolder(2); }, "   ", nullptr, "", 0},
        {"outer spaces trimmed", [&] { return fixture.view->FindTerminalInFolder(2); }, "  T9 ", nullptr,
         "UPDATE Terminals SET [Value]='T9' WHERE [Attribute] = 'Name' AND [TerminalId] = 2", 1},
        {"a sibling's name", [&] { return fixture.view->FindTerminalInFolder(2); }, "T3", "Duplicate Name", "", 0},
        {"a name in another group", [&] { return fixture.view->FindTerminalInFolder(3); }, "T1", nullptr,
         "UPDATE Terminals SET [Value]='T1' WHERE [Attribute] = 'Name' AND [TerminalId] = 3", 1},
        {"Default, terminal", [&] { return fixture.view->FindTerminalInFolder(2); }, "dEfAuLt", "Cannot use the name 'Default'", "", 0},
        {"Default, user", [&] { return fixture.view->FindUserInFolder(100); }, "dEfAuLt", nullptr,
         "UPDATE Users SET [Value]='dEfAuLt' WHERE [Attribute] = 'Name' AND [UserId] = 100", 1},
        {"another user's name", [&] { return fixture.view->FindUserInFolder(100); }, "ann", "Duplicate User Name", "", 0},
        {"a user group's name", [&] { return fixture.view->FindUserInFolder(100); }, "Staff", "Duplicate User Name", "", 0},
        {"held elsewhere", [&] { return fixture.view->FindTerminalInFolder(4); }, "T7", "Could not lock terminal", "", 0},
        {"128 characters, group", [&] { return fixture.view->FindTerminalGroup(1); }, std::string(128, 'g'),
         "Name may have at most 127 characters.", "", 0},
        {"128 characters, user", [&] { return fixture.view->FindUserInFolder(100); }, std::string(128, 'u'),
         "Name may have at most 127 characters.", "", 0},
        {"127 characters, terminal", [&] { return fixture.view->FindTerminalInFolder(2); }, std::string(127, 't'), nullptr,
         "UPDATE Terminals SET [Value]='" + std::string(127, 't') + "' WHERE [Attribute] = 'Name' AND [TerminalId] = 2", 1},
    };
    for (const auto& c : cases) {
        Select(c.node());
        if (c.box) prompts.ExpectBox(c.box, IDOK);
        const TREEITEMDATA node = fixture.document.GetSelectedNode();
        // Users and user groups share one rename method; the terminals and terminal groups in the
        // table go through the other.
        const bool user = node.Kind == KIND_USER || node.Kind == KIND_USER_GROUP;
        EXPECT_EQ(user ? fixture.view->RenameUser(c.name) : fixture.view->RenameTerminal(c.name), c.result) << c.what;
        // Compares the whole text, so a second statement would fail too. For "  T9 " it is one
        // line holding a single UPDATE with the trimmed T9.
        EXPECT_EQ(Updates(), c.stored.empty() ? "" : "SqlQueries([\"" + c.stored + "\"], \"\")\n") << c.what;
        if (c.box) {
            // The prefix is 12 characters long, eleven letters and the bar.
            EXPECT_EQ(prompts.Boxes().back().substr(0, 12), "Corviskline|") << c.what;
        }
        const std::string calls = fixture.CallLines();
        // Reading LockedBy shows that a lock was tried for. In the case held elsewhere it was
        // tried but not gained, so there must be no release. The comparison works both ways: a
        // lock taken must be deleted, and a name refused before locking must delete none.
        const bool locked = calls.find("SELECT [LockedBy]") != std::string::npos &&
                            !(c.box && std::string(c.box) == "Could not lock terminal");
        EXPECT_EQ(calls.find("DELETE FROM Locks") != std::string::npos, locked) << c.what << ": every lock taken is released";
    }
}

// Terminal servers have a rename method of their own, so this check stands outside the table.
TEST_F(Rename, AnEmptyTerminalServerNameIsRefused)
{
    Select(fixture.view->FindTerminalServer(20));
    prompts.ExpectBox("Please enter a terminal server name", IDOK);
    EXPECT_EQ(fixture.view->RenameTerminalServer(""), 0);
    EXPECT_EQ(Updates(), "");
}

// Runs four edits on one node, each starting from the label the one before left: unchanged,
// refused, stored and cancelled.
TEST_F(Rename, TheLabelEditStartsFromTheBareNameAndKeepsOnlyAStoredName)
{
    HTREEITEM t1 = fixture.view->FindTerminalInFolder(2);
    ASSERT_NE(t1, nullptr);
    CTreeCtrlEx& tree = fixture.view->GetTreeCtrl();
    const std::string label = tree.GetNodeText(t1);
    ASSERT_EQ(label, "T1 (op)") << "the logged-in user shows after the name";

    Select(t1);
    fixture.view->OnRename();
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Editor()->text().toStdString(), "T1");
    Press(Qt::Key_Return);
    EXPECT_EQ(Updates(), "") << "the name unchanged sends nothing";
    EXPECT_EQ(tree.GetNodeText(t1), label);

    fixture.view->OnRename();
    ASSERT_NE(Editor(), nullptr);
    Editor()->setText("T3");
    // The box must be expected before Return is pressed, because it opens while Press is still
    // handling events.
    prompts.ExpectBox("Duplicate Name", IDOK);
    Press(Qt::Key_Return);
    EXPECT_EQ(tree.GetNodeText(t1), label) << "a refused name restores the old label";

    fixture.view->OnRename();
    ASSERT_NE(Editor(), nullptr);
    Editor()->setText("Hall");
    Press(Qt::Key_Return);
    // The label is now the stored name alone, without the logged-in user that was shown after T1.
    EXPECT_EQ(tree.GetNodeText(t1), "Hall");
    EXPECT_NE(Updates().find("SET [Value]='Hall'"), std::string::npos);

    fixture.view->OnRename();
    ASSERT_NE(Editor(), nullptr);
    Editor()->setText("Other");
    Press(Qt::Key_Escape);
    EXPECT_EQ(tree.GetNodeText(t1), "Hall") << "a cancelled edit keeps the label it had";
}

// Sends the key to the tree widget instead of calling OnRename, so the path from the keyboard to
// the editor is covered as well.
TEST_F(Rename, F2OnTheTreeStartsTheSameEdit)
{
    CTreeCtrlEx& tree = fixture.view->GetTreeCtrl();
    ASSERT_EQ(tree.objectName(), "1364");
    HTREEITEM t1 = fixture.view->FindTerminalInFolder(2);
    ASSERT_NE(t1, nullptr);
    ASSERT_EQ(tree.GetNodeText(t1), "T1 (op)");
    Select(t1);
    QTest::keyClick(&tree, Qt::Key_F2);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Editor()->text().toStdString(), "T1") << "from the bare name";
    Editor()->setText("Dock");
    Press(Qt::Key_Return);
    EXPECT_NE(Updates().find("UPDATE Terminals SET [Value]='Dock' WHERE [Attribute] = 'Name' AND [TerminalId] = 2"), std::string::npos);
    EXPECT_EQ(tree.GetNodeText(t1), "Dock");

    // The editor closed by the rename above must not be mistaken for a new one. Editor() carries
    // out the pending deletes first, so null here means the folder opened none.
    Select(fixture.view->m_terminals);
    QTest::keyClick(&tree, Qt::Key_F2);
    EXPECT_EQ(Editor(), nullptr) << "a folder cannot be renamed";
}

TEST_F(Rename, AServerOrAFolderNeverEntersLabelEditing)
{
    // OnRename is called directly, so the refusal must hold there and not only for the key.
    for (HTREEITEM node : {fixture.view->m_serverNode, fixture.view->m_terminals, fixture.view->m_users}) {
        Select(node);
        fixture.view->OnRename();
        EXPECT_EQ(Editor(), nullptr);
    }
}

}  // namespace
