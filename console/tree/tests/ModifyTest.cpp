// Modify and Add from the tree: the locks around each wizard, the wizard each kind opens and what
// it is handed. Reads the wizards make for themselves get empty answers.
#include "CameraPropWizard.h"
#include "CoreIds.h"
#include "PostTarget.h"
#include "PostedMessage.h"
#include "CameraPropertyTable.h"
#include "NodeConfiguration.h"
#include "ScriptedPrompts.h"
#include "Server.h"
#include "TermPropWizard.h"
#include "TreeFixture.h"
#include "TreeIds.h"
#include "WizardSheet.h"

#include <QDialog>
#include <QTest>

#include <functional>
#include <utility>

#include <gtest/gtest.h>

namespace {

// Opens the property wizards through Modify, Add, a double click and the report of an unknown
// terminal, and checks what happens around them. SetUp connects with two locks held elsewhere,
// Select picks a node and empties the log, and ExpectWizard stands in for the user by returning a
// result while the sheet exists. The usual path is to take the lock, run the wizard and release
// the lock, even when the wizard is cancelled. Add takes no lock before its wizard. The later
// tests build their own fixtures because they need other answers or rights.
class Modify : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture.Connect();
        // T3 and the display client Watch are locked by another console. The first can only be
        // refused, the second may be taken over.
        fixture.AnswerLocks({{"Terminals", 4}, {"TerminalServerGroups", 11}});
        fixture.transport->Answer("SqlQueries", "0 retcode=0", -1);
        // No terminal is marked as the default one.
        fixture.Answer("Value = 'DEFAULT'", MakeTable({{"TerminalId", 3}}, {}));
        fixture.Answer("TerminalServerGroups WHERE [Id]=11",
                       MakeTable({{"Id", 3}, {"Name", 1}, {"GroupType", 1}}, {{"11", "Watch", "VNC"}}));
        // Whatever else the configurations read finds nothing.
        fixture.Answer("", CDataTable());
        // The empty pattern matches any call, so it has to come after the specific answers, and
        // procedures need their own.
        fixture.Answer("", CDataTable(), "execute");
        fixture.transport->ClearCalls();
    }
    void Select(HTREEITEM node)
    {
        ASSERT_NE(node, nullptr);
        fixture.view->GetTreeCtrl().SelectAndNotify(node);
        fixture.transport->ClearCalls();
    }
    // The next wizard: its caption and the sheet kept for a look, then the result.
    void ExpectWizard(std::string& caption, int result, std::function<void(QDialog&)> look = {})
    {
        // The caption is captured by reference and written when the wizard opens, so the caller's
        // string has to live until then. The optional look runs before the result is returned,
        // while the sheet can still be examined.
        prompts.ExpectDialog("PropertySheet", [&caption, result, look](QDialog& sheet) {
            caption = sheet.windowTitle().toStdString();
            if (look) look(sheet);
            return result;
        });
    }

    CScriptedPrompts prompts;
    CTreeFixture fixture{13};
};

// An account that may connect but neither create nor change terminals.
class ModifyWithoutRights : public Modify
{
protected:
    // Set in the constructor because gtest runs SetUp, and with it Connect, only afterwards.
    ModifyWithoutRights() { fixture.rights = {"Connect"}; }
};

TEST_F(ModifyWithoutRights, ADoubleClickOpensNoWizardItCouldNeverFinish)
{
    HTREEITEM t1 = fixture.view->FindTerminalInFolder(2);
    Select(t1);
    CTreeCtrlEx& tree = fixture.view->GetTreeCtrl();
    fixture.view->show();
    // The position of the click is taken from the item's rectangle, which needs a window that is
    // shown and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fixture.view.get()));
    // The scripted prompts fail the test on a wizard nobody expects.
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(t1).center());
    EXPECT_EQ(fixture.CallLines().find("Locks"), std::string::npos) << "no lock taken for a wizard";
}

TEST_F(Modify, ATerminalHeldElsewhereIsRefusedWithoutAWizard)
{
    Select(fixture.view->FindTerminalInFolder(4));
    prompts.ExpectBox("Unable to Lock Terminal \n", IDOK);
    fixture.view->OnModify();
    // The opening parenthesis limits this to statements that write a lock row with its columns;
    // reading with "FROM Locks WHERE" stays allowed.
    EXPECT_EQ(fixture.CallLines().find("Locks ("), std::string::npos) << "the lock row is left as it was";
    EXPECT_EQ(fixture.CallLines().find("DELETE FROM Locks"), std::string::npos);
}

