/*
 * Runs the access group list on a local table, Groups, which the list control mirrors by id. Add
 * and edit open a group dialog on a separate members object, then save the group's row and, only
 * if that succeeded, its members. Delete works on the table alone and leaves the writing to the OK
 * handler. An edit holds the group's lock from before its dialog opens until after the saves.
 */
#include "PermissionGroups.h"

#include "CoreIds.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "PermissionGroupConfigDlg.h"
#include "PermissionGroupMembersConfiguration.h"
#include "UserPrompts.h"
#include "VyxIndexedListControl.h"

#include <QPushButton>

namespace {

// GroupId has to be set before Load, which reads the rows of that group.
CPermissionGroupMembersConfiguration MembersOf(CServer* server, int64_t groupId)
{
    CPermissionGroupMembersConfiguration members(server);
    members.GroupId = groupId;
    members.Load();
    return members;
}

}  // namespace

int CPermissionGroups::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_ACCESS_GROUPS, QRect(0, 0, 259, 181), "Access Groups", m_parent);
    m_list = builder.AddControl<VyxIndexedListControl>(QRect(7, 7, 190, 167), IDC_ACCESS_GROUP_LIST);
    builder.AddButton("Edit", 0, QRect(202, 7, 50, 14), IDC_EDIT_ACCESS_GROUP);
    builder.AddButton("Add", 0, QRect(202, 25, 50, 14), IDC_ADD_GROUP);
    builder.AddButton("Delete", 0, QRect(202, 43, 50, 14), IDC_REMOVE_GROUP);
    builder.AddButton("OK", BS_DEFPUSHBUTTON, QRect(202, 160, 50, 14), IDOK);
    builder.AddButton("Cancel", 0, QRect(202, 142, 50, 14), IDCANCEL)->hide();
    return RunBuiltDialog(builder, m_dialog, [this](QDialog& dialog) { OnInitDialog(dialog); }, m_list);
}

