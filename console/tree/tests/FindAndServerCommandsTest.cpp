// Find and Find Next over the plant's tree, and the commands on the current server as a whole:
// locks by hand, clearing event logs, restarting terminals and the saved settings.
#include "ConsoleSettings.h"
#include "ScriptedPrompts.h"
#include "Server.h"
#include "TreeFixture.h"
#include "TreeIds.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// Drives the Find commands and the commands on a whole server through the view, with scripted
// dialogs and canned server answers. SetUp connects and renames three terminals so that they
// differ only in case and surrounding letters. ExpectFind prepares the next Find dialog, after
// which OnFind starts a search and OnFindNext carries on from the last hit. The results are read
// from the selected node, the logged boxes and the logged calls. The account can connect and
// nothing else, which the restart test relies on.
class FindAndServerCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture.Connect();
        fixture.AnswerLocks();
        fixture.transport->Answer("SqlQueries", "0 retcode=0", -1);
        fixture.transport->Answer("HistorySqlQueries", "0 retcode=0", -1);
        fixture.transport->AnswerContaining("HistorySqlQuery", "EventHistory", "0 retcode=0", -1);
        // The tree lists these three in the order 2, 4, 3. Ignoring case, "abc" matches all of
        // them; an exact search matches only the first.
        tree().SetNodeText(fixture.view->FindTerminalInFolder(2), "abc");
        tree().SetNodeText(fixture.view->FindTerminalInFolder(4), "ABC");
        tree().SetNodeText(fixture.view->FindTerminalInFolder(3), "XABCY");
    }
    CCorviskTreeCtrl& tree() { return fixture.view->GetTreeCtrl(); }
    // The Find dialog answered with the text and the checked boxes.
    void ExpectFind(const std::string& text, std::vector<int> checked)
    {
        // The text and the list are captured by value, because the dialog opens only after this
        // function has returned.
        prompts.ExpectDialog("IDD_351", [text, checked](QDialog& dialog) {
            dialog.findChild<QLineEdit*>(QString::number(IDC_FIND_TEXT))->setText(QString::fromStdString(text));
            // Every box is set, the unwanted ones to off, so nothing carries over from an earlier
            // search.
            for (const int id : {IDC_FIND_NAMES, IDC_FIND_ADDRESSES, IDC_FIND_TERMINAL_IDS, IDC_FIND_MODELS, IDC_FIND_EXACT})
                dialog.findChild<QCheckBox*>(QString::number(id))
                    ->setChecked(std::find(checked.begin(), checked.end(), id) != checked.end());
            dialog.accept();
            return int(QDialog::Accepted);
        });
    }
    std::string Selected() const { return fixture.view->GetTreeCtrl().GetNodeText(fixture.document.GetSelectedItem()); }

    // Comes before the fixture, so that it outlives it.
    CScriptedPrompts prompts;
    // An account that may connect and nothing more.
    CTreeFixture fixture{13, false, {"Connect"}};
};

TEST_F(FindAndServerCommands, FindByNameIgnoresCaseUnlessExactAndNeverWraps)
{
    fixture.Answer("FROM Terminals\"", MakeTable({{"TerminalId", 3}, {"Attribute", 1}, {"Value", 1}}, {}));
    ExpectFind("abc", {IDC_FIND_NAMES});
    fixture.view->OnFind();
    EXPECT_EQ(Selected(), "abc");
    fixture.view->OnFindNext();
    EXPECT_EQ(Selected(), "ABC");
    fixture.view->OnFindNext();
    EXPECT_EQ(Selected(), "XABCY");

    // "ABC" differs in case and "XABCY" only contains the text, so neither counts as an exact
    // match.
    ExpectFind("abc", {IDC_FIND_NAMES, IDC_FIND_EXACT});
    fixture.view->OnFind();
    EXPECT_EQ(Selected(), "abc");
    // Asked twice to show that a failed search does not start again at the top, where "abc" would
    // be found once more.
    for (int again = 0; again < 2; ++again) {
        prompts.ExpectBox("Item not found", IDOK);
        fixture.view->OnFindNext();
    }
    EXPECT_EQ(prompts.Boxes().back(), "Find|Item not found");
}

TEST_F(FindAndServerCommands, AddressesComeFromTheConnectionsBeforeVersionNineAndFromTheArpTableAfter)
{
    // The answer serves both searches: one row, which gives terminal 4 the address 10.0.0.5.
    fixture.Answer("UNION ALL",
                   MakeTable({{"TerminalId", 3}, {"Attribute", 1}, {"Value", 1}}, {{"4", "IPAddress", "10.0.0.5"}}));
    fixture.transport->ClearCalls();
    // The quote in the text has to reach the SQL doubled, as o''k. The canned row comes back even
    // so, and the search still ends with "Item not found", so returned values are compared with
    // the text again.
    ExpectFind("o'k", {IDC_FIND_ADDRESSES});
    prompts.ExpectBox("Item not found", IDOK);
    fixture.view->OnFind();
    EXPECT_NE(fixture.CallLines().find("UNION ALL select [TerminalId], 'IPAddress' as Attribute, [IPAddress] from TerminalArp "
                                       "where [IPAddress] like '%o''k%'"),
              std::string::npos)
        << fixture.CallLines();

    fixture.server->Version = 8;
    fixture.transport->ClearCalls();
    ExpectFind("0.0.5", {IDC_FIND_ADDRESSES});
    fixture.view->OnFind();
    EXPECT_EQ(fixture.document.GetSelectedNode().Id, 4) << "T3's address";
    EXPECT_NE(fixture.CallLines().find("select [TerminalId], 'IPAddress' as Attribute, [TerminalIp] as IPAddress from "
                                       "MonitorConnections"),
              std::string::npos);
}