TEST_F(Modify, ADoubleClickOnAFreeTerminalRunsItsWizardUnderItsLock)
{
    HTREEITEM t1 = fixture.view->FindTerminalInFolder(2);
    Select(t1);
    std::string caption;
    ExpectWizard(caption, IDCANCEL);
    CTreeCtrlEx& tree = fixture.view->GetTreeCtrl();
    fixture.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fixture.view.get()));
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(t1).center());
    EXPECT_EQ(caption, "Terminal Properties");
    const std::string calls = fixture.CallLines();
    // The lock is looked up before it is released. Without a lookup, find would give npos and the
    // comparison would fail.
    EXPECT_LT(calls.find("FROM Locks WHERE [table]='Terminals' AND [object]=2"), calls.find("DELETE FROM Locks WHERE [table]='Terminals' AND [object]=2"));
    // The view must not stay marked as busy once the wizard has closed.
    EXPECT_FALSE(fixture.view->Busy);
}

TEST_F(Modify, ThePaneFollowsTheTreeThatMovedWhileTheWizardRan)
{
    Select(fixture.view->FindTerminalInFolder(2));
    std::string caption;
    // The session is lost while the wizard is open: the tree keeps only the server node.
    ExpectWizard(caption, IDCANCEL, [&](QDialog&) {
        // Posted and delivered inside the wizard's callback, so the tree changes while OnModify is
        // still waiting for its result.
        auto message = std::make_unique<CPostedMessage>(MSG_SERVER_DISCONNECTED);
        message->server = "plant";
        TreeViewWindow().Post(std::move(message));
        fixture.Deliver();
    });
    fixture.view->OnModify();
    EXPECT_EQ(caption, "Terminal Properties");
    CTreeCtrlEx& tree = fixture.view->GetTreeCtrl();
    // The terminal's node is gone by now. The document has to follow the tree's current item and
    // not go back to the node that was selected before the wizard.
    EXPECT_EQ(fixture.document.GetSelectedItem(), tree.currentItem());
    EXPECT_EQ(fixture.document.GetSelectedNode().Kind, KIND_SERVER);
}

TEST_F(Modify, AHeldDisplayClientAnsweredYesIsTakenOverAndReleased)
{
    Select(fixture.view->FindDisplayClient(11, KIND_DISPLAY_CLIENT));
    // Yes takes over the other console's lock. It is then released like one of its own, although
    // the wizard is cancelled.
    prompts.ExpectBox("Display Client 'Watch' is already locked.", IDYES);
    std::string caption;
    ExpectWizard(caption, IDCANCEL);
    fixture.view->OnModify();
    EXPECT_EQ(prompts.Boxes().back().substr(0, 33), "Display Client is already locked|");
    EXPECT_EQ(caption, "Edit Display Client");
    const std::string calls = fixture.CallLines();
    EXPECT_NE(calls.find("REPLACE INTO Locks"), std::string::npos) << calls;
    EXPECT_NE(calls.find("DELETE FROM Locks WHERE [table]='TerminalServerGroups' AND [object]=11"), std::string::npos);
}

TEST_F(Modify, ANewCameraTakesItsParentFromWhereItWasAdded)
{
    // Adding at the Cameras folder gives parent 0, the root, and adding at a group gives the
    // group's id, here 50. The casts give both pairs the same type, which the list needs.
    for (const auto& [node, parent] : {std::pair{fixture.view->m_cameras, int64_t(0)},
                                       std::pair{fixture.view->FindCamera(50, SUB_CAMERA_GROUP, fixture.view->m_cameras), int64_t(50)}}) {
        Select(node);
        std::string caption;
        // Starts at -1 so that a wizard that never opened cannot pass for parent 0.
        int64_t seen = -1;
        ExpectWizard(caption, IDCANCEL, [&seen](QDialog& sheet) { seen = static_cast<CCameraPropWizard&>(sheet).Table->GetParentId(); });
        fixture.view->OnAdd();
        EXPECT_EQ(caption, "Edit Camera");
        EXPECT_EQ(seen, parent);
        EXPECT_EQ(fixture.CallLines().find("Locks"), std::string::npos) << "a new camera is not locked before its wizard";
    }
}

