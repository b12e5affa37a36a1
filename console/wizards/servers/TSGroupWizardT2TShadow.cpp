/*
 * Lets the user choose which terminals may be shadowed and whether shadowing is interactive.
 * OnSetActive reads the terminal tree and names from the server, then turns the stored id list
 * into m_allTerminals, m_chosen and m_groupChosen, from which Show paints the controls. The click
 * handlers change those members, call Store to write them to Data, and then call Show. Store has
 * to come before Show, because Show sets the Interactive box from Data and would drop a tick that
 * is not yet stored.
 */
#include "TSGroupWizardT2TShadow.h"

#include "DlgTemplateBuilder.h"
#include "IdList.h"
#include "Server.h"
#include "ServersWizardIds.h"
#include "TSGroupData.h"
#include "TermPropWizardTerminalGroupTree.h"
#include "UserPrompts.h"
#include "VyxIndexedListControl.h"

#include <QCheckBox>
#include <QPushButton>

#include <vector>

CTSGroupWizardT2TShadow::CTSGroupWizardT2TShadow(int headerTitle, int headerSubTitle)
    : CTSGroupWizardPage(IDD_TSGROUP_SHADOW, headerTitle, headerSubTitle)
{
}

void CTSGroupWizardT2TShadow::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddButton("All Terminals Available", BS_AUTOCHECKBOX, QRect(7, 4, 200, 10), IDC_TSGROUP_ALL_TERMINALS);
    builder.AddGroupBox("Terminal to Shadow", 0, QRect(7, 17, 303, 72), -1);
    builder.AddControl<VyxIndexedListControl>(QRect(14, 28, 230, 56), IDC_TSGROUP_SHADOW_LIST);
    builder.AddButton("Add", 0, QRect(252, 28, 50, 14), IDC_TSGROUP_SHADOW_ADD);
    builder.AddButton("Delete", 0, QRect(252, 46, 50, 14), IDC_TSGROUP_SHADOW_DELETE);
    builder.AddGroupBox("Shadow Display Client Options", 0, QRect(7, 93, 303, 30), -1);
    builder.AddButton("Interactive Shadow", BS_AUTOCHECKBOX, QRect(14, 106, 200, 10), IDC_TSGROUP_INTERACTIVE);
    AddStatusLine(builder);
}

void CTSGroupWizardT2TShadow::OnInitDialog()
{
    auto* list = Item<VyxIndexedListControl>(IDC_TSGROUP_SHADOW_LIST);
    list->SetReportView(true);
    list->setHeaderHidden(true);
    list->InsertColumn(0, "", 0, list->viewport()->width());
    // Extended selection lets OnDelete remove several entries in one click.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Handle(Item<QCheckBox>(IDC_TSGROUP_ALL_TERMINALS), &QCheckBox::clicked, [this] {
        m_allTerminals = Item<QCheckBox>(IDC_TSGROUP_ALL_TERMINALS)->isChecked();
        Store();
        Show();
    });
    Handle(Item<QPushButton>(IDC_TSGROUP_SHADOW_ADD), &QPushButton::clicked, [this] { OnAdd(); });
    Handle(Item<QPushButton>(IDC_TSGROUP_SHADOW_DELETE), &QPushButton::clicked, [this] { OnDelete(); });
    Show();
}

void CTSGroupWizardT2TShadow::OnSetActive()
{
    // Must come first: TypeOf and Show look ids up in m_names and m_tree, which this call fills.
    LoadTerminals();
    CTableIdArray chosen;
    Data->GetShadowTerminals(chosen);
    // An empty list or a leading 0 counts as all terminals; 0 is the marker Store writes for that
    // choice, not a terminal id.
    if (chosen.GetSize() > 0 && chosen[0] != 0) {
        m_allTerminals = false;
        m_chosen = chosen;
        // The first id is enough to test, because a group stands alone: OnAdd marks groups
        // NotAllowed once the list has an entry, and a chosen group disables Add.
        m_groupChosen = TypeOf(chosen[0]) == "Group";
    } else {
        m_allTerminals = true;
        m_chosen = CTableIdArray();
        m_groupChosen = false;
    }
    Show();
}

