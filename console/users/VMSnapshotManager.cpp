/*
 * Shows a virtual machine's snapshot tree and sends commands on its snapshots to the server.
 * LoadSnapshots finds the machine's ids, fetches the rows and rebuilds the tree. Revert, Delete
 * and Delete All go through StartFollowed, which locks the controls and watches the queued
 * command; OnCommandChanged learns its job id and watches the job, and OnJobChanged reloads the
 * tree on success. CommandId and JobId hold this progress, with -1 meaning that no command is
 * followed. A rename is queued without being followed.
 */
#include "VMSnapshotManager.h"

#include "ComSqlQuery.h"
#include "ControlsIds.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "PostTarget.h"
#include "QtText.h"
#include "Server.h"
#include "SnapshotRows.h"
#include "StringEx.h"
#include "UserPrompts.h"
#include "VCenterIds.h"
#include "VMCreateSnapshot.h"
#include "VMSnapshotScheduleMgr.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdio>

namespace {

constexpr const char* kSnapshotType = "VirtualMachineSnapshot";
constexpr const char* kTreeError = "Unable to retrieve Snapshot tree from VCenter server";

std::string SnapshotCell(const CDataTable& table, int64_t row, const char* column)
{
    // A missing column reads as "", so callers need not check which columns a result came with.
    return table.FindColumn(column) ? table.GetString(row, column) : std::string();
}

// A one-row table of text cells.
CDataTable TextRow(std::initializer_list<std::pair<const char*, std::string>> cells)
{
    CDataTable table;
    // All columns are added before the row, and the second pass fills it, so the cell list is
    // walked twice.
    for (const auto& [column, value] : cells) table.AddColumn(column, CDataColumn::TypeString);
    table.AddRows(1);
    for (const auto& [column, value] : cells) table.SetString(0, column, value);
    return table;
}

} // namespace

CVMSnapshotManager::CVMSnapshotManager(QWidget* parent) : m_parent(parent), m_target(std::make_shared<CPostTarget>())
{
    // The server is given this shared target and not the manager itself, so a registration can
    // outlast the manager without pointing at it.
    m_target->Set(this);
}

CVMSnapshotManager::~CVMSnapshotManager()
{
    // The link to the manager is cut before the target is unregistered, so a message arriving in
    // between does not reach an object being destroyed.
    m_target->Clear();
    if (Server) Server->UnregisterWindow(m_target.get());
}

