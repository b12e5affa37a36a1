/*
 * Sets a terminal's or terminal group's name, parent group and permissions, and can take over the
 * settings of another terminal. Name and parent go into the configuration as soon as they change,
 * while the copy and the permissions group flag wait until the page is left. Next, Back and Finish
 * share Store, which wraps StoreOrStay in the base class's connection handling; each then decides
 * for itself whether a refused name keeps the user here.
 */
#include "TermPropWizardName.h"

#include "ComSqlQuery.h"
#include "DataTable.h"
#include "DlgTemplateBuilder.h"
#include "GroupPath.h"
#include "NodeConfiguration.h"
#include "ObjectPermissionsDlg.h"
#include "QtText.h"
#include "Server.h"
#include "TermPropWizardTerminalGroupTree.h"
#include "TerminalNames.h"
#include "TerminalWizardIds.h"
#include "Tree.h"
#include "UserPrompts.h"
#include "WizardFinishButton.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

CTermPropWizardName::CTermPropWizardName(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD_NAME, headerTitle, headerSubTitle)
{
}

void CTermPropWizardName::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Terminal Name", 0, QRect(7, 0, 303, 42), IDC_NAME_BOX);
    builder.AddItem(kEditClass, WS_CHILD | WS_VISIBLE, QRect(14, 14, 140, 12), IDC_NAME);
    auto* hint = static_cast<QLabel*>(builder.AddStatic(
        "This must be a unique name using letters, numbers, hyphens (-), and underscores (_) only.", 0,
        QRect(162, 10, 142, 28), IDC_NAME_HINT));
    hint->setWordWrap(true);
    builder.AddGroupBox("Terminal Group", 0, QRect(7, 45, 303, 30), IDC_GROUP_BOX);
    builder.AddItem(kEditClass, WS_CHILD | WS_VISIBLE, QRect(14, 57, 214, 12), IDC_GROUP_PATH);
    builder.AddButton("Change Group", 0, QRect(236, 56, 66, 14), IDC_CHANGE_GROUP);
    builder.AddGroupBox("Copy Settings", 0, QRect(7, 78, 303, 30), IDC_COPY_BOX);
    builder.AddButton("Copy Settings from another Terminal", BS_AUTOCHECKBOX, QRect(14, 91, 200, 10), IDC_COPY_SETTINGS);
    builder.AddButton("Copy From", 0, QRect(236, 89, 66, 14), IDC_COPY_FROM);
    builder.AddButton("Permissions", 0, QRect(7, 115, 66, 14), IDC_PERMISSIONS);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(80, 117, 80, 10), IDC_PERMISSIONS_GROUP);
}

void CTermPropWizardName::OnInitDialog()
{
    auto* name = Item<QLineEdit>(IDC_NAME);
    // The name can be edited only for a new node that is not the default one; without a
    // configuration the field is read-only too.
    name->setReadOnly(!(m_pConfig && m_pConfig->IsNew && !m_pConfig->DefaultNode));
    // What the hint beside the field allows, and nothing else is typed.
    name->setValidator(new QRegularExpressionValidator(QRegularExpression("[\\p{L}\\p{N}_-]*"), name));
    Item<QLineEdit>(IDC_GROUP_PATH)->setReadOnly(true);
    if (Kind() == KIND_TERMINAL) {
        Item<QCheckBox>(IDC_COPY_SETTINGS)->setChecked(false);
        Item<QPushButton>(IDC_COPY_FROM)->setEnabled(false);
        // -1 stands for no source picked, and StoreOrStay copies nothing while it holds.
        m_nCopySourceId = -1;
    } else {
        Item<QGroupBox>(IDC_NAME_BOX)->setTitle("Group Name");
        Item<QPushButton>(IDC_COPY_FROM)->hide();
        Item<QCheckBox>(IDC_COPY_SETTINGS)->hide();
        Item<QGroupBox>(IDC_COPY_BOX)->hide();
    }
    // Here the id is the node's own, so the path leaves it out and ends at its parent.
    // OnChangeGroup passes the chosen group instead and includes it.
    ShowGroupPath(m_pConfig ? m_pConfig->GetId() : -1, false);
    Item<QPushButton>(IDC_PERMISSIONS)->show();
    Item<QCheckBox>(IDC_PERMISSIONS_GROUP)->show();

    // Unlike clicked, textChanged also fires when OnSetActive fills the field, so OnNameChange
    // then writes the same name back and refreshes the Finish button.
    Handle(name, &QLineEdit::textChanged, [this] { OnNameChange(); });
    Handle(Item<QCheckBox>(IDC_COPY_SETTINGS), &QCheckBox::clicked, [this] { OnCopySettings(); });
    Handle(Item<QPushButton>(IDC_CHANGE_GROUP), &QPushButton::clicked, [this] { OnChangeGroup(); });
    Handle(Item<QPushButton>(IDC_COPY_FROM), &QPushButton::clicked, [this] { OnCopyFrom(); });
    Handle(Item<QPushButton>(IDC_PERMISSIONS), &QPushButton::clicked, [this] { OnPermissions(); });
    Handle(Item<QCheckBox>(IDC_PERMISSIONS_GROUP), &QCheckBox::clicked, [this] { OnGroupSetting(); });
}

