/*
 * Edits the module list of a terminal configuration in memory through a list control that is
 * rebuilt after each change. Each row stores its entry's index, Entry turns a row back into the
 * entry, and m_nSelected names the row that the buttons act on. Adding, removing, moving and
 * configuring all change the entries first and then call FillModuleList, which disables the row
 * buttons. Moving and configuring select the row again afterwards, so the user can go on with the
 * same module.
 */
#include "TermPropWizardModules.h"

#include "ComSqlQuery.h"
#include "DataTable.h"
#include "DlgTemplateBuilder.h"
#include "ModuleImages.h"
#include "TermPropWizardModuleList.h"
#include "TermPropWizardModuleProperties.h"
#include "TerminalConfiguration.h"
#include "TerminalWizardIds.h"
#include "UserPrompts.h"
#include "VyxListControl.h"
#include "WizardFinishButton.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

CTermPropWizardModules::CTermPropWizardModules(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD_MODULES, headerTitle, headerSubTitle)
{
}

void CTermPropWizardModules::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddStatic("Installed Modules", 0, QRect(7, 0, 303, 8), IDC_MODULES_TITLE);
    m_list = builder.AddControl<VyxListControl>(QRect(7, 10, 240, 126), IDC_MODULES);
    builder.AddButton("Add...", 0, QRect(253, 10, 57, 14), IDC_ADD_MODULE);
    builder.AddButton("Configure...", 0, QRect(253, 28, 57, 14), IDC_CONFIGURE_MODULE);
    builder.AddButton("Remove", 0, QRect(253, 46, 57, 14), IDC_REMOVE_MODULE);
    builder.AddButton("Move Up", 0, QRect(253, 76, 57, 14), IDC_MOVE_UP);
    builder.AddButton("Move Down", 0, QRect(253, 94, 57, 14), IDC_MOVE_DOWN);
    builder.AddButton("Use Modules from Group", BS_AUTOCHECKBOX, QRect(7, 138, 120, 10), IDC_USE_GROUP_MODULES);
}

void CTermPropWizardModules::OnInitDialog()
{
    m_images = ModuleListImages();
    m_list->SetReportView(true);
    m_list->SetImageList(&m_images);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->InsertColumn(0, "Module", LVCFMT_LEFT, 330);
    // With no current item the row is -1, which UpdateButtons accepts.
    Handle(m_list, &VyxListControl::clicked, [this] { UpdateButtons(m_list->currentIndex().row()); });
    // The first click of a double click has already put the row into m_nSelected, which
    // OnConfigure reads.
    Handle(m_list, &VyxListControl::doubleClicked, [this] { OnConfigure(); });
    Handle(Item<QPushButton>(IDC_ADD_MODULE), &QPushButton::clicked, [this] { OnAdd(); });
    Handle(Item<QPushButton>(IDC_CONFIGURE_MODULE), &QPushButton::clicked, [this] { OnConfigure(); });
    Handle(Item<QPushButton>(IDC_REMOVE_MODULE), &QPushButton::clicked, [this] { OnRemove(); });
    Handle(Item<QPushButton>(IDC_MOVE_UP), &QPushButton::clicked, [this] { OnMoveUp(); });
    Handle(Item<QPushButton>(IDC_MOVE_DOWN), &QPushButton::clicked, [this] { OnMoveDown(); });
    if (!m_pConfig) return;
    m_nNodeId = m_pConfig->GetId();
    CComSqlQuery query;
    query.SetTable("Modules", CConstructSql::StatementSelect);
    query.AddColumnAs("count()", "count");
    CDataTable count;
    Query(query, count);
    // A server without modules has nothing to add.
    m_serverHasModules = count.GetRowCount() > 0 && count.GetInt64At(0, 0) > 0;
    if (!m_serverHasModules) Item<QPushButton>(IDC_ADD_MODULE)->setEnabled(false);
    // Comes after the count, since the title of an empty list depends on m_serverHasModules.
    FillModuleList();
}

// Gives null for a configuration that is not a terminal configuration, and for none at all, so
// callers have to test the result.
CModuleConfigurationList* CTermPropWizardModules::Modules() const
{
    auto* terminal = dynamic_cast<CTerminalConfiguration*>(m_pConfig);
    return terminal ? &terminal->Modules : nullptr;
}