int CVMSnapshotManager::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_VM_SNAPSHOT_MANAGER, QRect(0, 0, 330, 200), "Snapshot Manager", m_parent);
    auto* tree = builder.AddControl<CTreeCtrlEx3<std::string>>(QRect(7, 7, 160, 186), IDC_SNAPSHOT_TREE);
    builder.AddStatic("Name:", 0, QRect(174, 7, 40, 9), -1);
    builder.AddStatic("", 0, QRect(214, 7, 109, 9), IDC_SNAPSHOT_SHOWN_NAME);
    builder.AddStatic("Created:", 0, QRect(174, 19, 40, 9), -1);
    builder.AddStatic("", 0, QRect(214, 19, 109, 9), IDC_SNAPSHOT_SHOWN_TIME);
    builder.AddStatic("Description:", 0, QRect(174, 31, 149, 9), -1);
    auto* description = builder.AddControl<QPlainTextEdit>(QRect(174, 42, 149, 60), IDC_SNAPSHOT_SHOWN_DESCRIPTION);
    builder.AddButton("Revert To", 0, QRect(174, 110, 70, 14), IDC_SNAPSHOT_REVERT);
    builder.AddButton("Delete", 0, QRect(253, 110, 70, 14), IDC_SNAPSHOT_DELETE);
    builder.AddButton("Delete All", 0, QRect(174, 128, 70, 14), IDC_SNAPSHOT_DELETE_ALL);
    builder.AddButton("Edit", 0, QRect(253, 128, 70, 14), IDC_SNAPSHOT_EDIT);
    builder.AddButton("Schedule", 0, QRect(174, 146, 70, 14), IDC_SNAPSHOT_SCHEDULE);
    builder.AddButton("OK", BS_DEFPUSHBUTTON, QRect(273, 179, 50, 14), IDOK_BUTTON);
    // Set before the dialog runs, because the setup function below already connects to the tree
    // and loads it.
    m_tree = tree;
    const int result = RunBuiltDialog(
        builder, m_dialog,
        [this, description](QDialog& dialog) {
            description->setReadOnly(true);
            // The template keeps it hidden.
            DialogItem<QWidget>(dialog, IDC_SNAPSHOT_SCHEDULE)->hide();
            ConnectDialogButtons(dialog);
            // Binds a button to a member function. The manager is the context object, so the
            // connection ends with it.
            const auto on = [&dialog](int id, void (CVMSnapshotManager::*handler)(), CVMSnapshotManager* self) {
                QObject::connect(DialogItem<QPushButton>(dialog, id), &QPushButton::clicked, self, [self, handler] { (self->*handler)(); });
            };
            on(IDC_SNAPSHOT_REVERT, &CVMSnapshotManager::OnRevertTo, this);
            on(IDC_SNAPSHOT_DELETE, &CVMSnapshotManager::OnDelete, this);
            on(IDC_SNAPSHOT_DELETE_ALL, &CVMSnapshotManager::OnDeleteAll, this);
            on(IDC_SNAPSHOT_EDIT, &CVMSnapshotManager::OnEdit, this);
            on(IDC_SNAPSHOT_SCHEDULE, &CVMSnapshotManager::OnSchedule, this);
            // Connected before the first load, so selection changes during the fill also reach the
            // detail fields.
            QObject::connect(m_tree, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
            // Nothing is selected yet: this blanks the detail fields and greys the buttons until a
            // snapshot is picked.
            OnSelectionChanged();
            if (Server) {
                // Close gives back both table subscriptions once the dialog has ended.
                Server->RegisterForCallbacks("VMCommands");
                Server->RegisterForCallbacks("VMRecentJobs");
            }
            LoadSnapshots();
        },
        m_tree);
    Close();
    return result;
}

void CVMSnapshotManager::Close()
{
    if (!Server) return;
    Server->UnregisterForCallbacks("VMCommands");
    Server->UnregisterForCallbacks("VMRecentJobs");
    Server->UnregisterWindow(m_target.get());
}

void CVMSnapshotManager::LoadSnapshots()
{
    if (!Server) return;
    CComSqlQuery query;
    query.SetTable("VMObject", CConstructSql::StatementSelect);
    query.AddWhereInt64("ObjectId", MachineId, "=", "AND");
    query.AddWhereString("Property", "Name", "=", "", true);
    CDataTable name;
    Server->Query(query, name);
    // The machine's name labels the root of the tree; the fixed text serves when no name is found.
    RootText = name.GetRowCount() > 0 && name.FindColumn("Value") ? name.GetString(0, "Value") : "Snap Shots";

    query.Reset();
    query.SetTable("VMObjectIdMap", CConstructSql::StatementSelect);
    query.AddWhereInt64("id", MachineId, "=", "");
    CDataTable map;
    // This row translates the machine's id into the server id, object type and object id that the
    // request below and the later commands need. Without it the load stops and the tree stays as
    // it was.
    if (!Server->Query(query, map) || map.GetRowCount() == 0 || !map.FindColumn("ServerId")) {
        UserPrompts().MessageBox(kTreeError, "VMWare Error", MB_OK);
        return;
    }
    ServerId = map.GetInt64(0, "ServerId");
    ObjectType = SnapshotCell(map, 0, "ObjectType");
    ObjectId = SnapshotCell(map, 0, "ObjectId");

    const CDataTable request =
        TextRow({{"ObjectType", ObjectType}, {"ObjectId", ObjectId}, {"Structure", "VirtualMachineSnapshotTree"}});
    CDataTable rows;
    const HRESULT hr = Server->RequestVirtualObjectData(uint32_t(ServerId), request, rows);
    if (hr != 0) {
        // The longest text fits: 52 characters of message, " (0x", eight hex digits and ")" make
        // 65, plus the terminator.
        char text[96];
        std::snprintf(text, sizeof text, "%s (0x%x)", kTreeError, unsigned(hr));
        UserPrompts().MessageBox(text, "VMWare Error", MB_OK);
        return;
    }
    // Works on the rows while they are still local; the move below empties them.
    CurrentSnapshotId = LinkSnapshotRows(rows);
    // The items point at the old nodes: they go first.
    if (m_tree) m_tree->clear();
    Snapshots = std::move(rows);
    Hierarchy.SetRoot(std::string());
    // Nests the rows by matching one row's Parent with another row's Id.
    Hierarchy.Build(Snapshots, "Parent", "Id");
    // Without a tree control the rows and the hierarchy are still loaded.
    if (!m_tree) return;
    m_tree->SetColumns("Id", "Name", RootText, "Type");
    // The tree is given the addresses of both members, which is why the next load clears it before
    // replacing them.
    m_tree->SetData(&Snapshots, &Hierarchy);
    m_tree->Fill();
}

