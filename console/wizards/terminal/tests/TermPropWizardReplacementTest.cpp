#include "WizardFixture.h"

#include "TermPropWizardReplacement.h"
#include "TermPropWizardTerminalGroupTree.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

constexpr int IDRETRY = 4;

struct ReplacementTest : WizardFixture
{
    ReplacementTest()
    {
        AnswerWorld();
    }
    void Check(int id)
    {
        QAbstractButton* button = Control<QAbstractButton>(id);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    // Ticks "Replace" and picks the terminal in the picker.
    void Choose(int64_t id)
    {
        Check(IDC_REPLACE);
        prompts.ExpectDialog("IDD_367", [id](QDialog& dialog) {
            auto& picker = static_cast<CTermPropWizardTerminalGroupTree&>(dialog);
            EXPECT_EQ(picker.windowTitle(), "Select Terminal to replace");
            picker.m_treeCtrl.SelectId(id);
            picker.accept();
            return dialog.result();
        });
        Check(IDC_CHOOSE_REPLACED);
    }
    int CountCalls(const std::string& part) const
    {
        int count = 0;
        for (const std::string& call : transport.Calls()) count += call.find(part) != std::string::npos;
        return count;
    }
};

TEST_F(ReplacementTest, RunningTerminalsAreNotOfferedAndGroupsCannotBeChosen)
{
    AnswerChecks();
    MakeConfig<CTerminalConfiguration>({{"MAC", "00:1a:2b:3c:4d:5e"}});
    MakeSheet(true);
    Run([&] {
        CTermPropWizardReplacement& page = *sheet->m_pReplacement;
        EXPECT_EQ(page.m_tree.FindNode(22), nullptr) << "the running Kiosk";
        EXPECT_NE(page.m_tree.FindNode(20), nullptr);
        Choose(20);
        EXPECT_EQ(page.m_nReplaceId, 20);
        EXPECT_EQ(Control<QLabel>(IDC_REPLACED_PATH)->text(), "Lobby\\Desk-1");
        Check(IDC_REPLACE);
        EXPECT_EQ(page.m_nReplaceId, -1) << "unchecking forgets the choice";
        Check(IDC_REPLACE);
        prompts.ExpectDialog("IDD_367", [](QDialog& dialog) {
            auto& picker = static_cast<CTermPropWizardTerminalGroupTree&>(dialog);
            picker.m_treeCtrl.SelectId(10);
            picker.accept();
            EXPECT_TRUE(picker.isVisible() || picker.result() != QDialog::Accepted) << "a group cannot be confirmed";
            return int(QDialog::Rejected);
        });
        Check(IDC_CHOOSE_REPLACED);
        EXPECT_EQ(page.m_nReplaceId, -1);
        sheet->reject();
    });
}

TEST_F(ReplacementTest, ARefusedLockOffersRetryAndAMismatchAsksBeforeAnything)
{
    AnswerChecks();
    MakeConfig<CTerminalConfiguration>({{"MAC", "00:1a:2b:3c:4d:5e"}});
    MakeSheet(true);
    const std::string owner = "SELECT [LockedBy] FROM Locks WHERE [table]='Terminals' AND [object]=20";
    transport.Answer("SqlQuery(\"" + owner + "\", 0, 0)", RowsReply(Rows({"LockedBy:3"}, {{"3"}})), 2);
    Run([&] {
        Choose(20);
        prompts.ExpectBox("Unable to Lock Terminal", IDRETRY);
        prompts.ExpectBox("Unable to Lock Terminal", IDCANCEL);
        Click(ID_WIZNEXT);
        EXPECT_EQ(ShownPage(), IDD_NAME) << "a failed replacement goes on with a new terminal";
        EXPECT_EQ(CountCalls(owner), 2);
        sheet->reject();
    });
    // Another model needs a Yes; No releases the lock and changes nothing. Its text is shown as typed.
    MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}, {"MAC", "00:1a:2b:3c:4d:5e"}, {"MODEL", "%n%s"}});
    AnswerAlways(owner, Rows({"LockedBy:3"}, {{"7"}}));
    AnswerAlways("SELECT [Value] FROM Terminals WHERE [Attribute]='Model' and [TerminalId]=20", Rows({"Value"}, {{"TX-1"}}));
    AnswerAlways("DELETE FROM Locks WHERE [table]='Terminals' AND [object]=20 AND [LockedBy]=7", Rows({}, {}));
    MakeSheet(true);
    const int result = Run([&] {
        Choose(20);
        prompts.ExpectBox("Replacing TX-1 with %n%s\nAre You Sure?", IDNO);
        Click(ID_WIZFINISH);
        EXPECT_EQ(ShownPage(), IDD_REPLACEMENT) << "Finish stays when the replacement fails";
        EXPECT_EQ(CountCalls("DELETE FROM Locks WHERE [table]='Terminals' AND [object]=20"), 1);
        EXPECT_TRUE(config->IsNew);
        sheet->reject();
    });
    EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
