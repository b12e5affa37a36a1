/*
 * Walks the user wizard from the name page to Finish with real clicks and key strokes, then checks
 * what the server stored. The walk runs inside the scripted dialog callback while DoModal blocks,
 * and the sheet edits the test's own configuration object. After Finish, a second connection reads
 * the user back, so the checks do not rely on the wizard's memory. The helpers need the sheet to
 * exist and, for page controls, the right page to be active.
 */
#include "RightsEndToEnd.h"
#include "ScrambledPassword.h"
#include "TreeItemData.h"
#include "UserIds.h"
#include "UserPropWizard.h"
#include "VyxListControl.h"
#include "WizardPage.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class UserWizardEndToEnd : public CRightsEndToEnd
{
protected:
    // Searches the whole sheet, because Next and Finish are not part of a page; Control looks on
    // the active page instead.
    void Click(int id)
    {
        QTest::mouseClick(sheet->findChild<QPushButton*>(QString::number(id)), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    template <class T>
    T* Control(int id) const
    {
        // Looked up afresh on each call, so after Next the id is resolved on the new page. A
        // pointer from an earlier page should not be kept.
        return sheet->GetActivePage()->Item<T>(id);
    }
    // Clears the field first, so the text replaces what was there, and sends keys so that the edit
    // reacts as it would to a user.
    void Type(int id, const std::string& text)
    {
        auto* edit = Control<QLineEdit>(id);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromStdString(text));
        QCoreApplication::processEvents();
    }
    int Page() const { return sheet->GetActivePage()->GetDialogId(); }
    void Choose(const std::string& client)
    {
        auto* list = Control<VyxListControl>(IDC_AVAILABLE);
        // Sets the state of each row, which also removes an earlier selection, so Add moves just
        // the named client.
        for (int row = 0; row < list->GetItemCount(); ++row) list->SetItemSelected(row, list->GetItemText(row) == client);
        Control<QAbstractButton>(IDC_ADD)->click();
    }

    std::unique_ptr<CUserPropWizard> sheet;
};

TEST_F(UserWizardEndToEnd, AWalkedNewUserIsSavedAndAnotherConsoleReadsIt)
{
    ASSERT_TRUE(Run(root(), "insert into TerminalServerGroups (Name, GroupType) values ('Ward Desktops', 'RDP')"));
    const int64_t client = Select(root(), "select Id from TerminalServerGroups where Name = 'Ward Desktops'").GetInt64At(0, 0);
    CUserConfiguration user(&root(), 0, int(KIND_USER));
    ASSERT_TRUE(user.HasAttribute("MinimumPasswordLength"));
    // Set before the walk so that "short", with 5 characters, breaks the rule of 8.
    user.SetValue("MinimumPasswordLength", "8", false);
    sheet = std::make_unique<CUserPropWizard>("User Properties", nullptr, false, int(KIND_USER));
    // The wizard works on this object directly, which is why user.GetId() gives the saved id after
    // Finish.
    sheet->m_pConfig = &user;
    // Copied out of the label during the walk, to be examined after the dialog has closed.
    std::string refusal;
    prompts.ExpectDialog("PropertySheet", [&](QDialog& dialog) {
        dialog.show();
        QCoreApplication::processEvents();
        Type(IDC_USER_NAME, "Ann");
        for (int id : {IDC_USER_PASSWORD, IDC_USER_VERIFY_PASSWORD}) Type(id, "short");
        Click(ID_WIZNEXT);
        // Next must not leave the page while the password is refused.
        EXPECT_EQ(Page(), IDD_USER_NAME);
        refusal = Control<QLabel>(IDC_USER_MESSAGE)->text().toStdString();
        // The surrounding spaces are deliberate: the stored password is later expected as
        // "long-enough1", so they must be trimmed.
        for (int id : {IDC_USER_PASSWORD, IDC_USER_VERIFY_PASSWORD}) Type(id, "  long-enough1  ");
        Click(ID_WIZNEXT);
        EXPECT_EQ(Page(), IDD_USER_DEVICE_INFO);
        Control<QAbstractButton>(IDC_USES_BADGE)->click();
        Type(IDC_CARD_NUMBER, "0042");
        Click(ID_WIZNEXT);
        Control<QAbstractButton>(IDC_SPECIFIC_YES)->click();
        Click(ID_WIZNEXT);
        EXPECT_EQ(Page(), IDD_SERVERS);
        Choose("Ward Desktops");
        Click(ID_WIZNEXT);
        EXPECT_EQ(Page(), IDD_USER_LOGIN);
        Type(IDC_WINDOWS_USERNAME, "ann");
        for (int id : {IDC_WINDOWS_PASSWORD, IDC_WINDOWS_VERIFY_PASSWORD}) Type(id, "win-pass");
        // Each Next must land on the next page of this list; the last one is where Finish is
        // clicked.
        for (int page : {IDD_SERVER_GROUP_OPTIONS, IDD_HOTKEYS, IDD_USER_OPTIONS}) {
            Click(ID_WIZNEXT);
            EXPECT_EQ(Page(), page);
        }
        Click(ID_WIZFINISH);
        // Passes on the result that Finish has set, so DoModal can return ID_WIZFINISH.
        return dialog.result();
    });
    ASSERT_EQ(sheet->DoModal(), ID_WIZFINISH);
    // The server's own words on a password that is too short.
    EXPECT_NE(refusal.find("8"), std::string::npos) << refusal;
    EXPECT_NE(refusal, "OK");

    const int64_t id = user.GetId();
    ASSERT_GT(id, 0);
    EXPECT_EQ(Select(second(), "select ParentId from UserTree where UserId=" + std::to_string(id)).GetInt64At(0, 0), 0);
    TREEITEMDATA item;
    item.Id = id;
    item.Name = "Ann";
    item.Kind = KIND_USER;
    CUserConfiguration seen(&second(), item, 0);
    // The display client is stored as the text of its id, not by its name, hence the value built
    // from client.
    const std::pair<const char*, std::string> stored[] = {{"Name", "Ann"},
                                                          {"Type", "User"},
                                                          {"CardNumber", "0042"},
                                                          {"SelectTerminalServerGroups", "YES"},
                                                          {"TerminalServerGroup", std::to_string(client)},
                                                          {"WindowsUsername", "ann"},
                                                          {"MinimumPasswordLength", "8"}};
    for (const auto& [attribute, value] : stored) EXPECT_EQ(seen.GetValue(attribute), value) << attribute;
    // The password attribute is stored scrambled, so it has to be turned back before it can be
    // compared.
    CScrambledPassword password;
    password.SetScrambled(seen.GetValue("Password"));
    EXPECT_EQ(password.GetPlain(), "long-enough1");
    // Each property takes one row in Users, so the stored count must equal the number held in
    // memory.
    EXPECT_EQ(Select(second(), "select count() from Users where UserId=" + std::to_string(id)).GetInt64At(0, 0),
              user.Properties.GetRowCount());
    EXPECT_EQ(Select(root(), "select count() from Locks").GetInt64At(0, 0), 0);
}

}  // namespace
