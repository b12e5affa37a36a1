/*
 * Lets the card number of a new user go to an existing one by turning the configuration being
 * edited into that user. OnInitDialog reads the users and groups from the server into a tree and a
 * name table, OnAssign lets one be picked into m_nReplaceId, and leaving the page by Next or
 * Finish calls ApplyReplacement. That locks the chosen user, loads it over the new one and puts
 * the card number in. An m_nReplaceId of -1 means no user is chosen.
 */
#include "UserPropWizardReplacement.h"

#include "ComSqlQuery.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "TermPropWizardTerminalGroupTree.h"
#include "TreeNode.h"
#include "UserConfiguration.h"
#include "UserIds.h"
#include "UserPrompts.h"
#include "WizardFinishButton.h"
#include "WizardSheet.h"

#include <QLabel>
#include <QPushButton>

namespace {

// These two have the values of the Windows message box constants of the same names.
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr int IDRETRY = 4;

// Every table a user's edit holds, kept while the chosen user is loaded over them.
struct HeldTables
{
    // Takes copies, so it must be built before the tables are cleared.
    explicit HeldTables(const CUserConfiguration& user)
        : properties(user.Properties), overrides(user.Overrides), permissions(user.Permissions), schedule(user.Schedule)
    {
    }
    // Puts back all four tables together; a table added to the edit has to be added here, in the
    // constructor and in ClearTables.
    void RestoreTo(CUserConfiguration& user) const
    {
        user.Properties = properties;
        user.Overrides = overrides;
        user.Permissions = permissions;
        user.Schedule = schedule;
    }

    CPropertyTable properties;
    COverrideConfigurationTable overrides;
    CObjectPermissions permissions;
    CEventScheduleUserConfiguration schedule;
};

// A select of the columns of the table.
CComSqlQuery Select(const char* table, std::initializer_list<const char*> columns)
{
    CComSqlQuery query;
    query.SetTable(table, CConstructSql::StatementSelect);
    for (const char* column : columns) query.AddColumn(column);
    return query;
}

// Empties every table of the edit, so that a load replaces the new user's added rows instead of
// leaving them to be inserted beside the loaded ones.
void ClearTables(CUserConfiguration& user)
{
    user.Properties.Clear();
    user.Overrides.Clear();
    user.Permissions.Rows.Clear();
    user.Schedule.Rows.Clear();
}

}  // namespace

CUserPropWizardReplacement::CUserPropWizardReplacement(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD_USER_REPLACEMENT, headerTitle, headerSubTitle)
{
}

void CUserPropWizardReplacement::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddStatic("New Card Number used", 0, QRect(14, 6, 290, 16), IDC_NEW_CARD_NUMBER);
    builder.AddStatic("No Sentrel User has this card number. Assign it to an existing user, or choose Next to "
                      "create a new user with it.",
                      0, QRect(14, 26, 290, 18), -1)
        ->setProperty("wordWrap", true);
    builder.AddButton("Assign Card Number to Existing User", 0, QRect(14, 52, 150, 14), IDC_ASSIGN_TO_EXISTING);
    builder.AddStatic("Sentrel User to replace:", 0, QRect(14, 76, 90, 8), IDC_REPLACED_USER_LABEL);
    builder.AddStatic("", 0, QRect(106, 76, 200, 8), IDC_REPLACED_USER_PATH);
}

void CUserPropWizardReplacement::OnInitDialog()
{
    CDataTable loggedIn;
    CComSqlQuery logins = Select("UserLogin", {"UserId"});
    Query(logins, loggedIn);

    CDataTable treeRows;
    CComSqlQuery tree = Select("UserTree", {"usertree.userid", "usertree.parentid"});
    // Users holds one row per attribute, so the join on the Type row gives each tree entry one
    // match and drops entries that are neither group nor user.
    tree.AddJoinOn("Users",
                   "usertree.userid = users.userid and users.attribute = 'Type' and "
                   "(users.Value = 'Group' or users.Value = 'User')",
                   "", "join");
    Query(tree, treeRows);
    // A logged-in user keeps the card it has.
    for (int64_t row = treeRows.GetRowCount() - 1; row >= 0; --row)
        if (loggedIn.FindRowInt64("UserId", treeRows.GetInt64(row, "UserId")) >= 0) treeRows.RemoveRows(row, 1);
    // Built only once the rows of logged-in users are gone. The loop above runs from the last row
    // down, so a removal does not shift rows still to be visited.
    m_tree.Build(treeRows, "ParentId", "UserId");

    CComSqlQuery names = Select("Users", {"UserId", "Value"});
    names.AddWhereString("Attribute", "Name", "=", "and", true);
    Query(names, m_names);
    CDataTable types;
    CComSqlQuery kinds = Select("Users", {"UserId", "Value"});
    kinds.AddWhereString("Attribute", "Type", "=", "and", true);
    Query(kinds, types);
    m_names.AddColumn("NotAllowed", 2);
    // NotAllowed is 0 only where the type is "User". Groups get 1: they are in the tree as parents
    // of users, not as owners of a card.
    for (int64_t row = 0; row < m_names.GetRowCount(); ++row) {
        const std::string type = types.LookupStringByInt64("UserId", m_names.GetInt64(row, "UserId"), "Value");
        m_names.SetInt(row, "NotAllowed", type == "User" ? 0 : 1);
    }

    const std::string card = m_pConfig ? m_pConfig->GetValue("CardNumber") : std::string();
    Item<QLabel>(IDC_NEW_CARD_NUMBER)->setText(ToQ("New Card Number : " + card + "\n"));
    Handle(Item<QPushButton>(IDC_ASSIGN_TO_EXISTING), &QPushButton::clicked, [this] { OnAssign(); });
}

