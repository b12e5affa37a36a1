/*
 * Keeps the visible order of servers and the rows of Configuration in step while the user edits
 * the list. OnSetActive fills the control from the rows, with each item carrying its server id,
 * and the add, edit and remove handlers change both sides. The Up and Down buttons touch only the
 * control, so the new order reaches the rows through StorePriorities, which Back and Finish call
 * before they empty the list. Negative ids mark servers added in this run, and locking depends on
 * that sign.
 */
#include "BrevaneWizardTSList.h"

#include "AdminIds.h"
#include "ArrowIcons.h"
#include "BrevaneConfiguration.h"
#include "BrevaneData.h"
#include "BrevaneWizardEdit.h"
#include "DlgTemplateBuilder.h"
#include "VyxIndexedListControl.h"
#include "WizardSheet.h"

#include <QHeaderView>
#include <QPushButton>

#include <vector>

CBrevaneWizardTSList::CBrevaneWizardTSList() : CBrevaneWizardPage(IDD_BREVANE_TS_LIST, 158, 159) {}

void CBrevaneWizardTSList::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddControl<VyxIndexedListControl>(QRect(7, 4, 220, 135), IDC_BREVANE_LIST);
    builder.AddButton("Edit Server", 0, QRect(236, 4, 74, 14), IDC_BREVANE_EDIT);
    builder.AddButton("Add Server", 0, QRect(236, 22, 74, 14), IDC_BREVANE_ADD);
    builder.AddButton("Remove Server", 0, QRect(236, 40, 74, 14), IDC_BREVANE_REMOVE);
    builder.AddButton("Up", 0, QRect(240, 62, 28, 26), IDC_BREVANE_UP);
    builder.AddButton("Down", 0, QRect(276, 62, 28, 26), IDC_BREVANE_DOWN);
}

VyxIndexedListControl& CBrevaneWizardTSList::List() const { return *Item<VyxIndexedListControl>(IDC_BREVANE_LIST); }

void CBrevaneWizardTSList::OnInitDialog()
{
    // One column of names, the whole width.
    List().SetReportView(true);
    List().header()->hide();
    List().header()->setStretchLastSection(true);
    List().setSelectionMode(QAbstractItemView::ExtendedSelection);
    SetArrowIcon(*Item<QPushButton>(IDC_BREVANE_UP), 316);
    SetArrowIcon(*Item<QPushButton>(IDC_BREVANE_DOWN), 315);
    Handle(Item<QPushButton>(IDC_BREVANE_UP), &QPushButton::clicked, [this] { List().MoveSelectedUp(); });
    Handle(Item<QPushButton>(IDC_BREVANE_DOWN), &QPushButton::clicked, [this] { List().MoveSelectedDown(); });
    Handle(Item<QPushButton>(IDC_BREVANE_ADD), &QPushButton::clicked, [this] { OnAdd(); });
    Handle(Item<QPushButton>(IDC_BREVANE_EDIT), &QPushButton::clicked, [this] { OnEdit(); });
    Handle(Item<QPushButton>(IDC_BREVANE_REMOVE), &QPushButton::clicked, [this] { OnRemove(); });
    Handle(&List(), &QAbstractItemView::doubleClicked, [this] { OnEdit(); });
}

void CBrevaneWizardTSList::OnSetActive()
{
    // The page can be shown again after Back, so the items are rebuilt from the rows rather than
    // added to old ones.
    List().DeleteAllItems();
    const CDataTable& rows = Configuration->Rows;
    for (int64_t row = 0; row < rows.GetRowCount(); ++row) {
        const int64_t id = rows.GetInt64(row, Configuration->KeyColumn);
        List().AddItem(Configuration->GetDisplayName(id), id);
    }
    List().setFocus();
    SetButtons(PSWIZB_BACK | PSWIZB_FINISH);
}

void CBrevaneWizardTSList::OnAdd()
{
    CBrevaneData record;
    // The id is used up even if the dialog is cancelled; counting down keeps temporary ids
    // distinct from one another.
    record.Attach(Configuration, Configuration->NextTemporaryId--);
    if (EditBrevaneRecord(*Configuration, record, "Enter the new Corviskline Server Definition", GetWindow()))
        List().AddItem(Configuration->GetDisplayName(record.ServerId), record.ServerId);
    List().setFocus();
}

void CBrevaneWizardTSList::OnEdit()
{
    std::vector<int64_t> selected;
    List().GetSelectedIds(selected);
    // Ids rather than positions are kept, and each is searched for again, so an edit works on the
    // item that holds the id at that moment.
    for (int64_t id : selected)
        for (int item = 0; item < List().GetItemCount(); ++item)
            if (List().GetItemId(item) == id) EditServer(item);
    List().setFocus();
}

void CBrevaneWizardTSList::EditServer(int item)
{
    const int64_t id = List().GetItemId(item);
    CBrevaneData record;
    record.Attach(Configuration, id);
    // A server added in this run has no row on the server yet, so nothing to lock.
    const bool stored = id >= 0;
    if (stored && !LockBrevaneForEdit(*Configuration, id, record.GetString(0, "Name"))) return;
    if (EditBrevaneRecord(*Configuration, record, "Edit the Corviskline Server Definition", GetWindow()))
        List().SetItemText(item, 0, Configuration->GetDisplayName(id));
    // Reached after Cancel as well as OK, so the lock taken above does not outlast the dialog.
    if (stored) Configuration->Unlock(id);
}

void CBrevaneWizardTSList::OnRemove()
{
    std::vector<int64_t> selected;
    // The ids must be read before DeleteSelectedItems, which takes the selection with it.
    List().GetSelectedIds(selected);
    for (int64_t id : selected) Configuration->DeleteRow(id);
    List().DeleteSelectedItems();
    List().setFocus();
}

void CBrevaneWizardTSList::StorePriorities()
{
    std::vector<int64_t> ids;
    List().GetAllIds(ids);
    for (size_t position = 0; position < ids.size(); ++position) {
        const int64_t row = Configuration->FindRowById(ids[position]);
        // Only changed values are written. With A, B, C at 0, 1, 2, moving C up one gives A, C, B:
        // A is left alone, C becomes 1 and B becomes 2. An id without a row is skipped.
        if (row >= 0 && Configuration->Rows.GetInt64(row, "Priority") != int64_t(position))
            Configuration->Rows.SetInt64(row, "Priority", int64_t(position));
    }
}

int CBrevaneWizardTSList::OnWizardBack()
{
    StorePriorities();
    List().DeleteAllItems();
    return IDD_BREVANE_GENERAL;
}

bool CBrevaneWizardTSList::OnWizardFinish()
{
    // The order goes into the rows before the check and the save; if either fails, the items stay
    // for further editing.
    StorePriorities();
    if (!CheckList() || !SaveList()) return false;
    List().DeleteAllItems();
    return true;
}