// Turns the selected tree item into a row of Snapshots by searching for its id, ignoring case. The
// result is -1 without a tree, a selection or a matching row. It holds only until the next reload,
// so it must not be kept while a box or dialog is open.
int64_t CVMSnapshotManager::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = m_tree ? m_tree->selectedItems() : QList<QTreeWidgetItem*>();
    const auto* node = selected.isEmpty() ? nullptr : CTreeCtrlEx3<std::string>::NodeOf(selected.front());
    if (!node || !Snapshots.FindColumn("Id")) return -1;
    for (int64_t row = 0; row < Snapshots.GetRowCount(); ++row)
        if (EqualNoCase(Snapshots.GetString(row, "Id"), node->GetValue()))
            return Snapshots.GetString(row, "Type") == kSnapshotMarkerType ? -1 : row;
    return -1;
}

void CVMSnapshotManager::OnSelectionChanged()
{
    if (!m_dialog) return;
    const int64_t row = SelectedRow();
    // Without a valid row all three detail fields are blanked.
    const auto text = [&](const char* column) { return row < 0 ? QString() : ToQ(SnapshotCell(Snapshots, row, column)); };
    DialogItem<QPlainTextEdit>(*m_dialog, IDC_SNAPSHOT_SHOWN_DESCRIPTION)->setPlainText(text("Description"));
    DialogItem<QLabel>(*m_dialog, IDC_SNAPSHOT_SHOWN_NAME)->setText(text("Name"));
    DialogItem<QLabel>(*m_dialog, IDC_SNAPSHOT_SHOWN_TIME)->setText(text("CreateTime"));
    // All four buttons need a selected snapshot, Delete All included.
    for (int id : {IDC_SNAPSHOT_DELETE, IDC_SNAPSHOT_EDIT, IDC_SNAPSHOT_REVERT, IDC_SNAPSHOT_DELETE_ALL})
        DialogItem<QWidget>(*m_dialog, id)->setEnabled(row >= 0);
}

void CVMSnapshotManager::EnableCommands(bool enable)
{
    if (!m_dialog) return;
    // The tree is locked as well, so the selection stays put while a command runs. Enabling
    // ignores the selection, so callers follow it with OnSelectionChanged, which greys the buttons
    // again if no snapshot is selected.
    for (int id : {IDC_SNAPSHOT_DELETE, IDC_SNAPSHOT_DELETE_ALL, IDC_SNAPSHOT_REVERT, IDC_SNAPSHOT_EDIT, IDC_SNAPSHOT_TREE})
        DialogItem<QWidget>(*m_dialog, id)->setEnabled(enable);
}

void CVMSnapshotManager::StartFollowed(const std::string& command, const std::string& objectType,
                                       const std::string& objectId, const CDataTable* parameters)
{
    if (!Server) return;
    // Locked before the command is queued, so a second one cannot be started while the first is
    // being followed.
    EnableCommands(false);
    const int64_t id = Server->InsertVirtualObjectCommand(ServerId, objectType, objectId, command, parameters, true);
    if (id == -1) {
        // Nothing was queued, so nothing will ever end it.
        EnableCommands(true);
        OnSelectionChanged();
        return;
    }
    // Both fields are set before the registration: OnCommandChanged ignores messages while
    // CommandId is -1, and a job id left from an earlier command must not be taken for this one's.
    CommandId = id;
    JobId.clear();
    // Limits the messages to changes of this one command row.
    Server->RegisterWindow(m_target, WM_SNAPSHOT_COMMAND_CHANGED, "VMCommands", "rowid", std::to_string(id));
}