void CTermPropWizardName::ShowGroupPath(int64_t id, bool includeSelf)
{
    CServer* server = Server();
    // Without a server the path is shown as empty.
    const std::string path = server ? GroupPathName(server, server->TerminalTree, "Terminals", "TerminalId", id, includeSelf) : "";
    Item<QLineEdit>(IDC_GROUP_PATH)->setText(ToQ(path));
}

void CTermPropWizardName::OnSetActive()
{
    if (!m_pConfig) return;
    Item<QLineEdit>(IDC_NAME)->setText(ToQ(m_pConfig->GetName()));
    // What the user types first is the new one's name.
    if (!Item<QLineEdit>(IDC_NAME)->isReadOnly()) Item<QLineEdit>(IDC_NAME)->setFocus();
    Item<QCheckBox>(IDC_PERMISSIONS_GROUP)->setChecked(m_pConfig->GetUseGroupValue("Permissions"));
    UpdatePermissionControls();
}

void CTermPropWizardName::UpdatePermissionControls()
{
    UpdateFirstPageFinishButton(*this, m_pConfig);
    // Permissions that come from a group cannot be edited here. The Group Setting box appears just
    // for a terminal group with its own permissions, as nothing else has members to pass them on
    // to.
    const bool own = m_pConfig && m_pConfig->IsValueFromGroup("Permissions") == 0;
    Item<QCheckBox>(IDC_PERMISSIONS_GROUP)->setVisible(Kind() == KIND_TERMINAL_GROUP && own);
    Item<QPushButton>(IDC_PERMISSIONS)->setEnabled(own);
}

void CTermPropWizardName::OnNameChange()
{
    if (!m_pConfig) return;
    m_pConfig->SetName(FromQ(Item<QLineEdit>(IDC_NAME)->text()));
    UpdateFirstPageFinishButton(*this, m_pConfig);
}

void CTermPropWizardName::OnCopySettings()
{
    Item<QPushButton>(IDC_COPY_FROM)->setEnabled(Item<QCheckBox>(IDC_COPY_SETTINGS)->isChecked());
    // Each click on the box forgets the source, so ticking it again needs a new pick and cannot
    // bring back an old one.
    m_nCopySourceId = -1;
}

void CTermPropWizardName::OnCopyFrom()
{
    CServer* server = Server();
    CDataTable names;
    if (!QueryTerminalNames(server, names)) return;
    CTermPropWizardTerminalGroupTree picker(GetWindow());
    picker.m_strTitle = "Select Terminal";
    picker.m_pTree = &server->TerminalTree;
    picker.m_pNames = &names;
    picker.m_nSelectedId = -1;
    // Cancelling leaves an earlier pick in place. The copy itself waits for StoreOrStay.
    if (picker.DoModal() == IDOK) m_nCopySourceId = picker.m_nSelectedId;
}