TEST_F(FindAndServerCommands, MacAndModelSearchOnlyTheirRows)
{
    // Two ticked boxes give one condition joined by OR, and an exact search compares with = where
    // the address search used like.
    fixture.Answer("(Attribute = 'MAC' OR Attribute = 'Model') AND [Value] = 'V1'",
                   MakeTable({{"TerminalId", 3}, {"Attribute", 1}, {"Value", 1}}, {{"3", "Model", "V1"}}));
    ExpectFind("V1", {IDC_FIND_TERMINAL_IDS, IDC_FIND_MODELS, IDC_FIND_EXACT});
    fixture.view->OnFind();
    // The name of terminal 3 does not contain V1, so the hit can only come from the returned row.
    EXPECT_EQ(Selected(), "XABCY");
}

TEST_F(FindAndServerCommands, UnlockAnsweredNoShowsTheFailureAndSendsNothing)
{
    fixture.view->GetTreeCtrl().SelectAndNotify(fixture.view->FindUserInFolder(101));
    fixture.transport->ClearCalls();
    prompts.ExpectBox("Manually Unlocking a User Group that is being edited could corrupt the database.\nAre You Sure?", IDNO);
    prompts.ExpectBox("Unable to Unlock User Group", IDOK);
    fixture.view->OnUnlock();
    // An empty log means that not even a read was sent after the No.
    EXPECT_EQ(fixture.CallLines(), "");
    EXPECT_EQ(prompts.Boxes().front().substr(0, 8), "WARNING|");

    // Part of the text is enough to match a box.
    prompts.ExpectBox("Manually Unlocking", IDYES);
    fixture.view->OnUnlock();
    EXPECT_NE(fixture.CallLines().find("DELETE FROM Locks WHERE [table]='Users' AND [object]=101"), std::string::npos);
}

TEST_F(FindAndServerCommands, ClearEventLogOfAGroupSendsOneStatementPerRunOfIds)
{
    // Puts 6 and 7 below 5, and 9 below 7, so the group covers 5, 6, 7 and 9, itself included.
    fixture.server->TerminalTree.AddNode(6, 5);
    fixture.server->TerminalTree.AddNode(7, 5);
    fixture.server->TerminalTree.AddNode(9, 7);
    TREEITEMDATA group;
    group.SetTerminalGroup("Odd", 5, true, false);
    // The group exists only in the terminal tree, not as a visible node, so the selection is set
    // without an item.
    fixture.document.SetSelection(group, nullptr);
    fixture.transport->ClearCalls();
    prompts.ExpectBox("Are you sure?", IDYES);
    fixture.view->OnClearEventLog();
    EXPECT_EQ(prompts.Boxes().back(), "Clear Event Log of all Terminals in this Terminal Group|Are you sure?");
    // The run 5 to 7 becomes a single range and 9, which has no neighbour, a statement of its own.
    // Both go out in one batch.
    EXPECT_EQ(fixture.CallLines(),
              "HistorySqlQueries([\"DELETE FROM EventHistory WHERE [ObjectType] = 'terminal' AND [ObjectId] >= 5 AND [ObjectId] "
              "<= 7\", \"DELETE FROM EventHistory WHERE [ObjectType] = 'terminal' AND [ObjectId] = 9\"], \"\")\n");
}

TEST_F(FindAndServerCommands, RestartWithoutTheRightSendsNothing)
{
    fixture.view->GetTreeCtrl().SelectAndNotify(fixture.view->FindTerminalGroup(1));
    fixture.transport->ClearCalls();
    // The question comes before the check of the right, so even this account is asked first.
    prompts.ExpectBox("Restart Terminal(s)... Are You Sure?", IDYES);
    prompts.ExpectBox("You do not have permission to restart terminals", IDOK);
    fixture.view->OnRestartTerminals();
    EXPECT_EQ(prompts.Boxes().back(), "Restart Terminal|You do not have permission to restart terminals");
    EXPECT_EQ(fixture.CallLines().find("ExecOnTerminal"), std::string::npos);
}

TEST_F(FindAndServerCommands, TheServerListIsSavedWithACommaAfterEachName)
{
    fixture.servers.AddServer("B");
    fixture.view->SaveSettings();
    // "plant" is the fixture's own server, and the list ends with a comma after the last name too.
    EXPECT_EQ(GetProfileString("", "ServerList", ""), "plant,B,");
}

}  // namespace