// Rows and indexes differ once an entry is removed: with entries 0, 1 and 2 and entry 1 removed,
// row 1 holds index 2. The pointer leads into the list, so do not keep it while entries are added
// or moved.
CModuleConfiguration* CTermPropWizardModules::Entry(int row) const
{
    CModuleConfigurationList* modules = Modules();
    if (!modules || row < 0 || row >= m_list->GetItemCount()) return nullptr;
    const intptr_t index = m_list->GetItemData(row);
    return index >= 0 && size_t(index) < modules->size() ? &(*modules)[size_t(index)] : nullptr;
}

// Rebuilds the rows and leaves none selected. It does not touch m_nSelected, so a caller that
// wants a selection sets it afterwards with SelectModule.
void CTermPropWizardModules::FillModuleList()
{
    m_list->DeleteAllItems();
    if (CModuleConfigurationList* modules = Modules()) {
        for (size_t index = 0; index < modules->size(); ++index) {
            const CModuleConfiguration& module = (*modules)[index];
            // A removed entry stays in the list but gets no row.
            if (module.Removed) continue;
            // Image 0 is a module attached here. For a group's module, 2 means not used, 3 used
            // with settings, and 1 used without settings.
            const int image = !module.FromGroup ? 0 : !module.Used ? 2 : module.HasSettings ? 3 : 1;
            m_list->InsertDataImageItem(m_list->GetItemCount(), module.Description, intptr_t(index), image);
        }
    }
    // An empty list says why it is empty.
    Item<QLabel>(IDC_MODULES_TITLE)
        ->setText(m_list->GetItemCount() > 0 ? "Installed Modules"
                  : m_serverHasModules     ? "Installed Modules: none yet (Add... puts one on this terminal)"
                                           : "Installed Modules: none (the server has no modules; Manage > Modules adds them)");
    Item<QWidget>(IDC_USE_GROUP_MODULES)->hide();
    for (int id : {IDC_MOVE_UP, IDC_MOVE_DOWN, IDC_REMOVE_MODULE, IDC_CONFIGURE_MODULE}) Item<QWidget>(id)->setEnabled(false);
    UpdateWizardFinishButton(*this, m_pConfig);
}

void CTermPropWizardModules::UpdateButtons(int row)
{
    // Stored before the row is checked, so a row without an entry also replaces the old selection.
    m_nSelected = row;
    const CModuleConfiguration* module = Entry(row);
    if (!module) {
        Item<QWidget>(IDC_CONFIGURE_MODULE)->setEnabled(false);
        return;
    }
    Item<QWidget>(IDC_USE_GROUP_MODULES)->hide();
    if (module->FromGroup) Item<QCheckBox>(IDC_USE_GROUP_MODULES)->setChecked(module->Used);
    // A module that comes from the group can be neither moved nor removed here.
    for (int id : {IDC_MOVE_UP, IDC_MOVE_DOWN, IDC_REMOVE_MODULE}) Item<QWidget>(id)->setEnabled(!module->FromGroup);
    // Configure depends on the properties alone; a group's module may be opened too, and
    // OnConfigure then marks the dialog as inherited.
    Item<QWidget>(IDC_CONFIGURE_MODULE)->setEnabled(module->HasProperties);
}

void CTermPropWizardModules::SelectModule(int row)
{
    m_list->setFocus();
    m_list->clearSelection();
    if (row >= 0 && row < m_list->GetItemCount()) {
        m_list->SetItemSelected(row, true);
        m_list->setCurrentIndex(m_list->model()->index(row, 0));
    }
    // Selecting a row from code emits no clicked signal, so the buttons are updated here. A row
    // out of range ends with nothing selected.
    UpdateButtons(row);
}

void CTermPropWizardModules::OnSetActive()
{
    if (!m_pConfig) return;
    // Refilled at every showing: a Copy From on the Name page replaces the module list while the
    // parent and the model stay, and the rows must show the entries they act on.
    m_nNodeId = m_pConfig->GetId();
    // The old row number could name a different entry after the refill.
    m_nSelected = -1;
    FillModuleList();
}