void CVMSnapshotManager::OnRevertTo()
{
    const int64_t row = SelectedRow();
    if (row < 0) return;
    // By id: the box runs events, and a job's end reloads the rows.
    const std::string id = Snapshots.GetString(row, "Id");
    if (UserPrompts().MessageBox("Current virtual machine state will be lost. Revert to the selected snapshot?",
                                 "Revert to Snapshot", MB_YESNO) != IDYES)
        return;
    CDataTable parameters = TextRow({{"Host", ""}});
    // TextRow has already made the single row, so the numeric column only extends it and no
    // further row is added.
    parameters.AddColumn("SuppressPowerOn", CDataColumn::TypeUInt);
    parameters.SetInt(0, "SuppressPowerOn", 0);
    StartFollowed("RevertTo", kSnapshotType, id, &parameters);
}

void CVMSnapshotManager::OnDelete()
{
    const int64_t row = SelectedRow();
    if (row < 0) return;
    const std::string id = Snapshots.GetString(row, "Id");
    if (UserPrompts().MessageBox("Remove selected Snapshot?", "Remove Snapshot", MB_YESNO) != IDYES) return;
    CDataTable parameters;
    parameters.AddColumn("RemoveChildren", CDataColumn::TypeUInt);
    parameters.AddRows(1);
    // 0 removes just the selected snapshot and keeps its children.
    parameters.SetInt(0, "RemoveChildren", 0);
    StartFollowed("Delete", kSnapshotType, id, &parameters);
}

// Acts on the whole machine, so it passes the machine's own type and id from LoadSnapshots and
// needs no parameters.
void CVMSnapshotManager::OnDeleteAll() { StartFollowed("DeleteAllSnapshots", ObjectType, ObjectId, nullptr); }

void CVMSnapshotManager::OnEdit()
{
    int64_t row = SelectedRow();
    if (row < 0 || !Server) return;
    // The id is kept because the row number may no longer fit once the dialog has closed.
    const std::string id = Snapshots.GetString(row, "Id");
    CVMCreateSnapshot rename(m_dialog);
    rename.Rename = true;
    rename.Name = SnapshotCell(Snapshots, row, "Name");
    rename.Description = SnapshotCell(Snapshots, row, "Description");
    if (rename.DoModal() != IDOK) return;
    // The dialog ran events: the rows may have been reloaded meanwhile.
    row = Snapshots.FindRowString("Id", id);
    if (row < 0 || !Server) return;
    const CDataTable parameters = TextRow({{"Name", rename.Name}, {"Description", rename.Description}});
    // The local rows are changed by hand, since a rename is not followed and no reload will bring
    // the new texts.
    Snapshots.SetString(row, "Name", rename.Name);
    if (!Snapshots.FindColumn("Description")) Snapshots.AddColumn("Description", CDataColumn::TypeString);
    Snapshots.SetString(row, "Description", rename.Description);
    // The controls are locked only for the length of the call; nothing waits for the rename's job.
    EnableCommands(false);
    Server->InsertVirtualObjectCommand(ServerId, kSnapshotType, id, "Rename", &parameters, true);
    EnableCommands(true);
    // Shows the new name and description and sets the buttons by the selection again.
    OnSelectionChanged();
}

void CVMSnapshotManager::OnSchedule()
{
    CVMSnapshotScheduleMgr schedule(m_dialog);
    schedule.Server = Server;
    // Hands over the ids found by LoadSnapshots, which must have succeeded for them to name this
    // machine.
    schedule.SetTarget(ServerId, ObjectType, ObjectId);
    schedule.DoModal();
}

