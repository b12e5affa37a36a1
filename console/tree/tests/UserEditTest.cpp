// Modify and Add of users and user groups from the tree, and the user wizard an unknown card
// starts: the lock around an edit, the object the wizard is handed and the held creation.
#include "ChangeTables.h"
#include "ScriptedPrompts.h"
#include "Server.h"
#include "TreeFixture.h"
#include "TreeIds.h"
#include "UserConfiguration.h"
#include "UserPropWizard.h"
#include "WizardSheet.h"

#include <QDialog>
#include <QTest>

#include <functional>
#include <utility>

#include <gtest/gtest.h>

namespace {

// What a user wizard was handed when it ran.
struct SeenWizard
{
    std::string caption;
    bool group = false;
    int64_t id = -1;
    int64_t parent = -1;
    std::string card;
};

// Fixture with a connected view whose account has the rights given to the constructor. Tests
// select a node, script the wizard with ExpectWizard(), run a command and then compare what the
// wizard saw with the calls that went out.
class UserEdit : public ::testing::Test
{
protected:
    // The rights go to the tree fixture at construction because SetUp() connects with them; a
    // derived fixture passes another list to change what the account may do.
    explicit UserEdit(std::vector<std::string> rights = {"Connect", "Edit Users"}) : fixture(13, false, std::move(rights)) {}
    void SetUp() override
    {
        // The lock answer makes user 100 count as held by another console, which the refusal test
        // relies on. Users 101 and 102 stay free for the tests that open the wizard.
        fixture.Connect();
        fixture.AnswerLocks({{"Users", 100}});
        fixture.transport->Answer("SqlQueries", "0 retcode=0", -1);
        // A new user's rows, the card number's among them.
        fixture.Answer("UserDefaults",
                       MakeTable({{"Id", 3}, {"UserId", 3}, {"Attribute", 1}, {"Value", 1}, {"UseGroupValue", 3}, {"GroupValue", 1},
                                  {"ValueFromGroup", 3}},
                                 {{"-1", "-1", "Name", "", "0", "", "0"}, {"-2", "-1", "CardNumber", "", "0", "", "0"}}),
                       "execute");
        // Whatever else the configurations read finds nothing.
        fixture.Answer("", CDataTable());
        // The same empty answer again for calls of the kind "execute", the kind under which the
        // user defaults above are answered.
        fixture.Answer("", CDataTable(), "execute");
        fixture.transport->ClearCalls();
    }
    // Selecting a node may itself send calls, so the log is cleared afterwards and CallLines()
    // then shows just what the tested command sent.
    void Select(HTREEITEM node)
    {
        ASSERT_NE(node, nullptr);
        fixture.view->GetTreeCtrl().SelectAndNotify(node);
        fixture.transport->ClearCalls();
    }
    // Scripts the next property sheet: it copies what the wizard was given into seen, runs during
    // while the sheet is open and ends it with result. The script keeps a reference to seen, so
    // seen must live until the command has returned; result and during are copied.
    void ExpectWizard(SeenWizard& seen, int result, std::function<void(CUserPropWizard&)> during = {})
    {
        prompts.ExpectDialog("PropertySheet", [&seen, result, during](QDialog& sheet) {
            auto& wizard = static_cast<CUserPropWizard&>(sheet);
            // The values are copied out while the wizard runs, so the test can compare them after
            // it has closed.
            seen = {sheet.windowTitle().toStdString(), wizard.IsGroupKind(), wizard.m_pConfig->GetId(),
                    wizard.m_pConfig->GetParentId(), wizard.m_pConfig->GetOwnValue("CardNumber")};
            // Calling an empty std::function throws, so the step is skipped for tests that pass
            // none.
            if (during) during(wizard);
            return result;
        });
    }

