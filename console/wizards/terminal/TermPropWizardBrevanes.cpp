/*
 * Keeps two lists in step with one selection object: the servers still available, and the chosen
 * ones in their order. Rows carry an index into m_available or m_selected as item data, and the
 * handlers turn that data back into ids through those arrays. A change goes into m_selected first,
 * then to the configuration through StoreSettings; FillLists redraws both lists from m_selected.
 * OnMove is the exception: it reorders the rows in place and renumbers their data itself. When the
 * value comes from a group, UpdateControls locks the controls that would change it.
 */
#include "TermPropWizardBrevanes.h"

#include "AdminWindows.h"
#include "ArrowIcons.h"
#include "DlgTemplateBuilder.h"
#include "NodeConfiguration.h"
#include "VyxListBox.h"
#include "VyxListControl.h"
#include "WizardFinishButton.h"
#include "WizardSheet.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>

#include <vector>

namespace {

// One key serves the selection object and the group queries, so both speak of the same setting.
constexpr const char* kAttribute = "Brevanes";

} // namespace

CTermPropWizardBrevanes::CTermPropWizardBrevanes(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD, headerTitle, headerSubTitle)
{
}

void CTermPropWizardBrevanes::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddStatic("Available Corviskline Servers", 0, QRect(7, 0, 120, 8), -1);
    m_availableList = builder.AddControl<VyxListBox>(QRect(7, 10, 120, 106), IDC_AVAILABLE_BREVANES);
    builder.AddButton("Add", 0, QRect(134, 22, 44, 24), IDC_ADD_BREVANE);
    builder.AddButton("Remove", 0, QRect(134, 52, 44, 24), IDC_REMOVE_BREVANE);
    builder.AddStatic("Selected Corviskline Servers", 0, QRect(185, 0, 125, 8), -1);
    m_selectedList = builder.AddControl<VyxListControl>(QRect(185, 10, 125, 106), IDC_SELECTED_BREVANES);
    builder.AddButton("UP", 0, QRect(200, 120, 44, 22), IDC_BREVANE_UP);
    builder.AddButton("DOWN", 0, QRect(252, 120, 44, 22), IDC_BREVANE_DOWN);
    builder.AddButton("Edit Server List", 0, QRect(7, 122, 70, 14), IDC_EDIT_BREVANE_LIST);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(84, 124, 70, 10), IDC_BREVANES_GROUP);
}

void CTermPropWizardBrevanes::OnInitDialog()
{
    const std::pair<int, int> icons[] = {
        {IDC_ADD_BREVANE, 318}, {IDC_REMOVE_BREVANE, 317}, {IDC_BREVANE_UP, 316}, {IDC_BREVANE_DOWN, 315}};
    for (const auto& [id, icon] : icons) SetArrowIcon(*Item<QPushButton>(id), icon);
    m_availableList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With sorting on, a row's position need not match its index in m_available, which is why the
    // handlers read item data and not row numbers.
    m_availableList->setSortingEnabled(true);
    m_selectedList->SetReportView(true);
    m_selectedList->header()->hide();
    m_selectedList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Handle(Item<QPushButton>(IDC_ADD_BREVANE), &QPushButton::clicked, [this] { OnAdd(); });
    Handle(Item<QPushButton>(IDC_REMOVE_BREVANE), &QPushButton::clicked, [this] { OnRemove(); });
    Handle(Item<QPushButton>(IDC_BREVANE_UP), &QPushButton::clicked, [this] { OnMove(true); });
    Handle(Item<QPushButton>(IDC_BREVANE_DOWN), &QPushButton::clicked, [this] { OnMove(false); });
    Handle(Item<QPushButton>(IDC_EDIT_BREVANE_LIST), &QPushButton::clicked, [this] { OnEditServerList(); });
    Handle(Item<QCheckBox>(IDC_BREVANES_GROUP), &QCheckBox::clicked, [this] { OnGroupSetting(); });
    // A double click runs the button's handler, so it acts on all selected rows, not just the
    // clicked one.
    Handle(m_availableList, &VyxListBox::itemDoubleClicked, [this] { OnAdd(); });
    Handle(m_selectedList, &VyxListControl::doubleClicked, [this] { OnRemove(); });
    if (!m_pConfig) return;
    // Bound here once, before the first LoadSelection; OnSetActive relies on it.
    m_selection.SetConfiguration(m_pConfig, kAttribute);
    if (IsGroup()) Item<QCheckBox>(IDC_BREVANES_GROUP)->setChecked(m_pConfig->GetUseGroupValue(kAttribute));
    // A configuration that is not connected ends the whole sheet with result 0, and nothing is
    // loaded.
    if (!m_pConfig->IsConnected()) {
        if (CWizardSheet* sheet = GetParentSheet()) sheet->EndDialog(0);
        return;
    }
    m_selection.LoadSelection();
    m_selection.GetSelection(m_selected);
    UpdateControls();
}