void CTSGroupWizardT2TShadow::LoadTerminals()
{
    m_tree.Clear();
    m_names.Clear();
    if (!Server) return;
    CComSqlQuery findDefault;
    findDefault.SetSql("SELECT TerminalId FROM Terminals WHERE Attribute = 'MAC' AND Value = 'DEFAULT'");
    CDataTable defaults;
    // -1 stands for no default terminal, and the tree query then runs without its WHERE clause.
    // Otherwise that terminal is kept out of the tree.
    const int64_t defaultTerminal =
        Server->Query(findDefault, defaults) && defaults.GetRowCount() > 0 ? defaults.GetInt64At(0, 0) : -1;
    std::string sql = "SELECT tree.terminalid AS TerminalId, tree.parentid AS ParentId, terminals.Value AS Type FROM "
                      "Tree JOIN Terminals ON tree.terminalid = terminals.terminalid AND terminals.attribute = 'Type' "
                      "AND (terminals.Value = 'Group' OR terminals.Value = 'Terminal')";
    if (defaultTerminal != -1) sql += " WHERE tree.terminalid != " + std::to_string(defaultTerminal);
    CComSqlQuery treeQuery;
    treeQuery.SetSql(sql);
    CDataTable tree;
    if (Server->Query(treeQuery, tree) && tree.FindColumn("ParentId")) m_tree.Build(tree, "ParentId", "TerminalId");
    CComSqlQuery namesQuery;
    namesQuery.SetSql("SELECT TerminalId, Value FROM Terminals WHERE Attribute = 'Name'");
    Server->Query(namesQuery, m_names);
    // If the query left the table without its columns, they are added here, so that later lookups
    // by column name still work on an empty table.
    if (!m_names.FindColumn("TerminalId")) m_names.AddColumn("TerminalId", CDataColumn::TypeInt64);
    if (!m_names.FindColumn("Value")) m_names.AddColumn("Value", CDataColumn::TypeString);
    m_names.AddColumn("NotAllowed", CDataColumn::TypeUInt);
    m_names.AddColumn("Type", CDataColumn::TypeString);
    // Copies each terminal's type from the tree result into the names table, so that TypeOf and
    // OnAdd need just the one table. If the tree query gave no Type column, the type is stored as
    // an empty string.
    for (int64_t row = 0; row < m_names.GetRowCount(); ++row) {
        const int64_t id = m_names.GetInt64(row, "TerminalId");
        m_names.SetString(row, "Type", tree.FindColumn("Type") ? tree.LookupStringByInt64("TerminalId", id, "Type") : "");
    }
}

std::string CTSGroupWizardT2TShadow::TypeOf(int64_t id) const
{
    return m_names.FindColumn("Type") ? m_names.LookupStringByInt64("TerminalId", id, "Type") : std::string();
}

// Repaints the page from the members and Data. With all terminals chosen the list is shown empty,
// but m_chosen is kept, so clearing the box brings the earlier choice back until OnSetActive
// reloads it.
void CTSGroupWizardT2TShadow::Show()
{
    Item<QCheckBox>(IDC_TSGROUP_INTERACTIVE)->setChecked(Data->IsShadowInteractive());
    Item<QCheckBox>(IDC_TSGROUP_ALL_TERMINALS)->setChecked(m_allTerminals);
    auto* list = Item<VyxIndexedListControl>(IDC_TSGROUP_SHADOW_LIST);
    list->DeleteAllItems();
    list->setEnabled(!m_allTerminals);
    Item<QPushButton>(IDC_TSGROUP_SHADOW_DELETE)->setEnabled(!m_allTerminals);
    // Add is off while a group is chosen, but Delete stays on so that the group can be taken out
    // again.
    Item<QPushButton>(IDC_TSGROUP_SHADOW_ADD)->setEnabled(!m_allTerminals && !m_groupChosen);
    if (!m_allTerminals)
        for (int64_t id : m_chosen) list->AddItem(m_tree.GetPathName(id, m_names, "TerminalId", "Value", true), id);
    Refresh();
}

void CTSGroupWizardT2TShadow::OnAdd()
{
    // Worked out anew before each pick, since it depends on the list: while the list is empty
    // every row gets 0; with one terminal chosen, groups get 1 and terminals 0.
    for (int64_t row = 0; row < m_names.GetRowCount(); ++row)
        m_names.SetInt(row, "NotAllowed", m_chosen.GetSize() > 0 && m_names.GetString(row, "Type") == "Group" ? 1 : 0);
    CTermPropWizardTerminalGroupTree picker(GetWindow());
    picker.m_pTree = &m_tree;
    picker.m_pNames = &m_names;
    picker.m_strTitle = "Select Terminal or Group";
    // A cancelled pick, an id of 0 or less, or an id already in the list leaves m_chosen as it
    // was.
    if (picker.DoModal() == IDOK && picker.m_nSelectedId > 0 && m_chosen.Find(picker.m_nSelectedId) < 0) {
        m_chosen.Add(picker.m_nSelectedId);
        if (TypeOf(picker.m_nSelectedId) == "Group") m_groupChosen = true;
    }
    Store();
    Show();
}

void CTSGroupWizardT2TShadow::OnDelete()
{
    std::vector<int64_t> selected;
    Item<VyxIndexedListControl>(IDC_TSGROUP_SHADOW_LIST)->GetSelectedIds(selected);
    for (int64_t id : selected) m_chosen.RemoveValue(id);
    // Without this reset, Add would stay disabled after the group was deleted.
    if (m_chosen.GetSize() == 0) m_groupChosen = false;
    Store();
    Show();
}

void CTSGroupWizardT2TShadow::Store()
{
    CTableIdArray stored;
    if (m_allTerminals)
        stored.Add(0);
    else
        stored = m_chosen;
    Data->SetShadowTerminals(stored);
    Data->SetShadowInteractive(Item<QCheckBox>(IDC_TSGROUP_INTERACTIVE)->isChecked());
}

// -1 means no page follows; NextEnabled tests the same condition, so the two must change together.
int CTSGroupWizardT2TShadow::NextPage() { return Data->UsesOverlays() ? IDD_TSGROUP_OVERLAY_LAYOUT : -1; }

int CTSGroupWizardT2TShadow::BackPage() { return IDD_TSGROUP_OPTIONS; }

bool CTSGroupWizardT2TShadow::NextEnabled() { return Data->UsesOverlays(); }