void CPermissionGroups::OnInitDialog(QDialog& dialog)
{
    m_list->SetReportView(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    const std::pair<int, void (CPermissionGroups::*)()> buttons[] = {
        {IDC_EDIT_ACCESS_GROUP, &CPermissionGroups::OnEdit},
        {IDC_ADD_GROUP, &CPermissionGroups::OnAdd},
        {IDC_REMOVE_GROUP, &CPermissionGroups::OnDelete},
        {IDOK, &CPermissionGroups::OnOK}};
    // The init-capture copies the member pointer into the lambda, since the table of buttons is
    // gone by the time a button is clicked.
    for (const auto& [id, handler] : buttons)
        QObject::connect(DialogItem<QPushButton>(dialog, id), &QPushButton::clicked, &dialog, [this, handler = handler] {
            (this->*handler)();
        });
    QObject::connect(m_list, &QAbstractItemView::doubleClicked, &dialog, [this] { OnEdit(); });
    // The order matters: Load needs the server, and FillList reads the rows Load brought in.
    Groups.SetServer(Server);
    Groups.Load();
    FillList();
}

void CPermissionGroups::FillList()
{
    m_list->DeleteAllItems();
    for (int64_t row = 0; row < Groups.Rows.GetRowCount(); ++row)
        m_list->AddItem(Groups.Rows.GetString(row, "name"), Groups.Rows.GetInt64(row, "id"));
}

void CPermissionGroups::OnAdd()
{
    // The counter steps down even if the dialog is cancelled, so no two additions of a session
    // share a temporary id.
    const int64_t temporary = Groups.NextTemporaryId--;
    CPermissionGroupMembersConfiguration members = MembersOf(Server, temporary);
    CPermissionGroupConfigDlg dialog(Server, &members, m_dialog);
    if (dialog.DoModal() != IDOK || dialog.Name.empty()) return;
    if (Groups.FindByName(dialog.Name) >= 0) {
        UserPrompts().MessageBox("Access Group already exists", "Duplicate Access Group", MB_OK);
        return;
    }
    const int64_t row = Groups.Rows.AddRows(1);
    Groups.Rows.SetInt64(row, "id", temporary);
    Groups.Rows.SetString(row, "name", dialog.Name);
    // The row is found under its temporary id; the result is the id it has on the server, or
    // negative when the save failed.
    const int64_t id = Groups.SaveRow(temporary);
    if (id < 0) return;
    // The members were loaded under the temporary id and must move to the real one before they are
    // saved.
    members.SetAccessGroup(id);
    members.Save();
    m_list->AddItem(dialog.Name, id);
}

void CPermissionGroups::OnEdit()
{
    std::vector<int64_t> selected;
    m_list->GetSelectedIds(selected);
    for (int64_t id : selected) EditGroup(id);
    m_list->setFocus();
}

void CPermissionGroups::EditGroup(int64_t id)
{
    const int64_t row = Groups.FindRowById(id);
    if (row < 0) return;
    const std::string name = Groups.Rows.GetString(row, "name");
    if (!Groups.Lock(id, false)) {
        const std::string question = "The access group '" + name +
                                     "' is already locked. This access group cannot be modified until it is unlocked. "
                                     "Unlocking an access group that is being modified by another Corviskline can "
                                     "cause loss of data. Do you want to unlock it now?";
        if (UserPrompts().MessageBox(question, "Access Group Already Locked", MB_YESNO) != IDYES) return;
        // The second argument takes the lock over from its holder; the first attempt passed false
        // and was refused.
        Groups.Lock(id, true);
    }
    CPermissionGroupMembersConfiguration members = MembersOf(Server, id);
    CDataTable work;
    // The edit goes into a one-row copy, so a cancelled dialog or a name clash leaves Groups as it
    // was.
    Groups.CopyRowTo(work, id);
    CPermissionGroupConfigDlg dialog(Server, &members, m_dialog);
    dialog.Name = name;
    dialog.NameEditable = Groups.Rows.GetInt64(row, "SystemGroup") == 0;
    if (dialog.DoModal() == IDOK) {
        const int64_t same = Groups.FindByName(dialog.Name);
        // A name found in the group's own row is no clash: if Ward is row 1 and keeps its name,
        // same and row are both 1.
        if (same >= 0 && same != row) {
            UserPrompts().MessageBox("Access Group already exists", "Duplicate Access Group", MB_OK);
        } else {
            work.SetString(0, "name", dialog.Name);
            Groups.UpdateRow(work, id, 0);
            if (Groups.SaveRow(id) >= 0) members.Save();
            for (int item = 0; item < m_list->GetItemCount(); ++item)
                if (m_list->GetItemId(item) == id) m_list->SetItemText(item, 0, dialog.Name);
        }
    }
    // Reached after OK, Cancel and a name clash alike. The early returns above come before this
    // group's lock is held.
    Groups.Unlock(id);
}

void CPermissionGroups::OnDelete()
{
    if (UserPrompts().MessageBox("Are you sure?", "Delete Access Groups", MB_YESNO) != IDYES) return;
    std::vector<int64_t> ids;
    // The ids are read first because the next call removes the items they come from.
    m_list->GetSelectedIds(ids);
    m_list->DeleteSelectedItems();
    m_list->setFocus();
    for (int64_t id : ids) {
        const int64_t row = Groups.FindRowById(id);
        if (row >= 0 && Groups.Rows.GetInt64(row, "SystemGroup") != 0)
            UserPrompts().MessageBox("Cannot delete built-in access group", "Permission Denied", MB_OK);
        else
            Groups.DeleteRow(id);
        Groups.Unlock(id);
    }
    // Refilling from the table brings back the built-in groups that were taken off the list but
    // not deleted.
    FillList();
}

void CPermissionGroups::OnOK()
{
    Groups.Save();
    m_list->DeleteAllItems();
    m_dialog->done(IDOK);
}
