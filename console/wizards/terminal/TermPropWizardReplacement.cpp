/*
 * Turns the configuration of a new terminal into that of an existing one, so that the new hardware
 * takes its place. OnInitDialog reads the tree and the names once, and OnChooseTerminal lets the
 * user pick from them and keeps the choice in m_nReplaceId, where -1 means none. Nothing in the
 * configuration changes until Next or Finish calls ApplyReplacement, which locks the chosen
 * terminal, loads it and puts the new MAC and model over it.
 */
#include "TermPropWizardReplacement.h"

#include "ComSqlQuery.h"
#include "DlgTemplateBuilder.h"
#include "NodeConfiguration.h"
#include "QtText.h"
#include "Server.h"
#include "TermPropWizardTerminalGroupTree.h"
#include "TerminalConfiguration.h"
#include "TerminalNames.h"
#include "TerminalWizardIds.h"
#include "TreeNode.h"
#include "UserPrompts.h"
#include "WizardFinishButton.h"
#include "WizardSheet.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

// These have the values of the Windows constants of the same names.
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr int IDRETRY = 4;

}  // namespace

CTermPropWizardReplacement::CTermPropWizardReplacement(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD_REPLACEMENT, headerTitle, headerSubTitle)
{
}

void CTermPropWizardReplacement::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddStatic("Terminal was booted from Server", 0, QRect(14, 8, 290, 8), IDC_BOOTED_FROM);
    builder.AddButton("Replace an Existing Terminal ", BS_AUTOCHECKBOX, QRect(14, 28, 200, 10), IDC_REPLACE);
    builder.AddButton("Choose Terminal to Replace", 0, QRect(28, 44, 110, 14), IDC_CHOOSE_REPLACED);
    builder.AddStatic("Terminal to replace:", 0, QRect(28, 68, 80, 8), IDC_REPLACED_LABEL);
    builder.AddStatic("", 0, QRect(110, 68, 200, 8), IDC_REPLACED_PATH);
}

void CTermPropWizardReplacement::OnInitDialog()
{
    CServer* server = Server();
    Item<QLabel>(IDC_BOOTED_FROM)->setText(server ? ToQ("Terminal was booted from Server '" + server->GetName() + "'") : "");

    CComSqlQuery running;
    running.SetTable("MonitorConnections", CConstructSql::StatementSelect);
    running.AddColumn("TerminalId");
    running.AddWhereString("State", "UP", "=", "and", true);
    CDataTable up;
    Query(running, up);

    // Rows are removed from the last to the first, so a removal does not shift the rows still to
    // be tested. The tree is built only afterwards, so running terminals never reach the picker.
    CDataTable tree;
    QueryTerminalTree(server, tree);
    // A running terminal cannot be replaced.
    for (int64_t row = tree.GetRowCount() - 1; row >= 0; --row)
        if (up.FindRowInt64("TerminalId", tree.GetInt64(row, "TerminalId")) >= 0) tree.RemoveRows(row, 1);
    m_tree.Build(tree, "ParentId", "TerminalId");

    // The names serve both the picker and ApplyReplacement, which looks up the name of the
    // replaced terminal here.
    QueryTerminalNames(server, m_names);
    MarkTerminalsAllowed(server, m_names);

    Handle(Item<QCheckBox>(IDC_REPLACE), &QCheckBox::clicked, [this] { OnReplaceCheck(); });
    Handle(Item<QPushButton>(IDC_CHOOSE_REPLACED), &QPushButton::clicked, [this] { OnChooseTerminal(); });
}

void CTermPropWizardReplacement::OnSetActive()
{
    UpdateFirstPageFinishButton(*this, m_pConfig);
    Item<QCheckBox>(IDC_REPLACE)->setChecked(false);
    Item<QPushButton>(IDC_CHOOSE_REPLACED)->setEnabled(false);
    Item<QLabel>(IDC_REPLACED_LABEL)->hide();
    Item<QLabel>(IDC_REPLACED_PATH)->clear();
}

void CTermPropWizardReplacement::OnReplaceCheck()
{
    const bool checked = Item<QCheckBox>(IDC_REPLACE)->isChecked();
    Item<QPushButton>(IDC_CHOOSE_REPLACED)->setEnabled(checked);
    if (!checked) m_nReplaceId = -1;
}

