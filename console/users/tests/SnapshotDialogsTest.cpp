/*
 * Drives the snapshot manager, the create dialog and the schedule list against scripted server
 * replies. Replies and prompts are queued before DoModal, which then runs the lambda given to
 * ExpectDialog while the dialog is open; clicks and selections happen in there. A queued command
 * is followed in steps: the insert returns a row id, a VMCommands change for that id leads to the
 * job id, and the job's state in VMRecentJobs decides the outcome. The number of event
 * registrations and the enabled buttons show which step the manager is in.
 */
#include "GoldenDump.h"
#include "SnapshotFixture.h"
#include "VCenterIds.h"
#include "VMCreateSnapshot.h"
#include "VMSnapshotScheduleMgr.h"
#include "VyxListControl.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// One digit a control, in the order revert, delete, delete all, edit, tree: "00001" leaves just
// the tree usable, and "00000" means the dialog is busy.
std::string Buttons(const QDialog& dialog)
{
    std::string state;
    for (int id : {IDC_SNAPSHOT_REVERT, IDC_SNAPSHOT_DELETE, IDC_SNAPSHOT_DELETE_ALL, IDC_SNAPSHOT_EDIT, IDC_SNAPSHOT_TREE})
        state += dialog.findChild<QWidget*>(QString::number(id))->isEnabled() ? "1" : "0";
    return state;
}

// Name and description of the details area joined by a bar, so "|" alone means that both are
// empty.
std::string Shown(const QDialog& dialog)
{
    return dialog.findChild<QLabel*>(QString::number(IDC_SNAPSHOT_SHOWN_NAME))->text().toStdString() + "|" +
           dialog.findChild<QPlainTextEdit*>(QString::number(IDC_SNAPSHOT_SHOWN_DESCRIPTION))->toPlainText().toStdString();
}

// Pending events are processed before returning, so that work the click has posted is done when
// the next expectation runs.
void Click(const QDialog& dialog, int id)
{
    QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(id)), Qt::LeftButton);
    QCoreApplication::processEvents();
}

using SnapshotManagerTest = SnapshotFixture;

TEST_F(SnapshotManagerTest, TheTreeHangsUnderTheMachineWithTheCurrentStateUnderTheCurrentSnapshot)
{
    // ParentIdx is a row number of the reply. Rows 2 and 3 of Chain() point at row 1, so zeta and
    // Alpha hang under Base; the machine's own row 0 carries the id snap-3, which makes Alpha the
    // current snapshot.
    AnswerLoad(Chain());
    prompts.ExpectDialog("IDD_742", [&](QDialog& dialog) {
        // Siblings by name; the orphan at the top; the loop and the repeated id left out.
        EXPECT_EQ(DumpTreeItems(*manager.GetTree()->topLevelItem(0)),
                  "vm-web\n  Base\n    Alpha\n      Current Machine State\n    zeta\n  orphan\n");
        EXPECT_EQ(manager.CurrentSnapshotId, "snap-3");
        EXPECT_EQ(Buttons(dialog), "00001");
        // The path counts children by name order: Base, then Alpha, which sorts before zeta
        // although its row comes later.
        Select({0, 0});
        EXPECT_EQ(Shown(dialog), "Alpha|about Alpha");
        EXPECT_EQ(Buttons(dialog), "11111");
        // The marker for the current state is no snapshot: selecting it empties the details and
        // turns the four command buttons off, as the root does.
        Select({0, 0, 0});
        EXPECT_EQ(Shown(dialog), "|");
        EXPECT_EQ(Buttons(dialog), "00001");
        Select({});
        EXPECT_EQ(Buttons(dialog), "00001");
        return IDOK;
    });
    EXPECT_EQ(manager.DoModal(), IDOK);
    const std::vector<std::string> calls = transport.Calls();
    // The callbacks are registered before anything is loaded and given up after the last query, so
    // no change can fall between load and registration.
    EXPECT_EQ(calls.front(), "RegisterForCallbacks(\"VMCommands\", 7)");
    EXPECT_EQ(calls.back(), "UnregisterForCallbacks(\"VMRecentJobs\", 7)");
}

TEST_F(SnapshotManagerTest, AMachineWithoutSnapshotsOrNameShowsTheBareRoot)
{
    // The reply holds just the machine's row, and with named set to false the name query finds
    // nothing, so the root falls back to a fixed caption.
    AnswerLoad({{"", "", 0xFFFFFFFF, "VirtualMachine"}}, false);
    prompts.ExpectDialog("IDD_742", [&](QDialog&) {
        EXPECT_EQ(DumpTreeItems(*manager.GetTree()->topLevelItem(0)), "Snap Shots\n");
        return IDOK;
    });
    manager.DoModal();
}

