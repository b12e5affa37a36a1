/*
 * Fetches the tasks scheduled for one vCenter object and shows them in a modal list from which the
 * selected one can be deleted. SetTarget and Server have to be set before DoModal, because its
 * setup step already calls LoadTasks. LoadTasks refills Tasks and the list together, and each list
 * item carries its row number in Tasks, which OnDelete uses to find the task's type and id.
 */
#include "VMSnapshotScheduleMgr.h"

#include "ControlsIds.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "Server.h"
#include "UserPrompts.h"
#include "VCenterIds.h"
#include "VyxListControl.h"

#include <QPushButton>

namespace {

// The reply decides which columns Tasks has, so a column it lacks reads as empty text.
std::string TaskCell(const CDataTable& tasks, int64_t row, const char* column)
{
    return tasks.FindColumn(column) ? tasks.GetString(row, column) : std::string();
}

} // namespace

void CVMSnapshotScheduleMgr::SetTarget(int64_t vcenterId, std::string objectType, std::string objectId)
{
    m_vcenterId = vcenterId;
    m_objectType = std::move(objectType);
    m_objectId = std::move(objectId);
}

int CVMSnapshotScheduleMgr::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_VM_SNAPSHOT_SCHEDULE, QRect(0, 0, 340, 160), "Dialog", m_parent);
    m_list = builder.AddControl<VyxListControl>(QRect(7, 7, 326, 124), IDC_SCHEDULE_LIST);
    builder.AddButton("Add", 0, QRect(7, 139, 50, 14), IDC_SCHEDULE_ADD);
    builder.AddButton("Edit", 0, QRect(62, 139, 50, 14), IDC_SCHEDULE_EDIT);
    builder.AddButton("Delete", 0, QRect(117, 139, 50, 14), IDC_SCHEDULE_DELETE);
    builder.AddButton("OK", BS_DEFPUSHBUTTON, QRect(283, 139, 50, 14), IDOK_BUTTON);
    return RunBuiltDialog(
        builder, m_dialog,
        [this](QDialog& dialog) {
            // Neither has anything to do.
            DialogItem<QWidget>(dialog, IDC_SCHEDULE_ADD)->setEnabled(false);
            DialogItem<QWidget>(dialog, IDC_SCHEDULE_EDIT)->setEnabled(false);
            ConnectDialogButtons(dialog);
            QObject::connect(DialogItem<QPushButton>(dialog, IDC_SCHEDULE_DELETE), &QPushButton::clicked, &dialog,
                             [this] { OnDelete(); });
            int column = 0;
            for (const char* heading : {"Description", "Name", "Next Run Time", "Prev Run Time"})
                m_list->InsertColumn(column++, heading, LVCFMT_LEFT, 120);
            // The columns have to exist by now, since LoadTasks writes the texts of columns 1 to
            // 3.
            LoadTasks();
        },
        m_list);
}

void CVMSnapshotScheduleMgr::LoadTasks()
{
    Tasks.Clear();
    if (Server) {
        CDataTable request;
        for (const char* column : {"ObjectType", "ObjectId", "Structure", "ScheduleObjectType", "ScheduleObjectId"})
            request.AddColumn(column, CDataColumn::TypeString);
        // The request is a single row: it names the scheduler as the object to read and the target
        // as a filter, leaving ObjectId unset.
        request.AddRows(1);
        request.SetString(0, "ObjectType", "ScheduledTaskManager");
        request.SetString(0, "Structure", "ObjectScheduledTaskInfo");
        request.SetString(0, "ScheduleObjectType", m_objectType);
        request.SetString(0, "ScheduleObjectId", m_objectId);
        Server->RequestVirtualObjectData(uint32_t(m_vcenterId), request, Tasks);
    }
    // Without a list only Tasks is refilled.
    if (!m_list) return;
    m_list->DeleteAllItems();
    for (int64_t row = 0; row < Tasks.GetRowCount(); ++row) {
        const int item = m_list->AddItem(TaskCell(Tasks, row, "Description"), intptr_t(row));
        m_list->SetItemText(item, 1, TaskCell(Tasks, row, "Name"));
        m_list->SetItemText(item, 2, TaskCell(Tasks, row, "nextRunTime"));
        m_list->SetItemText(item, 3, TaskCell(Tasks, row, "prevRunTime"));
    }
}

void CVMSnapshotScheduleMgr::OnDelete()
{
    // No selection gives row -1, which the range check below turns into a plain reload.
    const int item = m_list ? m_list->GetSelectedItem() : -1;
    const int64_t row = item < 0 ? -1 : int64_t(m_list->GetItemData(item));
    // The row is checked against the current Tasks, as its number means nothing after another
    // load.
    if (Server && row >= 0 && row < Tasks.GetRowCount())
        Server->InsertVirtualObjectCommand(m_vcenterId, TaskCell(Tasks, row, "scheduledTask_type"),
                                           TaskCell(Tasks, row, "scheduledTask_id"), "Delete", nullptr, false);
    LoadTasks();
}