void CTermPropWizardReplacement::OnChooseTerminal()
{
    if (!Server()) return;
    CTermPropWizardTerminalGroupTree picker(GetWindow());
    picker.m_strTitle = "Select Terminal to replace";
    picker.m_pTree = &m_tree;
    picker.m_pNames = &m_names;
    picker.m_nSelectedId = -1;
    // Cancelling the picker leaves m_nReplaceId alone, so an earlier choice stays and its path is
    // shown again below.
    if (picker.DoModal() == IDOK) {
        m_nReplaceId = picker.m_nSelectedId;
        // A terminal cannot replace itself, so this choice counts as none and the box is cleared.
        if (m_nReplaceId == m_pConfig->GetId()) {
            m_nReplaceId = -1;
            Item<QCheckBox>(IDC_REPLACE)->setChecked(false);
        }
    }
    auto* label = Item<QLabel>(IDC_REPLACED_LABEL);
    auto* path = Item<QLabel>(IDC_REPLACED_PATH);
    if (m_nReplaceId == -1) {
        label->hide();
        path->clear();
        return;
    }
    label->show();
    path->setText(ToQ(m_tree.GetPathName(m_nReplaceId, m_names, "TerminalId", "Value", true)));
}

// Returns false with the configuration unchanged when there is no terminal, server, choice or own
// MAC, when the lock is given up, when the replaced terminal has no Model row, or when the user
// declines a model mismatch. Once the lock is held, each of those failures releases it before
// returning.
bool CTermPropWizardReplacement::ApplyReplacement()
{
    auto* terminal = dynamic_cast<CTerminalConfiguration*>(m_pConfig);
    if (!terminal || !Server() || m_nReplaceId == -1) return false;
    // The MAC and, further down, the model are copied now because LoadAll later loads the replaced
    // terminal into this same object.
    const std::string mac = terminal->GetOwnValue("MAC");
    if (mac.empty()) return false;
    const std::string name = m_names.LookupStringByInt64("TerminalId", m_nReplaceId, "Value");
    const std::string model = terminal->GetModel();

    // A wizard ended while a question is open replaces nothing, whatever the answer.
    while (!terminal->Lock(m_nReplaceId))
        if (AskInWizard(GetWindow(), "Unable to Lock Terminal", "ERROR", MB_RETRYCANCEL) != IDRETRY) return false;

    CComSqlQuery query;
    query.SetTable("Terminals", CConstructSql::StatementSelect);
    query.AddColumn("Value");
    query.AddWhereString("Attribute", "Model", "=", "and", true);
    query.AddWhereInt64("TerminalId", m_nReplaceId, "=", "and");
    CDataTable rows;
    Query(query, rows);
    // Without a Model row there is nothing to compare the new model with, so the replacement is
    // given up.
    if (rows.GetRowCount() == 0) {
        terminal->Unlock(m_nReplaceId);
        return false;
    }
    const std::string replacedModel = rows.GetString(0, "Value");
    if (replacedModel != model &&
        AskInWizard(GetWindow(), "Replacing " + replacedModel + " with " + model + "\nAre You Sure?", "Model Mismatch",
                    MB_YESNO) != IDYES) {
        terminal->Unlock(m_nReplaceId);
        return false;
    }
    // Loading comes first; the MAC, model, id and name set after it would otherwise be at risk of
    // being overwritten.
    terminal->LoadAll(m_nReplaceId);
    terminal->SetValue("MAC", mac, false);
    terminal->SetModel(model);
    terminal->SetNodeId(m_nReplaceId);
    terminal->SetName(name);
    // The object now stands for an existing terminal, and the lock taken above is kept rather than
    // released here.
    terminal->IsNew = false;
    terminal->LockedByMe = true;
    // The replaced terminal stays in its own group and takes that group's values again.
    int64_t parent = terminal->GetParentId();
    // When the node is not found or has no parent, the parent id already in the configuration is
    // used.
    if (const CTreeNode* node = m_tree.FindNode(m_nReplaceId); node && node->GetParent()) parent = node->GetParent()->GetId();
    // Both ids get the same value, so comparing them shows no change of group.
    terminal->LoadedParentId = parent;
    terminal->SetParentId(parent);
    return true;
}

int CTermPropWizardReplacement::OnWizardNext()
{
    // A failed replacement goes on creating a new terminal.
    if (Item<QCheckBox>(IDC_REPLACE)->isChecked()) ApplyReplacement();
    return 0;
}

// Unlike Next, Finish stops when the replacement fails, and nothing is saved. This includes a
// checked box with no terminal chosen.
bool CTermPropWizardReplacement::OnWizardFinish()
{
    if (Item<QCheckBox>(IDC_REPLACE)->isChecked() && !ApplyReplacement()) return false;
    return SaveConfiguration();
}