    // Declared before the fixture, so the prompts exist before the view is made and are destroyed
    // after it.
    CScriptedPrompts prompts;
    CTreeFixture fixture;
};

TEST_F(UserEdit, ModifyOpensTheWizardOnTheObjectUnderItsLock)
{
    // ann in the group Staff, and the group Staff at the top, each by a double click.
    for (const auto& [id, group, parent] : {std::tuple{int64_t(102), false, int64_t(101)}, std::tuple{int64_t(101), true, int64_t(0)}}) {
        HTREEITEM node = fixture.view->FindUserInFolder(id);
        Select(node);
        SeenWizard seen;
        // Busy has to be sampled inside the dialog: it is expected true while the wizard is open
        // and false again once the command has returned.
        bool busy = false;
        ExpectWizard(seen, IDCANCEL, [&](CUserPropWizard&) { busy = fixture.view->Busy; });
        CTreeCtrlEx& tree = fixture.view->GetTreeCtrl();
        // The double click goes to a pixel position, so the view must be on screen and the node
        // scrolled into the viewport before visualItemRect() gives a centre that can be hit.
        fixture.view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fixture.view.get()));
        tree.scrollToItem(node);
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(node).center());
        EXPECT_EQ(seen.caption, "User Properties");
        EXPECT_EQ(seen.group, group);
        EXPECT_EQ(seen.id, id);
        EXPECT_EQ(seen.parent, parent);
        EXPECT_TRUE(busy);
        EXPECT_FALSE(fixture.view->Busy);
        const std::string calls = fixture.CallLines();
        const std::string object = "[table]='Users' AND [object]=" + std::to_string(id);
        // Positions in the call log stand for order in time: the lock table is read for this
        // object before its lock row is deleted.
        const size_t locked = calls.find("FROM Locks WHERE " + object);
        ASSERT_NE(locked, std::string::npos) << calls;
        EXPECT_LT(locked, calls.find("DELETE FROM Locks WHERE " + object)) << calls;
    }
}

TEST_F(UserEdit, AUserHeldElsewhereIsRefusedWithoutAWizard)
{
    // User 100 is the one SetUp() reports as locked.
    Select(fixture.view->FindUserInFolder(100));
    prompts.ExpectBox("Unable to Lock User\n", IDOK);
    fixture.view->OnModify();
    const std::string calls = fixture.CallLines();
    EXPECT_EQ(calls.find("INTO Locks"), std::string::npos) << "the other console's lock is left as it was";
    EXPECT_EQ(calls.find("DELETE FROM Locks"), std::string::npos);
    EXPECT_FALSE(fixture.view->Busy);
}

TEST_F(UserEdit, AddAndAddGroupMakeANewObjectBelowTheSelectedGroupUnlocked)
{
    // One add command on one node: parent is the id the new object must be placed below, which is
    // the selected group's own id or that of the top folder.
    struct Case
    {
        HTREEITEM node;
        bool addGroup;
        const char* caption;
        int64_t parent;
    };
    HTREEITEM staff = fixture.view->FindUserInFolder(101);
    // The folder's id is read from its node's record, so the expected parent does not depend on a
    // fixed number.
    const int64_t folder = Data(fixture.view->m_users)->Id;
    for (const Case& c : {Case{staff, false, "New User", 101}, Case{staff, true, "New User Group", 101},
                          Case{fixture.view->m_users, false, "New User", folder},
                          Case{fixture.view->m_users, true, "New User Group", folder}}) {
        Select(c.node);
        SeenWizard seen;
        ExpectWizard(seen, IDCANCEL);
        if (c.addGroup)
            fixture.view->OnAddGroup();
        else
            fixture.view->OnAdd();
        EXPECT_EQ(seen.caption, c.caption);
        EXPECT_EQ(seen.group, c.addGroup);
        EXPECT_EQ(seen.parent, c.parent) << c.caption;
        // Searching for the bare table name covers reads, inserts and deletes of locks in one
        // check.
        EXPECT_EQ(fixture.CallLines().find("Locks"), std::string::npos) << "a new user is not locked before its wizard";
    }
}

class CardUser : public UserEdit
{
protected:
    // "Create Users" takes the place of "Edit Users". With it an unknown card opens the wizard;
    // the last test shows that "Edit Users" alone does not.
    CardUser() : UserEdit({"Connect", "Create Users"}) {}
};