void CVMSnapshotManager::OnCommandChanged(const TableChangeMessage& change)
{
    // The first value of the change is compared with the server id. A change from another server,
    // or one arriving after the command has finished, is dropped.
    if (!Server || CommandId == -1 || ChangeValue(change, 0) != std::to_string(ServerId)) return;
    CComSqlQuery query;
    query.SetTable("VMCommands", CConstructSql::StatementSelect);
    // The message only says that the row changed, so the job id is read from the table.
    query.AddColumn("JobId");
    query.AddWhereInt64("Id", CommandId, "=", "");
    CDataTable command;
    Server->Query(query, command);
    const std::string job = command.GetRowCount() > 0 ? SnapshotCell(command, 0, "JobId") : std::string();
    // The server has not started the job yet.
    if (job.empty()) return;
    // Later changes of the command row find the job already followed.
    if (job == JobId) return;
    JobId = job;
    // The registration comes before the state query on purpose. A job that ends earlier is found
    // by the query, and one that ends later sends a message. In the opposite order, an end between
    // the two steps would go unnoticed.
    Server->RegisterWindow(m_target, WM_SNAPSHOT_JOB_CHANGED, "VMRecentJobs", "JobId", JobId);
    query.Reset();
    query.SetTable("VMRecentJobs", CConstructSql::StatementSelect);
    query.AddWhereInt64("ServerId", ServerId, "=", "AND");
    query.AddWhereString("JobId", JobId, "=", "AND", true);
    query.AddWhereString("Property", "State", "=", "", true);
    CDataTable state;
    Server->Query(query, state);
    // No state is recorded yet, so the first news will come as a message.
    if (state.GetRowCount() == 0 || !state.FindColumn("Value")) return;
    // A job that ended before the registration is not missed.
    TableChangeMessage ended;
    ended.operation = "update";
    ended.rowKey = state.FindColumn("id") ? state.GetInt64(0, "id") : 0;
    ended.server = Server->GetName();
    ended.table = "VMRecentJobs";
    // The order of the values matters: OnJobChanged reads the server id at position 0, the
    // property at 2 and its value at 3.
    ended.values.AddNameValue("ServerId", std::to_string(ServerId));
    ended.values.AddNameValue("JobId", JobId);
    ended.values.AddNameValue("Property", "State");
    ended.values.AddNameValue("Value", state.GetString(0, "Value"));
    // If a message reports the same success again, it finds CommandId at -1 and is ignored.
    OnJobChanged(ended);
}

void CVMSnapshotManager::OnJobChanged(const TableChangeMessage& change)
{
    if (!Server || CommandId == -1 || ChangeValue(change, 0) != std::to_string(ServerId)) return;
    // A job has a row for each property, and only its State tells whether it has ended.
    if (ChangeValue(change, 2) != "State") return;
    const std::string state = ChangeValue(change, 3);
    // The comparison ignores case, so "Success" and "success" are alike; the box below shows the
    // state as it was received.
    const std::string lower = LowerCase(state);
    if (lower == "success") {
        // The watch ends first, then the finished command's row is deleted from the table.
        Server->UnregisterWindow(m_target.get());
        CComSqlQuery remove;
        remove.SetTable("VMCommands", CConstructSql::StatementDelete);
        remove.AddWhereInt64("id", CommandId, "=", "");
        Server->ExecuteQuery(remove);
        // Reset before the reload, because LoadSnapshots can open a message box that runs events,
        // and a late job message must then find nothing to follow.
        CommandId = -1;
        JobId.clear();
        LoadSnapshots();
        // Unlocks everything, after which OnSelectionChanged narrows the buttons to what the
        // rebuilt tree has selected.
        EnableCommands(true);
        OnSelectionChanged();
    } else if (!state.empty() && lower != "running" && lower != "queued") {
        UserPrompts().MessageBox("Job Status = " + state, "Corviskline", MB_OK);
    }
}

// Receives the server's notices as posted events. They are handled whenever an event loop runs,
// also inside an open box or dialog, so the command handlers above keep a snapshot's id rather
// than its row. Events without a table change are ignored.
void CVMSnapshotManager::customEvent(QEvent* event)
{
    CPostedMessage* message = AsPostedMessage(event);
    if (!message || !message->change) return;
    if (message->Number() == WM_SNAPSHOT_COMMAND_CHANGED)
        OnCommandChanged(*message->change);
    else if (message->Number() == WM_SNAPSHOT_JOB_CHANGED)
        OnJobChanged(*message->change);
}