void CUserPropWizardReplacement::OnSetActive()
{
    Item<QLabel>(IDC_REPLACED_USER_LABEL)->setVisible(m_nReplaceId != -1);
    UpdateButtons();
}

void CUserPropWizardReplacement::UpdateButtons()
{
    // A chosen user brings its own name, so Finish may save it; a new user needs the name page.
    CWizardSheet* sheet = GetParentSheet();
    if (!sheet) return;
    // With a user chosen both buttons are set outright; otherwise FinishButtonFlags decides about
    // Finish from the configuration.
    sheet->SetWizardButtons(m_nReplaceId != -1 ? PSWIZB_NEXT | PSWIZB_FINISH : FinishButtonFlags(m_pConfig, PSWIZB_NEXT));
}

void CUserPropWizardReplacement::OnAssign()
{
    if (!m_pConfig || !Server()) return;
    CTermPropWizardTerminalGroupTree picker(GetWindow());
    picker.m_strTitle = "Select Sentrel User to replace";
    picker.m_strKeyColumn = "UserId";
    picker.m_strTopText = "Users";
    // The picker works on this page's own tree and names, which OnInitDialog has filled.
    picker.m_pTree = &m_tree;
    picker.m_pNames = &m_names;
    picker.m_nSelectedId = m_nReplaceId;
    // Cancel keeps the earlier choice. Picking the object being edited counts as no choice and
    // gives -1, since it cannot replace itself.
    if (picker.DoModal() == IDOK) m_nReplaceId = picker.m_nSelectedId == m_pConfig->GetId() ? -1 : picker.m_nSelectedId;
    auto* label = Item<QLabel>(IDC_REPLACED_USER_LABEL);
    auto* path = Item<QLabel>(IDC_REPLACED_USER_PATH);
    label->setVisible(m_nReplaceId != -1);
    path->setText(m_nReplaceId == -1 ? QString() : ToQ(m_tree.GetPathName(m_nReplaceId, m_names, "UserId", "Value", true)));
    UpdateButtons();
}

// The order matters: lock first, save the card number and tables, clear, load, check the result,
// and only then take over the identity of the chosen user. False means the object still stands for
// the new user.
bool CUserPropWizardReplacement::ApplyReplacement()
{
    auto* user = dynamic_cast<CUserConfiguration*>(m_pConfig);
    if (!user || !Server() || m_nReplaceId == -1) return false;
    // The work is done once. Going on with Next and later coming back to this page must not lock
    // and load again over edits made since.
    if (m_bReplaced) return true;
    // A wizard ended while the question is open replaces nothing, whatever the answer.
    while (!user->Lock(m_nReplaceId))
        if (AskInWizard(GetWindow(), "Unable to Lock User", "ERROR", MB_RETRYCANCEL) != IDRETRY) return false;

    // Read before ClearTables, which empties the properties it comes from.
    const std::string card = user->GetValue("CardNumber");
    // The user stays in its own group and takes that group's values, as it would when edited.
    int64_t parent = user->GetParentId();
    if (const CTreeNode* node = m_tree.FindNode(m_nReplaceId); node && node->GetParent())
        parent = node->GetParent()->GetId();

    const HeldTables held(*user);
    ClearTables(*user);
    user->Load(m_nReplaceId);
    // A lost connection or a user without a Name counts as a failed load. The tables are put back
    // and the lock is released. The id, parent and flags are set only below, so they need no
    // undoing here.
    if (!user->IsConnected() || user->Properties.FindAttribute("Name") < 0) {
        held.RestoreTo(*user);
        user->Unlock(m_nReplaceId);
        return false;
    }
    user->SetNodeId(m_nReplaceId);
    // The loaded and the current parent get the same value, so the two do not differ just because
    // of the replacement.
    user->LoadedParentId = parent;
    user->SetParentId(parent);
    // The load brought in the chosen user's own card number, or none at all, so the new one is
    // either set over it or added.
    if (user->HasAttribute("CardNumber"))
        user->SetValue("CardNumber", card, false);
    else
        user->AddAttribute("CardNumber", card, "string", false);
    user->SetName(user->GetOwnValue("Name"));
    // From here on the object counts as an existing user, and LockedByMe records the lock taken
    // above.
    user->IsNew = false;
    user->LockedByMe = true;
    m_bReplaced = true;
    return true;
}

int CUserPropWizardReplacement::OnWizardNext()
{
    // A failed replacement goes on creating a new user with the card.
    if (m_nReplaceId != -1) ApplyReplacement();
    return 0;
}

// Stricter than Next: if the replacement fails nothing is saved, since Finish would otherwise
// store a new user in place of the chosen one.
bool CUserPropWizardReplacement::OnWizardFinish()
{
    if (m_nReplaceId != -1 && !ApplyReplacement()) return false;
    return SaveConfiguration();
}