TEST_F(SnapshotManagerTest, RowsWithoutTheMachinesRowKeepTheirFirstSnapshotAndShowNoMarker)
{
    // Row 0 is a snapshot here and must not be taken for the machine's row; "top" names it as
    // parent by index 0. With no machine row there is no current id, hence no marker item.
    AnswerLoad({{"snap-1", "base", 0xFFFFFFFF}, {"snap-2", "top", 0}});
    prompts.ExpectDialog("IDD_742", [&](QDialog&) {
        EXPECT_EQ(DumpTreeItems(*manager.GetTree()->topLevelItem(0)), "vm-web\n  base\n    top\n");
        EXPECT_EQ(manager.CurrentSnapshotId, "");
        return IDOK;
    });
    manager.DoModal();
}

TEST_F(SnapshotManagerTest, AnUnknownMachineIsReported)
{
    // Both lookups return tables without rows, so neither a name nor a vCenter id is found. The
    // failure is told in a box, and the dialog still opens.
    transport.AnswerContaining("SqlQuery", "FROM VMObject WHERE", RowsReply(Table({"Value"}, {})));
    transport.AnswerContaining("SqlQuery", "FROM VMObjectIdMap", RowsReply(Table({"id:int", "ServerId:int"}, {})));
    prompts.ExpectBox("Unable to retrieve Snapshot tree from VCenter server", IDOK);
    prompts.ExpectDialog("IDD_742", [&](QDialog&) { return IDOK; });
    manager.DoModal();
    EXPECT_EQ(prompts.Boxes().front(), "VMWare Error|Unable to retrieve Snapshot tree from VCenter server");
}

TEST_F(SnapshotManagerTest, DeleteAllIsFollowedToSuccessAndReloads)
{
    AnswerLoad(Chain());
    prompts.ExpectDialog("IDD_742", [&](QDialog& dialog) {
        Select({0});
        // The id 41 is the key of the queued command row; the change records below carry it as
        // their rowkey.
        transport.AnswerContaining("execute", "InsertVirtualObjectCommands", ExecReply(Table({"id:int"}, {{"41"}})));
        // No question.
        Click(dialog, IDC_SNAPSHOT_DELETE_ALL);
        EXPECT_EQ(Buttons(dialog), "00000");
        // The one registration is the wait for the command row; the job is not known yet.
        EXPECT_EQ(Registrations(), 1);
        // Another vCenter server's command row, and ours before its job started.
        Deliver(ChangeRows("VMCommands", 41, {{"ServerId", "6"}, {"ObjectType", "VirtualMachine"}}));
        // An empty JobId means that the job has not started, so the manager must keep waiting with
        // its single registration.
        transport.AnswerContaining("SqlQuery", "FROM VMCommands", RowsReply(Table({"JobId"}, {{""}})));
        Deliver(ChangeRows("VMCommands", 41, {{"ServerId", "5"}, {"ObjectType", "VirtualMachine"}}));
        EXPECT_EQ(Registrations(), 1);
        // The job had already ended when it was first seen.
        transport.AnswerContaining("SqlQuery", "FROM VMCommands", RowsReply(Table({"JobId"}, {{"task-9"}})));
        // The state is queried once the job id is known. As it already reads "success", no later
        // VMRecentJobs change is needed to finish.
        transport.AnswerContaining("SqlQuery", "FROM VMRecentJobs",
                                   RowsReply(Table({"id:int", "Value"}, {{"12", "success"}})));
        transport.AnswerContaining("SqlQuery", "DELETE FROM VMCommands", "0 retcode=0");
        // Must be scripted before the change is delivered, because the reload runs inside Deliver.
        AnswerLoad({{"", "", 0xFFFFFFFF, "VirtualMachine"}});
        Deliver(ChangeRows("VMCommands", 41, {{"ServerId", "5"}, {"ObjectType", "VirtualMachine"}}));
        EXPECT_EQ(Registrations(), 0);
        EXPECT_EQ(DumpTreeItems(*manager.GetTree()->topLevelItem(0)), "vm-web\n");
        EXPECT_EQ(Buttons(dialog), "00001");
        return IDOK;
    });
    manager.DoModal();
    ExpectGolden("users", "SnapshotDeleteAll.txt", Readable(transport.Calls()));
}

