#include "UserWizardFixture.h"

#include "ScrambledPassword.h"
#include "TermPropWizardLogin.h"
#include "TermPropWizardTerminalGroupTree.h"
#include "UserPropWizardName.h"

#include <QCheckBox>
#include <QGroupBox>

namespace {

class UserPropWizardNameTest : public CUserWizardFixture
{
protected:
    // The server's verdict on the next password checked.
    void Verdict(const std::string& text)
    {
        transport.AnswerContaining("execute", "ValidateUserPassword", ExecReply(Table({"Result"}, {{text}})));
    }
    // The plain text of the stored password.
    std::string StoredPlain() const
    {
        CScrambledPassword password;
        password.SetScrambled(config->GetOwnValue("Password"));
        return password.GetPlain();
    }
    std::string Message() const { return Control<QLabel>(IDC_USER_MESSAGE)->text().toStdString(); }
    void PickInTree(int64_t id, const std::string& title)
    {
        prompts.ExpectDialog("IDD_367", [id, title](QDialog& dialog) {
            auto& picker = static_cast<CTermPropWizardTerminalGroupTree&>(dialog);
            EXPECT_EQ(picker.windowTitle().toStdString(), title);
            picker.m_treeCtrl.SelectId(id);
            picker.accept();
            return dialog.result();
        });
    }
    // Groups Staff (20) with Night (21) below it and Day (30), user Ann (40) in Staff.
    void AnswerUserTree()
    {
        const CDataTable tree = Table({"UserId:int", "ParentId:int"}, {{"20", "0"}, {"21", "20"}, {"30", "0"}, {"40", "20"}});
        server.UserTree.Build(tree, "ParentId", "UserId");
        transport.AnswerContaining("SqlQuery", "users.Value = 'Group')",
                                   RowsReply(Table({"UserId:int", "ParentId:int"}, {{"20", "0"}, {"21", "20"}, {"30", "0"}, {"40", "20"}})), -1);
        transport.AnswerContaining("SqlQuery", "users.Value = 'Group'",
                                   RowsReply(Table({"UserId:int", "ParentId:int"}, {{"20", "0"}, {"21", "20"}, {"30", "0"}})), -1);
        transport.AnswerContaining("SqlQuery", "SELECT [UserId],[Value] FROM Users WHERE [Attribute]='Name'",
                                   RowsReply(Table({"UserId:int", "Value"}, {{"20", "Staff"}, {"21", "Night"}, {"30", "Day"}, {"40", "Ann"}})),
                                   -1);
    }
};

int Count(const std::vector<std::string>& calls, const std::string& part)
{
    int count = 0;
    for (const std::string& call : calls) count += call.find(part) != std::string::npos;
    return count;
}

TEST_F(UserPropWizardNameTest, TheTrimmedPasswordIsCheckedAndStoredAnUntouchedOneIsNotChecked)
{
    const std::string stored = ScramblePassword("old-secret");
    const struct
    {
        const char* name;
        std::optional<std::string> typed;
        const char* checked;
        const char* verdict;
        int page;
        const char* plain;
    } cases[] = {
        {"untouched", std::nullopt, nullptr, nullptr, IDD_SERVERS, "old-secret"},
        {"cleared", "", "", "OK", IDD_SERVERS, ""},
        {"blanks", "  abc  ", "abc", "OK", IDD_SERVERS, "abc"},
        {"blanks only", "   ", "", "OK", IDD_SERVERS, ""},
        {"refused", "abc", "abc", "Password must be at least 8 characters", IDD_USER_NAME, "old-secret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeExisting(40, 0, int(KIND_USER), {{"Name", "Ann"}, {"Password", stored}, {"MinimumPasswordLength", "3"}});
        MakeSheet();
        Run([&] {
            EXPECT_EQ(Control<QLineEdit>(IDC_USER_PASSWORD)->text().toStdString(), stored);
            EXPECT_EQ(Control<QLineEdit>(IDC_USER_PASSWORD)->echoMode(), QLineEdit::Password);
            if (c.typed) {
                Type(IDC_USER_PASSWORD, *c.typed);
                Type(IDC_USER_VERIFY_PASSWORD, *c.typed);
            }
            if (c.verdict) Verdict(c.verdict);
            transport.ClearCalls();
            Click(ID_WIZNEXT);
            EXPECT_EQ(ShownPage(), c.page);
            const std::vector<std::string> calls = transport.Calls();
            EXPECT_EQ(Count(calls, "ValidateUserPassword"), c.checked ? 1 : 0);
            // The rules go with the text checked: the user's own minimum length.
            if (c.checked) {
                EXPECT_NE(Readable(calls).find(": 40," + std::string(c.checked) + ",MinimumPasswordLength,3 |"), std::string::npos)
                    << Readable(calls);
            }
            if (c.page == IDD_USER_NAME) {
                EXPECT_EQ(Message(), c.verdict);
            }
            sheet->reject();
        });
        EXPECT_EQ(StoredPlain(), c.plain);
        if (!c.typed) {
            EXPECT_EQ(config->GetOwnValue("Password"), stored);
        }
    }
}

}  // namespace