void CTermPropWizardBrevanes::OnSetActive()
{
    if (!m_pConfig) return;
    auto* group = Item<QCheckBox>(IDC_BREVANES_GROUP);
    group->setChecked(m_pConfig->GetUseGroupValue(kAttribute));
    // Offered just to a group, and then only if the group does not take this value from a group
    // itself.
    group->setVisible(IsGroup() && m_pConfig->IsValueFromGroup(kAttribute) == 0);
    // Read again at every showing: a Copy From on the Name page may have replaced the list.
    m_selection.LoadSelection();
    // FillLists pushes m_selected into the selection object, so the stored list has to be in
    // m_selected first, or the list from the last showing would replace it.
    m_selection.GetSelection(m_selected);
    FillLists();
    UpdateControls();
    UpdateWizardFinishButton(*this, m_pConfig);
}

void CTermPropWizardBrevanes::FillLists()
{
    m_selection.Load();
    m_selection.SetSelection(m_selected);
    // The arrays can be emptied only after SetSelection has taken the chosen ids; in the other
    // order the choice would be lost. Both are then filled again by the split.
    m_selected.RemoveAll();
    m_available.RemoveAll();
    m_selection.GetSelectionSplit(m_selected, m_available);
    m_availableList->clear();
    for (int64_t index = 0; index < m_available.GetCount(); ++index)
        m_availableList->AddString(m_selection.GetDisplayName(m_available[index]), intptr_t(index));
    m_selectedList->DeleteAllItems();
    for (int64_t index = 0; index < m_selected.GetCount(); ++index)
        m_selectedList->AddItem(m_selection.GetDisplayName(m_selected[index]), intptr_t(index));
    // No server at all: the list says so and where they come from, in a line nobody can pick.
    if (m_available.GetCount() == 0 && m_selected.GetCount() == 0) {
        // The data -1 fails the index >= 0 test in OnAdd, so this row can never add a server.
        m_availableList->AddString("None: Edit Server List adds them", -1);
        m_availableList->item(0)->setFlags(Qt::NoItemFlags);
    }
    if (m_pConfig) UpdateWizardFinishButton(*this, m_pConfig);
}

// New servers go to the end of m_selected, so they come last in the order. m_available stays as it
// is until FillLists, which keeps the row indices valid through the loop.
void CTermPropWizardBrevanes::OnAdd()
{
    std::vector<intptr_t> chosen;
    m_availableList->GetSelectedItemData(chosen);
    for (intptr_t index : chosen)
        if (index >= 0 && index < m_available.GetCount()) m_selected.Add(m_available[index]);
    StoreSettings();
    FillLists();
}

void CTermPropWizardBrevanes::OnRemove()
{
    std::vector<intptr_t> removed;
    m_selectedList->GetSelectedItemData(removed);
    // Survivors go into a second array, since removing in place would shift the later indices.
    // With A, B, C, D selected and removed holding 1 and 3, kept becomes A, C, in the old order.
    CTableIdArray kept;
    for (int64_t index = 0; index < m_selected.GetCount(); ++index)
        if (std::find(removed.begin(), removed.end(), intptr_t(index)) == removed.end()) kept.Add(m_selected[index]);
    m_selected.Copy(kept);
    m_selectedList->DeleteSelectedItems();
    StoreSettings();
    FillLists();
}

void CTermPropWizardBrevanes::OnMove(bool up)
{
    if (up)
        m_selectedList->MoveSelectedUp();
    else
        m_selectedList->MoveSelectedDown();
    // The moved rows still carry their old indices, so reading the data from top to bottom gives
    // the new order. If C moves up in A, B, C, order is 0, 2, 1 and moved becomes A, C, B.
    std::vector<intptr_t> order;
    m_selectedList->GetAllItemData(order);
    CTableIdArray moved;
    for (size_t row = 0; row < order.size(); ++row) {
        if (order[row] >= 0 && order[row] < m_selected.GetCount()) moved.Add(m_selected[order[row]]);
        // No refill follows, so the data is renumbered here; otherwise the next move or removal
        // would look up old positions in the new array.
        m_selectedList->SetItemData(int(row), intptr_t(row));
    }
    m_selected.Copy(moved);
    StoreSettings();
}

void CTermPropWizardBrevanes::OnGroupSetting()
{
    FillLists();
    // Saves with the checkbox's new state. UpdateControls comes after it, so that it asks the
    // configuration once the new state is stored.
    StoreSettings();
    if (m_pConfig) UpdateWizardFinishButton(*this, m_pConfig);
    UpdateControls();
}

void CTermPropWizardBrevanes::OnEditServerList()
{
    CServer* server = m_pConfig ? m_pConfig->GetServer() : nullptr;
    AdminWindows().editServerList(GetWindow(), server);
    // The editor may have changed the server list. The current choice goes back in through
    // m_selected, and nothing is stored here.
    FillLists();
}

bool CTermPropWizardBrevanes::GroupSettingChecked() const { return Item<QCheckBox>(IDC_BREVANES_GROUP)->isChecked(); }

// Saves m_selected and not the rows on screen, so a handler must bring the array up to date before
// calling this.
bool CTermPropWizardBrevanes::StoreSettings()
{
    if (m_pConfig) m_selection.SaveSelection(m_selected, GroupSettingChecked());
    return true;
}

void CTermPropWizardBrevanes::UpdateControls()
{
    const bool own = !m_pConfig || m_pConfig->IsValueFromGroup(kAttribute) == 0;
    for (int id : {IDC_SELECTED_BREVANES, IDC_ADD_BREVANE, IDC_REMOVE_BREVANE, IDC_BREVANE_UP, IDC_BREVANE_DOWN})
        Item<QWidget>(id)->setEnabled(own);
}