TEST_F(SnapshotManagerTest, AFailedJobIsShownAndKeepsTheDialogBusy)
{
    AnswerLoad(Chain());
    prompts.ExpectDialog("IDD_742", [&](QDialog& dialog) {
        // The second child of Base is zeta, the snap-2 that the recorded command must name at the
        // end.
        Select({0, 1});
        prompts.ExpectBox("Remove selected Snapshot?", IDYES);
        transport.AnswerContaining("execute", "InsertVirtualObjectCommands", ExecReply(Table({"id:int"}, {{"42"}})));
        Click(dialog, IDC_SNAPSHOT_DELETE);
        transport.AnswerContaining("SqlQuery", "FROM VMCommands", RowsReply(Table({"JobId"}, {{"task-10"}})));
        // A job still running needs watching, so a second registration joins the one for the
        // command.
        transport.AnswerContaining("SqlQuery", "FROM VMRecentJobs", RowsReply(Table({"id:int", "Value"}, {{"13", "running"}})));
        Deliver(ChangeRows("VMCommands", 42, {{"ServerId", "5"}}));
        EXPECT_EQ(Registrations(), 2);
        // Changes of the job: another server's, then the failure.
        Deliver(ChangeRows("VMRecentJobs", 13, {{"ServerId", "6"}, {"JobId", "task-10"}, {"Property", "State"}, {"Value", "error"}}));
        prompts.ExpectBox("Job Status = error", IDOK);
        Deliver(ChangeRows("VMRecentJobs", 13, {{"ServerId", "5"}, {"JobId", "task-10"}, {"Property", "State"}, {"Value", "error"}}));
        // A failure does not reload or release anything: the buttons stay off and both
        // registrations last until the dialog closes.
        EXPECT_EQ(Buttons(dialog), "00000");
        EXPECT_EQ(Registrations(), 2);
        return IDOK;
    });
    manager.DoModal();
    // Closing ends every registration.
    EXPECT_EQ(Registrations(), 0);
    const std::string calls = Readable(transport.Calls());
    EXPECT_NE(calls.find("Command,ObjectType,ObjectId,Parameter,WaitForAnswer: 5,Delete,VirtualMachineSnapshot,snap-2"),
              std::string::npos)
        << calls;
}

TEST_F(SnapshotManagerTest, ACommandThatCouldNotBeQueuedGivesTheButtonsBack)
{
    AnswerLoad(Chain());
    // No reply to an insert is scripted in this test. The revert must end with the buttons as they
    // were before the click and no registration left behind.
    server.Version = 12;
    prompts.ExpectDialog("IDD_742", [&](QDialog& dialog) {
        Select({0});
        prompts.ExpectBox("Revert to the selected snapshot?", IDYES);
        Click(dialog, IDC_SNAPSHOT_REVERT);
        EXPECT_EQ(Buttons(dialog), "11111");
        EXPECT_EQ(Registrations(), 0);
        // Any answer but Yes queues nothing.
        prompts.ExpectBox("Remove selected Snapshot?", IDNO);
        Click(dialog, IDC_SNAPSHOT_DELETE);
        return IDOK;
    });
    manager.DoModal();
}

TEST_F(SnapshotManagerTest, ARenameShowsAtOnceWhileTheTreeKeepsTheOldName)
{
    AnswerLoad(Chain());
    prompts.ExpectDialog("IDD_742", [&](QDialog& dialog) {
        Select({0, 0});
        // Scripted inside the outer dialog, since the edit click opens this one on top of it.
        prompts.ExpectDialog("IDD_741", [](QDialog& rename) {
            // isVisibleTo asks whether the box would show once its dialog does, so the answer does
            // not depend on the dialog being on screen.
            EXPECT_FALSE(rename.findChild<QCheckBox*>(QString::number(IDC_SNAPSHOT_MEMORY))->isVisibleTo(&rename));
            EXPECT_EQ(rename.findChild<QLineEdit*>(QString::number(IDC_SNAPSHOT_NAME))->text(), "Alpha");
            rename.findChild<QLineEdit*>(QString::number(IDC_SNAPSHOT_NAME))->setText("Gold");
            // Markup in a description has to come back letter for letter, not rendered.
            rename.findChild<QPlainTextEdit*>(QString::number(IDC_SNAPSHOT_DESCRIPTION))->setPlainText("<b>kept as text</b>");
            return IDOK;
        });
        transport.AnswerContaining("execute", "InsertVirtualObjectCommands", ExecReply(Table({"id:int"}, {{"43"}})));
        Click(dialog, IDC_SNAPSHOT_EDIT);
        EXPECT_EQ(Shown(dialog), "Gold|<b>kept as text</b>");
        // The details area has the new name, but the tree item is not touched. Unlike a delete, a
        // rename is not followed: no registration is made and the buttons stay on.
        EXPECT_EQ(manager.GetTree()->topLevelItem(0)->child(0)->child(0)->text(0), "Alpha");
        EXPECT_EQ(Buttons(dialog), "11111");
        EXPECT_EQ(Registrations(), 0);
        return IDOK;
    });
    manager.DoModal();
}