void CTermPropWizardName::OnChangeGroup()
{
    CServer* server = Server();
    if (!server) return;
    // The join keeps only the tree rows whose terminal has the Type value Group, so the picker
    // offers groups and not terminals as the new parent.
    CComSqlQuery query;
    query.SetTable("Tree", CConstructSql::StatementSelect);
    query.AddColumn("tree.terminalid");
    query.AddColumn("tree.parentid");
    query.AddJoinOn("Terminals",
                    "tree.terminalid = terminals.terminalid and terminals.attribute = 'Type' and terminals.Value = 'Group'",
                    "", "join");
    CDataTable groups;
    if (!Query(query, groups)) return;
    CTree tree;
    tree.Build(groups, "ParentId", "TerminalId");
    CDataTable names;
    if (!QueryTerminalNames(server, names)) return;

    CTermPropWizardTerminalGroupTree picker(GetWindow());
    picker.m_pTree = &tree;
    picker.m_pNames = &names;
    picker.m_nSelectedId = m_pConfig->GetParentId();
    if (picker.DoModal() != IDOK) return;
    const int64_t chosen = picker.m_nSelectedId;
    const int64_t own = m_pConfig->GetId();
    // The node itself cannot be its own parent, and choosing the present parent changes nothing;
    // both end without a message.
    if (chosen == own || chosen == m_pConfig->GetParentId()) return;
    CInt64Array below;
    // A group must not move below itself, or the tree would hold a loop. If 10 contains 12 and 12
    // contains 15, choosing 15 as the parent of 10 is refused.
    tree.GetDescendants(own, below);
    if (below.Find(chosen) >= 0) {
        UserPrompts().MessageBox("Cannot copy. The destination group is a subgroup of the source group",
                                 "Error Copying Group", MB_OK);
        return;
    }
    m_pConfig->SetParentId(chosen);
    ShowGroupPath(chosen, true);
}

void CTermPropWizardName::OnPermissions()
{
    if (!m_pConfig) return;
    CObjectPermissionsDlg dialog(GetWindow());
    dialog.Server = Server();
    // The dialog gets a pointer to the configuration's own permissions, not a copy, so the
    // configuration must outlive it; the modal call sees to that.
    dialog.Permissions = &m_pConfig->Permissions;
    dialog.ObjectId = m_pConfig->GetId();
    dialog.ObjectType = "terminal";
    dialog.DoModal();
}

void CTermPropWizardName::OnGroupSetting() { UpdatePermissionControls(); }

// Returns 1 when the name is refused and the user should stay, and 0 when the page is stored. It
// needs a configuration, which Store checks first.
int CTermPropWizardName::StoreOrStay()
{
    // Only a new node's name is checked, since OnInitDialog makes the field read-only for existing
    // ones.
    if (m_pConfig->IsNew) {
        std::string message;
        if (!m_pConfig->CheckName(message, false)) {
            UserPrompts().MessageBox(message, "Corviskline", MB_OK);
            return 1;
        }
    }
    // A ticked box without a picked source counts as no copy. When a copy is made, the permissions
    // flag is not written, so the box on this page does not override what was copied.
    if (Item<QCheckBox>(IDC_COPY_SETTINGS)->isChecked() && m_nCopySourceId != -1) {
        m_pConfig->CopyFrom(m_nCopySourceId);
        // Copied once: leaving the page again keeps what later pages changed.
        m_nCopySourceId = -1;
    } else {
        // The value is written empty; what this call passes on is the state of the box, as the
        // group flag.
        m_pConfig->SetValue("Permissions", "", Item<QCheckBox>(IDC_PERMISSIONS_GROUP)->isChecked());
    }
    return 0;
}

// Gives three outcomes: no value when StoreKeepingConnection fails, 1 for a refused name, and 0
// when stored or when there is no configuration.
std::optional<int> CTermPropWizardName::Store()
{
    if (!m_pConfig) return 0;
    int result = 0;
    if (!StoreKeepingConnection([&] { result = StoreOrStay(); })) return std::nullopt;
    return result;
}

int CTermPropWizardName::OnWizardNext()
{
    const std::optional<int> stored = Store();
    // -1 keeps the wizard on this page. The empty result is tested first, because reading it would
    // be undefined.
    if (!stored || *stored == 1) return -1;
    return Kind() == KIND_TERMINAL_GROUP ? IDD_TERMINAL_OPTIONS : 0;
}

int CTermPropWizardName::OnWizardBack()
{
    // Going back is allowed with a refused name, so the result 1 is ignored here; only a failed
    // StoreKeepingConnection holds the user on the page.
    if (!Store()) return -1;
    return 0;
}

bool CTermPropWizardName::OnWizardFinish()
{
    const std::optional<int> stored = Store();
    // Nothing is saved unless the page was stored first, so a refused name never reaches
    // SaveConfiguration from here.
    if (!stored || *stored == 1) return false;
    return SaveConfiguration();
}
