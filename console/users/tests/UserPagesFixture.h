#pragma once
// The badge, replacement, log-in, display-client selection and options pages in a plain wizard
// sheet, over a real user or group whose rows and statements a script answers.
#include "GoldenDump.h"
#include "ScrambledPassword.h"
#include "TermPropWizardLogin.h"
#include "TermPropWizardPage.h"
#include "UserFixture.h"
#include "UserIds.h"
#include "UserPropWizardDeviceInfo.h"
#include "UserPropWizardHeaders.h"
#include "UserPropWizardLogin.h"
#include "UserPropWizardOptions.h"
#include "UserPropWizardReplacement.h"
#include "UserPropWizardUserSpecificTSG.h"
#include "WizardPage.h"
#include "WizardSheet.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// The attributes these pages edit, with the server's defaults.
inline std::vector<std::pair<std::string, std::string>> PageAttributes()
{
    return {{"Type", "User"},
            {"Name", ""},
            {"CardNumber", ""},
            {"AlwaysPromptForPassword", "NO"},
            {"UseTerminalLogin", "NO"},
            {"UseCKUserLogin", "NO"},
            {"WindowsUsername", ""},
            {"WindowsPassword", ""},
            {"Domain", ""},
            {"SelectTerminalServerGroups", ""},
            {"TerminalServerGroup", ""},
            {"UseServerGroups", "YES"},
            {"AllowShadow", "YES"},
            {"AllowInteractiveShadow", "YES"},
            {"ResetSessions", "NO"},
            {"InactivityTimeout", "120"},
            {"ActivateUserGroupOnLogin", "NO"},
            {"Schedule", "NO"},
            {"TerminalEffects", "0xFFFFFFFF"},
            {"Permissions", ""}};
}

// A sheet that heads its pages as the user wizard does.
class CUserPagesSheet final : public CWizardSheet
{
public:
    using CWizardSheet::CWizardSheet;
    std::string HeaderText(int number) const override { return UserPropWizardHeaderText(number); }
};

// A page the sheet routes to that the test does not look at.
class CStandInPage final : public CWizardPage
{
public:
    explicit CStandInPage(int dialogId) : CWizardPage(dialogId, 0, 0) {}
    void BuildControls(CDlgTemplateBuilder&) override {}
};

class CUserPagesFixture : public CUserFixture
{
protected:
    CUserPagesFixture() { server.Version = 12; }

    // The rows of the user (id) with the changes; an attribute in inherited takes that value from
    // group 50.
    static CDataTable PageRows(int64_t id, const std::map<std::string, std::string>& changes,
                               const std::map<std::string, std::string>& inherited = {})
    {
        std::vector<AttributeRow> rows;
        int64_t key = 1;
        for (auto [attribute, value] : PageAttributes()) {
            if (auto change = changes.find(attribute); change != changes.end()) value = change->second;
            const auto imposed = inherited.find(attribute);
            rows.push_back({id < 0 ? -key : id * 100 + key, attribute, value,
                            imposed == inherited.end() ? value : imposed->second, imposed == inherited.end() ? 0 : 50});
            ++key;
        }
        return UserRows(id, rows);
    }

    // The access groups: the new object's default is "Unrestricted" (1).
    void AnswerAccessGroups()
    {
        transport.AnswerContaining("SqlQuery", "FROM AccessGroups",
                                   RowsReply(Table({"id:int", "Name", "SystemGroup:int"},
                                                   {{"1", "Unrestricted", "1"}, {"2", "Lobby Staff", "0"}})),
                                   -1);
        transport.AnswerContaining("SqlQuery", "table_info('Permissions')", PermissionSchema(), -1);
    }

    // Group Ward (50) holding Bob (31) and the logged-in Dee (33); Cy (32) at the top.
    void AnswerUsers()
    {
        transport.AnswerContaining("SqlQuery", "FROM UserLogin", RowsReply(Table({"UserId:int"}, {{"33"}})), -1);
        transport.AnswerContaining("SqlQuery", "FROM UserTree",
                                   RowsReply(Table({"userid:int", "parentid:int"},
                                                   {{"50", "0"}, {"31", "50"}, {"32", "0"}, {"33", "50"}})),
                                   -1);
        transport.AnswerContaining(
            "SqlQuery", "[Value] FROM Users WHERE [Attribute]='Name'",
            RowsReply(Table({"UserId:int", "Value"}, {{"50", "Ward"}, {"31", "Bob"}, {"32", "Cy"}, {"33", "Dee"}})), -1);
        transport.AnswerContaining(
            "SqlQuery", "[Value] FROM Users WHERE [Attribute]='Type'",
            RowsReply(Table({"UserId:int", "Value"}, {{"50", "Group"}, {"31", "User"}, {"32", "User"}, {"33", "User"}})), -1);
    }

    // A new user (or group) below the users folder, of the server's defaults with the changes.
    CUserConfiguration& MakeNew(int kind, const std::map<std::string, std::string>& changes = {})
    {
        std::map<std::string, std::string> rows = changes;
        if (kind == int(KIND_USER_GROUP)) rows.emplace("Type", "Group");
        transport.AnswerContaining("execute", "UserDefaults", ExecReply(PageRows(-1, rows)));
        AnswerAccessGroups();
        transport.Answer("SqlQuery", "0", -1);
        if (kind == int(KIND_USER_GROUP))
            config = std::make_unique<CUserGroupConfiguration>(&server, 0);
        else
            config = std::make_unique<CUserConfiguration>(&server, 0, kind);
        Loaded();
        return Ready(changes);
    }

