/*
 * Clicks and types through the user wizard and checks what reaches the server when Finish is
 * pressed. One test takes a new user through eight pages and compares the save with a golden file;
 * the other has the insert refused and expects the sheet to stay where it is. Both queue a reply
 * just before the click that needs it and clear the recorded calls before Finish, so that only the
 * save is judged.
 */
#include "TimeEx.h"
#include "UserWizardFixture.h"

#include "VyxListControl.h"

#include <QAbstractButton>
#include <QCheckBox>

namespace {

class UserWizardWalkTest : public CUserWizardFixture
{
protected:
    // The old selection is dropped first, so a text that matches no row leaves nothing selected.
    // Rows with equal text are all selected.
    void Select(int id, const std::string& text)
    {
        auto* list = Control<VyxListControl>(id);
        list->clearSelection();
        for (int row = 0; row < list->GetItemCount(); ++row)
            if (list->GetItemText(row) == text) list->SetItemSelected(row, true);
    }
};

TEST_F(UserWizardWalkTest, ANewUserWalkedThroughEveryPageIsSavedWhole)
{
    // The clock is fixed so that a time in the recorded calls is the same on each run.
    clock.SetTime(CTimeEx(2026, 3, 4, 12, 0, 0).GetTime());
    MakeNew(int(KIND_USER));
    MakeSheet();
    std::vector<int> shown;
    const int result = Run([&] {
        shown.push_back(ShownPage());
        Type(IDC_USER_NAME, "Ann");
        Type(IDC_USER_PASSWORD, "secret1");
        Type(IDC_USER_VERIFY_PASSWORD, "secret1");
        // The reply must be waiting before Next, since the typed password is checked with the
        // server on leaving this page.
        transport.AnswerContaining("execute", "ValidateUserPassword", ExecReply(Table({"Result"}, {{"OK"}})));
        Click(ID_WIZNEXT);
        shown.push_back(ShownPage());
        Control<QAbstractButton>(IDC_USES_BADGE)->click();
        Type(IDC_CARD_NUMBER, "0042");
        Click(ID_WIZNEXT);
        shown.push_back(ShownPage());
        Control<QAbstractButton>(IDC_SPECIFIC_YES)->click();
        Click(ID_WIZNEXT);
        shown.push_back(ShownPage());
        Select(IDC_AVAILABLE, "Ward Desktops");
        Control<QAbstractButton>(IDC_ADD)->click();
        Click(ID_WIZNEXT);
        shown.push_back(ShownPage());
        Type(IDC_WINDOWS_USERNAME, "ann");
        Type(IDC_WINDOWS_PASSWORD, "win-pass");
        Type(IDC_WINDOWS_VERIFY_PASSWORD, "win-pass");
        Type(IDC_WINDOWS_DOMAIN, "WARD");
        Click(ID_WIZNEXT);
        shown.push_back(ShownPage());
        Click(ID_WIZNEXT);
        shown.push_back(ShownPage());
        Click(ID_WIZNEXT);
        shown.push_back(ShownPage());
        Control<QAbstractButton>(IDC_RESET_SESSIONS)->click();
        EXPECT_EQ(Buttons(), "101");
        // The row id in this reply becomes the id of the new user, which is why config reports 40
        // at the end.
        transport.AnswerContaining("SqlQuery", "insert into UserTree", RowsReply(Table({"last_insert_rowid():int"}, {{"40"}})));
        transport.Answer("SqlQueries", "0 retcode=0", -1);
        transport.AnswerContaining("SqlQuery", "DELETE FROM", "0", -1);
        transport.ClearCalls();
        Click(ID_WIZFINISH);
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    EXPECT_EQ(shown, (std::vector<int>{IDD_USER_NAME, IDD_USER_DEVICE_INFO, IDD_USER_SPECIFIC_TSG, IDD_SERVERS, IDD_USER_LOGIN,
                                       IDD_SERVER_GROUP_OPTIONS, IDD_HOTKEYS, IDD_USER_OPTIONS}));
    ExpectGolden("users", "NewUserWalk.txt", Readable(transport.Calls()));
    EXPECT_EQ(config->GetId(), 40);
}

TEST_F(UserWizardWalkTest, ARefusedInsertKeepsTheSheetOnItsPage)
{
    MakeNew(int(KIND_USER));
    MakeSheet();
    const int result = Run([&] {
        Type(IDC_USER_NAME, "Ann");
        Click(ID_WIZNEXT);
        EXPECT_EQ(ShownPage(), IDD_USER_DEVICE_INFO);
        // The insert gets a plain 0 instead of a row id. Without an id there is nothing to file
        // the attribute rows under, so no SqlQueries call may follow and config must stay new.
        transport.AnswerContaining("SqlQuery", "insert into UserTree", "0");
        transport.ClearCalls();
        Click(ID_WIZFINISH);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(ShownPage(), IDD_USER_DEVICE_INFO);
        EXPECT_EQ(CallsWith("SqlQueries"), 0);
        EXPECT_TRUE(config->IsNew);
        // The refused Finish leaves the sheet open, so the test has to close it for Run to return;
        // reject yields IDCANCEL.
        sheet->reject();
    });
    EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