TEST(CreateSnapshotTest, AStoppedOrSuspendedMachineCannotChangeTheOptions)
{
    for (const int power : {0, 1, 2}) {
        CScriptedPrompts prompts;
        CVMCreateSnapshot create;
        create.PowerState = power;
        prompts.ExpectDialog("IDD_741", [power](QDialog& dialog) {
            auto* memory = dialog.findChild<QCheckBox*>(QString::number(IDC_SNAPSHOT_MEMORY));
            auto* quiesce = dialog.findChild<QCheckBox*>(QString::number(IDC_SNAPSHOT_QUIESCE));
            // Of the three power states, just 1 leaves the two boxes open to change; 0 and 2
            // disable both.
            EXPECT_EQ(memory->isEnabled(), power == 1);
            EXPECT_EQ(quiesce->isEnabled(), power == 1);
            if (power == 1) quiesce->setChecked(true);
            dialog.findChild<QLineEdit*>(QString::number(IDC_SNAPSHOT_NAME))->setText("nightly");
            return IDOK;
        });
        EXPECT_EQ(create.DoModal(), IDOK);
        EXPECT_EQ(create.Name, "nightly");
        // No run clicks the memory box, so it is true for all three states, even where the box is
        // disabled. QuiesceFileSystem is true just in the run that checked it.
        EXPECT_TRUE(create.IncludeMemory);
        EXPECT_EQ(create.QuiesceFileSystem, power == 1);
    }
}

TEST_F(SnapshotManagerTest, TheScheduleListShowsTheTasksRunTimesAndDeletesWithoutAsking)
{
    CDataTable tasks = Table({"Description", "Name", "nextRunTime", "prevRunTime", "scheduledTask_type", "scheduledTask_id"},
                             {{"Nightly", "snap nightly", "2026-12-17 02:00", "2026-12-16 02:00", "ScheduledTask", "task-1"},
                              {"Weekly", "snap weekly", "2026-12-20 03:00", "2026-12-13 03:00", "ScheduledTask", "task-2"}});
    std::string bytes;
    tasks.ToBuffer(bytes);
    transport.Answer("request_virtualobjectdata", "0 results=" + QuoteText(bytes), 2);
    CVMSnapshotScheduleMgr schedule;
    schedule.Server = &server;
    schedule.SetTarget(5, "VirtualMachine", "vm-12");
    prompts.ExpectDialog("IDD_792", [&](QDialog& dialog) {
        auto* list = dialog.findChild<VyxListControl*>(QString::number(IDC_SCHEDULE_LIST));
        EXPECT_EQ(list->GetItemCount(), 2);
        // Row 1 is the weekly task; column 2 holds its next run and column 3 its previous one.
        EXPECT_EQ(list->CListCtrl::GetItemText(1, 2), "2026-12-20 03:00");
        EXPECT_EQ(list->CListCtrl::GetItemText(1, 3), "2026-12-13 03:00");
        EXPECT_FALSE(dialog.findChild<QWidget*>(QString::number(IDC_SCHEDULE_ADD))->isEnabled());
        EXPECT_FALSE(dialog.findChild<QWidget*>(QString::number(IDC_SCHEDULE_EDIT))->isEnabled());
        list->SetItemSelected(1, true);
        transport.AnswerContaining("execute", "InsertVirtualObjectCommands", ExecReply(Table({"id:int"}, {{"44"}})));
        // No box is scripted before this click, since the delete asks no question.
        Click(dialog, IDC_SCHEDULE_DELETE);
        return IDOK;
    });
    schedule.DoModal();
    ExpectGolden("users", "ScheduledTaskDelete.txt", Readable(transport.Calls()));
}

}  // namespace