    // An existing user (or group) of the id in group 50.
    CUserConfiguration& MakeExisting(int64_t id, int kind, const std::map<std::string, std::string>& changes,
                                     const std::map<std::string, std::string>& inherited = {})
    {
        std::map<std::string, std::string> rows = changes;
        if (kind == int(KIND_USER_GROUP)) rows.emplace("Type", "Group");
        if (kind == int(KIND_USER_GROUP))
            config = Existing<CUserGroupConfiguration>(id, 50, PageRows(id, rows, inherited), kind);
        else
            config = Existing(id, 50, PageRows(id, rows, inherited), kind);
        return Ready(changes);
    }

    // The object named as its rows, allowed to be saved; a cancel's integrity check finds nothing.
    CUserConfiguration& Ready(const std::map<std::string, std::string>& changes)
    {
        if (auto name = changes.find("Name"); name != changes.end()) config->Name = name->second;
        config->PermissionNames = {"Connect", "Create Users", "Edit Users"};
        transport.AnswerContaining("execute", "IntegrityCheck", "0", -1);
        return *config;
    }

    // A new sheet, empty, starting on the page of the index; the pages join it in the order added.
    void MakeSheet(unsigned startPage = 0)
    {
        sheet.reset();
        pages.clear();
        sheet = std::make_unique<CUserPagesSheet>("User Properties", nullptr, startPage);
    }

    // The page under the header strings of the numbers given.
    template <class Page>
    Page& AddPage(int headerTitle = 1, int headerSubTitle = 2)
    {
        if (!sheet) MakeSheet();
        auto page = std::make_unique<Page>(headerTitle, headerSubTitle);
        page->m_pWizard = sheet.get();
        page->m_pConfig = config.get();
        sheet->AddPage(*page);
        Page& added = *page;
        pages.push_back(std::move(page));
        return added;
    }

    void AddStandIn(int dialogId)
    {
        if (!sheet) MakeSheet();
        pages.push_back(std::make_unique<CStandInPage>(dialogId));
        sheet->AddPage(*pages.back());
    }

    // Runs the sheet modally; the steps work it while it is open. Its result.
    int Run(std::function<void()> steps)
    {
        prompts.ExpectDialog("PropertySheet", [steps](QDialog& dialog) {
            dialog.show();
            QCoreApplication::processEvents();
            steps();
            return dialog.result();
        });
        return sheet->DoModal();
    }

    QPushButton* Button(int id) const { return sheet->findChild<QPushButton*>(QString::number(id)); }
    void Click(int id)
    {
        QTest::mouseClick(Button(id), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Clicks a check box or radio button of the shown page on its box.
    void Check(int id)
    {
        QAbstractButton* button = Control<QAbstractButton>(id);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
        QCoreApplication::processEvents();
    }
    int ShownPage() const { return sheet->GetActivePage() ? sheet->GetActivePage()->GetDialogId() : 0; }
    // Back, Next, Finish as 1 (enabled) or 0.
    std::string Buttons() const
    {
        std::string state;
        for (int id : {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH}) state += Button(id)->isEnabled() ? "1" : "0";
        return state;
    }
    // A new user with a badge, a Windows log-in and own display clients, and its five pages; the
    // dialog ids in order.
    std::vector<int> UserWithPages();
    // An existing group whose terminal effects and Windows user name a group above imposes, and
    // its three pages; the dialog ids in order.
    std::vector<int> GroupWithPages();

    // Shows the page of the dialog id as the sheet does.
    void Show(int dialog)
    {
        for (int index = 0; index < sheet->GetPageCount(); ++index)
            if (sheet->GetPage(index)->GetDialogId() == dialog) sheet->SetActivePage(index);
        QCoreApplication::processEvents();
    }
    std::string DumpShown() const { return "buttons " + Buttons() + "\n" + DumpDialog(*sheet->GetActivePage()->GetWindow()); }
    template <class T>
    T* Control(int id) const
    {
        return sheet->GetActivePage()->Item<T>(id);
    }

    std::unique_ptr<CUserConfiguration> config;
    std::vector<std::unique_ptr<CWizardPage>> pages;
    std::unique_ptr<CWizardSheet> sheet;
};

inline std::vector<int> CUserPagesFixture::UserWithPages()
{
    MakeNew(int(KIND_USER), {{"Name", "Ann"}, {"CardNumber", "0042"}, {"WindowsUsername", "nurse"},
                             {"WindowsPassword", ScramblePassword("pw")}, {"Domain", "WARD"},
                             {"SelectTerminalServerGroups", "YES"}, {"AllowShadow", "ASK"}});
    AnswerUsers();
    transport.Answer("SqlQuery", "0", -1);
    MakeSheet();
    AddPage<CUserPropWizardReplacement>(274, 275);
    AddPage<CUserPropWizardDeviceInfo>(259, 260);
    AddPage<CUserPropWizardUserSpecificTSG>(263, 264);
    AddPage<CUserPropWizardLogin>(239, 240);
    AddPage<CUserPropWizardOptions>(249, 250);
    return {IDD_USER_REPLACEMENT, IDD_USER_DEVICE_INFO, IDD_USER_SPECIFIC_TSG, IDD_USER_LOGIN, IDD_USER_OPTIONS};
}

inline std::vector<int> CUserPagesFixture::GroupWithPages()
{
    MakeExisting(60, int(KIND_USER_GROUP), {{"Name", "Nurses"}, {"SelectTerminalServerGroups", "YES"}},
                 {{"TerminalEffects", "0"}, {"WindowsUsername", ""}});
    MakeSheet();
    AddPage<CUserPropWizardUserSpecificTSG>(253, 254);
    AddPage<CUserPropWizardLogin>(245, 246);
    AddPage<CUserPropWizardOptions>(255, 256);
    return {IDD_USER_SPECIFIC_TSG, IDD_USER_LOGIN, IDD_USER_OPTIONS};
}