// The dialog hands over descriptions, so the module's id is looked up by description first. The id
// then serves to count the module's properties, which decides whether Configure is offered.
void CTermPropWizardModules::AddModule(const std::string& description)
{
    CModuleConfigurationList* modules = Modules();
    if (!modules) return;
    CModuleConfiguration module(Server());
    // The entry gets a temporary install id from the list to identify it.
    module.InstallId = modules->TakeTemporaryInstallId();
    CComSqlQuery query;
    query.SetTable("Modules", CConstructSql::StatementSelect);
    query.AddColumn("ModId");
    query.AddWhereString("Description", description, "=", "AND", true);
    CDataTable found;
    Query(query, found);
    module.ModId = found.GetRowCount() > 0 ? found.GetStringAt(0, 0) : "";
    module.Description = description;
    module.Modified = true;
    module.Used = true;
    module.Order = int32_t(modules->size());
    CComSqlQuery properties;
    properties.SetTable("ModuleProperties", CConstructSql::StatementSelect);
    properties.AddColumnAs("count()", "count");
    properties.AddWhereString("ModId", module.ModId, "=", "AND", true);
    CDataTable count;
    Query(properties, count);
    module.HasProperties = count.GetRowCount() > 0 && count.GetInt64At(0, 0) > 0;
    module.LoadParameters(m_nNodeId);
    // Appended last, when the entry is complete. The local object is moved from and must not be
    // used after this.
    modules->push_back(std::move(module));
}

void CTermPropWizardModules::OnAdd()
{
    CTermPropWizardModuleList dialog(GetWindow());
    dialog.m_pConfig = m_pConfig;
    if (dialog.DoModal() != IDOK || dialog.m_descriptions.empty()) return;
    // Each choice is appended in the order of the dialog's list, and the rows are rebuilt once for
    // all of them.
    for (const std::string& description : dialog.m_descriptions) AddModule(description);
    FillModuleList();
}

void CTermPropWizardModules::OnRemove()
{
    CModuleConfiguration* module = Entry(m_nSelected);
    if (!module || module->FromGroup) return;
    // The entry is marked rather than erased, so the indexes stored for the other entries stay
    // valid.
    module->MarkRemoved();
    FillModuleList();
}

// Numbers the entries that are not from the group from 1 in list order and marks just those whose
// number changes. After a move that leaves the orders 1, 3, 2, the second becomes 2 and the third
// 3, while the first stays unmodified.
void CTermPropWizardModules::RenumberModules()
{
    CModuleConfigurationList* modules = Modules();
    if (!modules) return;
    int32_t order = 0;
    for (CModuleConfiguration& module : *modules) {
        if (module.FromGroup) continue;
        if (module.Order != ++order) {
            module.Order = order;
            module.Modified = true;
        }
    }
}

void CTermPropWizardModules::Move(bool up)
{
    CModuleConfiguration* module = Entry(m_nSelected);
    // Needs no null test of its own: without a list, Entry has returned null and the next line
    // leaves.
    CModuleConfigurationList* modules = Modules();
    if (!module || module->FromGroup) return;
    // The first row cannot go up and the last cannot go down.
    if (up ? m_nSelected == 0 : m_nSelected == m_list->GetItemCount() - 1) return;
    const int row = m_nSelected;
    if (!(up ? modules->MoveUp(*module) : modules->MoveDown(*module))) return;
    // The entries have changed places by now, so the numbers can follow their new positions.
    RenumberModules();
    FillModuleList();
    // The selection follows the moved module, so repeated presses carry it further.
    SelectModule(up ? row - 1 : row + 1);
}

void CTermPropWizardModules::OnMoveUp() { Move(true); }

void CTermPropWizardModules::OnMoveDown() { Move(false); }

void CTermPropWizardModules::OnConfigure()
{
    const int row = m_nSelected;
    CModuleConfiguration* module = Entry(row);
    // A double click gets here even when the Configure button is disabled, so the properties are
    // tested again.
    if (!module || !module->HasProperties) return;
    // The dialog works on the entry itself, so the list must not change until DoModal returns.
    CTermPropWizardModuleProperties dialog(*module, GetWindow());
    dialog.m_pConfig = m_pConfig;
    dialog.m_strModId = module->ModId;
    dialog.m_bInherited = module->FromGroup;
    dialog.DoModal();
    // Runs after Cancel as well, which does no harm: the entry is written by Done alone, and the
    // row is selected again below.
    FillModuleList();
    SelectModule(row);
}

// Names the page that comes before this one. From server version 8 on, a monitor count other than
// "1" leads to the login page: "2" goes there on version 8, but to the video page on version 7.
int CTermPropWizardModules::OnWizardBack()
{
    if (!m_pConfig) return 0;
    if (m_pConfig->GetModel() == "PersonalComputer" || m_pConfig->IsGroupKind()) return IDD_REDIRECT;
    if (ServerVersion() >= 8 && m_pConfig->GetValue("NumberOfMonitors") != "1") return IDD_LOGIN;
    return IDD_VIDEO;
}