TEST_F(CardUser, AnUnknownCardOpensAHeldWizardThatTheSameNumberCloses)
{
    fixture.view->CreateNewUserDlg = true;
    SeenWizard seen;
    std::vector<int> ends;
    // The script runs inside the Inject() call for the unknown card further down, so the two
    // changes injected here arrive while the wizard is still open. The view announces the open
    // wizard through CreateWizardOpen and UserWizard, and both must be back to false and null
    // afterwards.
    ExpectWizard(seen, ID_WIZFINISH, [&](CUserPropWizard& wizard) {
        EXPECT_TRUE(fixture.view->CreateWizardOpen);
        EXPECT_EQ(fixture.view->UserWizard, &wizard);
        // Records how the wizard ends. The script itself would answer ID_WIZFINISH, so the single
        // 0 expected later can come only from the change that carries the same card number.
        QObject::connect(&wizard, &QDialog::finished, [&ends](int result) { ends.push_back(result); });
        // Another console gives the card to someone else: another number leaves it open.
        fixture.Inject({Row("Users", 1, "update", {"UserId", "102", "Attribute", "CardNumber", "Value", "0043"})});
        EXPECT_TRUE(ends.empty());
        fixture.Inject({Row("Users", 2, "update", {"UserId", "102", "Attribute", "CardNumber", "Value", "0042"})});
    });
    // The number travels as text: "0042" must reach the wizard with its leading zeros.
    fixture.Inject({Row("UnknownUsers", 1, "insert", {"CardId", "0042"})});
    EXPECT_EQ(seen.caption, "New User");
    EXPECT_FALSE(seen.group);
    EXPECT_EQ(seen.card, "0042");
    EXPECT_EQ(seen.parent, Data(fixture.view->m_users)->Id);
    EXPECT_EQ(ends, std::vector<int>{0}) << "the same number ends the wizard";
    EXPECT_FALSE(fixture.view->CreateWizardOpen);
    EXPECT_EQ(fixture.view->UserWizard, nullptr);
    EXPECT_TRUE(fixture.view->GetPendingUsers().empty());
}

TEST_F(CardUser, TheWizardOpensAtTheServersRootWhateverTheTreeShows)
{
    fixture.servers.AddServer("other");
    fixture.view->AddServerName("other");
    // Another server's top nodes, a server whose account may not connect (no folders), no tree.
    const std::pair<const char*, std::function<void()>> shown[] = {
        {"other's top nodes", [&] { fixture.view->SelectServer("other"); }},
        {"a server without the connect right",
         [&] {
             fixture.servers.FindServer("other")->ConnectRefused = 1;
             fixture.view->SelectServer("other");
         }},
        {"no tree", [&] { fixture.view->SelectServerByIndex(5); }},
    };
    // The cases run one after another on the same view, so what one sets, such as ConnectRefused
    // on "other", still holds in the next.
    for (const auto& [what, show] : shown) {
        SCOPED_TRACE(what);
        show();
        SeenWizard seen;
        ExpectWizard(seen, IDCANCEL);
        // The wizard is asked for by server name, so it works for "plant" although another server
        // or none is shown. The parent is then 0, not the id of the users folder as in the test
        // above.
        fixture.view->CreateUserForCard("plant", "0042");
        EXPECT_EQ(seen.caption, "New User");
        EXPECT_EQ(seen.card, "0042");
        EXPECT_EQ(seen.parent, 0);
        EXPECT_FALSE(fixture.view->CreateWizardOpen);
        EXPECT_EQ(fixture.view->UserWizard, nullptr);
    }
}

TEST_F(UserEdit, WithoutTheRightAnUnknownCardStartsNothing)
{
    // The setting is on, as in the test that opens the wizard, so the missing right alone makes
    // the difference. The single permission query in the log shows that the work stops right after
    // that check.
    fixture.view->CreateNewUserDlg = true;
    fixture.Inject({Row("UnknownUsers", 1, "insert", {"CardId", "0042"})});
    EXPECT_FALSE(fixture.view->CreateWizardOpen);
    EXPECT_EQ(fixture.CallLines(), "GetPermissions()\n") << "no wizard reads, the unknown row stays";
}

}  // namespace