TEST_F(Modify, ConfigureDefaultTerminalWithoutOneOpensTheWizardUnlocked)
{
    std::string caption;
    bool isDefault = false;
    // SetUp answers the search for a default terminal with no rows, so there is no existing object
    // to lock.
    ExpectWizard(caption, IDCANCEL,
                 [&](QDialog& sheet) { isDefault = static_cast<CTermPropWizard&>(sheet).m_pConfig->DefaultNode; });
    fixture.view->OnConfigureDefaultTerminal();
    EXPECT_EQ(caption, "Terminal Properties");
    EXPECT_TRUE(isDefault) << "the name Default is allowed";
    EXPECT_EQ(fixture.CallLines().find("Locks"), std::string::npos);
}

TEST_F(Modify, NothingOnANodeOfADisconnectedServer)
{
    Select(fixture.view->FindTerminalInFolder(2));
    // Changed after the selection, so the node is still there and only the connection is missing.
    fixture.server->SetConnected(false);
    fixture.view->OnModify();
    EXPECT_EQ(fixture.CallLines(), "");
}

}  // namespace

namespace {

TEST(FailedSave, ANewCameraWhoseAttributesTheServerRefusesSaysSoAndLeavesNoTreeRowOrLock)
{
    CScriptedPrompts prompts;
    CTreeFixture fixture{13};
    fixture.Connect();
    // The server assigns 77 as the new camera's id, and the clean-up has to use that number.
    fixture.Answer("insert into CameraTree", MakeTable({{"CameraId", 3}}, {{"77"}}));
    fixture.Answer("CameraDefaults", MakeTable({{"CameraId", 3}, {"Attribute", 1}, {"Value", 1}}, {{"-1", "Name", "Gate"}}),
                   "execute");
    // The attribute rows break a constraint.
    fixture.transport->AnswerContaining("SqlQueries", "Cameras", "0 retcode=19", -1);
    fixture.transport->Answer("SqlQueries", "0 retcode=0", -1);
    fixture.Answer("", CDataTable());
    fixture.Answer("", CDataTable(), "execute");
    fixture.view->GetTreeCtrl().SelectAndNotify(fixture.view->m_cameras);
    fixture.transport->ClearCalls();
    // Finishes at once, so the save runs with the default values alone.
    prompts.ExpectDialog("PropertySheet", [](QDialog&) { return ID_WIZFINISH; });
    prompts.ExpectBox("The changes could not be saved (server error 19).", IDOK);
    fixture.view->OnAdd();
    const std::string calls = fixture.CallLines();
    // The tree row was already stored when the attributes were refused, so it has to be deleted
    // again along with the lock on the new id.
    EXPECT_NE(calls.find("DELETE FROM CameraTree WHERE CameraId = 77"), std::string::npos) << calls;
    EXPECT_NE(calls.find("DELETE FROM Locks WHERE [table]='Cameras' AND [object]=77"), std::string::npos) << calls;
}

TEST(FailedSave, ARefusedRightOnANewDisplayClientShowsThePermissionBoxAlone)
{
    CScriptedPrompts prompts;
    CTreeFixture fixture{13};
    fixture.Connect();
    // Only the insert is refused. The text of the error is fetched by a separate call, which gets
    // its answer on the next line.
    fixture.transport->AnswerContaining("SqlQuery", "INSERT INTO TerminalServerGroups", "0 retcode=23", -1);
    fixture.transport->Answer("GetLastErrorMsg", "0 msg=\"not authorized\"", -1);
    fixture.Answer("", CDataTable());
    fixture.Answer("", CDataTable(), "execute");
    fixture.view->GetTreeCtrl().SelectAndNotify(fixture.view->m_terminalServices);
    prompts.ExpectDialog("PropertySheet", [](QDialog&) { return ID_WIZFINISH; });
    // A second box ("The changes could not be saved.") would fail as unexpected.
    prompts.ExpectBox("You do not have permission to perform this action.", IDOK);
    fixture.view->OnAdd();
    EXPECT_NE(fixture.CallLines().find("INSERT INTO TerminalServerGroups"), std::string::npos) << "the save ran";
}

TEST(UnknownTerminal, ACancelledWizardStillDeletesTheRowAndWithoutTheRightNothingStarts)
{
    CScriptedPrompts prompts;
    for (const bool right : {true, false}) {
        CTreeFixture fixture(13, false, right ? std::vector<std::string>{"Connect", "Create Terminals"} : std::vector<std::string>{"Connect"});
        fixture.Connect();
        fixture.transport->Answer("SqlQueries", "0 retcode=0", -1);
        fixture.Answer("", CDataTable());
        fixture.Answer("", CDataTable(), "execute");
        fixture.transport->ClearCalls();
        std::string caption;
        if (right) {
            // Announced only for the round with the right, so a wizard opening in the other round
            // would fail the test.
            prompts.ExpectDialog("PropertySheet", [&caption, &fixture](QDialog& sheet) {
                caption = sheet.windowTitle().toStdString();
                EXPECT_TRUE(fixture.view->CreateWizardOpen);
                // The cast goes to the same interface that the view holds, so the two pointers can
                // be compared even if that base lies at another address within the sheet.
                EXPECT_EQ(fixture.view->TerminalWizard, dynamic_cast<IHeldTerminalWizard*>(&static_cast<CTermPropWizard&>(sheet)));
                return IDCANCEL;
            });
        }
        fixture.view->CreateUnknownTerminal("plant", "00:1b:44:11:3a:b7", "V1");
        // The row goes although the wizard was cancelled. Without the right to create terminals it
        // has to stay.
        const bool deleted = fixture.CallLines().find("DELETE FROM UnknownTerminals WHERE MAC = '00:1b:44:11:3a:b7'") != std::string::npos;
        EXPECT_EQ(deleted, right) << "without the right the row stays";
        EXPECT_EQ(caption, right ? "New Terminal" : "");
        EXPECT_FALSE(fixture.view->CreateWizardOpen);
        // Once the wizard has closed, the view must not keep a pointer to it.
        EXPECT_EQ(fixture.view->TerminalWizard, nullptr);
    }
}

// What the tree shows while a terminal of a usable server boots unknown: another server's top
// nodes, a server whose account may not connect (no folders), or no server at all.
const std::pair<const char*, std::function<void(CTreeFixture&)>> kShownTrees[] = {
    {"another server's top nodes", [](CTreeFixture& f) { f.view->SelectServer("other"); }},
    {"a server without the connect right",
     [](CTreeFixture& f) {
         // Refused before the server is selected, so that the tree is built without its folders.
         f.servers.FindServer("other")->ConnectRefused = 1;
         f.view->SelectServer("other");
     }},
    {"no tree", [](CTreeFixture& f) { f.view->SelectServerByIndex(5); }},
};

TEST(UnknownTerminal, TheWizardOpensAtTheServersRootWhateverTheTreeShows)
{
    CScriptedPrompts prompts;
    for (const auto& [what, show] : kShownTrees) {
        SCOPED_TRACE(what);
        CTreeFixture fixture(13, false, {"Connect", "Create Terminals"});
        fixture.Connect();
        fixture.transport->Answer("SqlQueries", "0 retcode=0", -1);
        fixture.Answer("", CDataTable());
        fixture.Answer("", CDataTable(), "execute");
        // A second server, so that the tree can show something other than "plant", where the
        // terminal boots.
        fixture.servers.AddServer("other");
        fixture.view->AddServerName("other");
        // Changes the shown tree after the connection to "plant" is up, so that server stays
        // usable in each case.
        show(fixture);
        fixture.transport->ClearCalls();
        // Not a valid parent, so the 0 expected below can only come from the opened wizard.
        int64_t parent = -1;
        prompts.ExpectDialog("PropertySheet", [&parent](QDialog& sheet) {
            parent = static_cast<CTermPropWizard&>(sheet).m_pConfig->GetParentId();
            return IDCANCEL;
        });
        fixture.view->CreateUnknownTerminal("plant", "00:1b:44:11:3a:b7", "V1");
        EXPECT_EQ(parent, 0);
        EXPECT_NE(fixture.CallLines().find("DELETE FROM UnknownTerminals"), std::string::npos);
        EXPECT_FALSE(fixture.view->CreateWizardOpen);
    }
}

}  // namespace
