// Pictures of the vCenter server wizard page, the snapshot dialogs and the six vCenter pages over
// an inventory shaped like the test vCenter's, for visual review.
#include "NodeFixtures.h"
#include "RightPaneFixture.h"
#include "Screenshot.h"
#include "SnapshotFixture.h"
#include "TreeIds.h"
#include "TreeItemData.h"
#include "VCenterIds.h"
#include "VMCreateSnapshot.h"
#include "VMDatacenterViewPage.h"
#include "VMFolderViewPage.h"
#include "VMServerPropWizard.h"
#include "VMSnapshotScheduleMgr.h"
#include "VMVCenterServersViewPage.h"
#include "VMVCenterViewPage.h"
#include "VMVirtualAppViewPage.h"
#include "VMVirtualMachineViewPage.h"
#include "VyxListControl.h"
#include "WizardDriver.h"

#include <QLineEdit>

namespace {

using VCenterDialogScreenshots = SnapshotFixture;

// The fixture supplies the prompts, transport, server and snapshot manager used here. Each modal
// call blocks until its dialog is closed, so the scripted reply and the dialog's handler are
// registered before it. The test itself compares nothing; the saved pictures are its result.
TEST_F(VCenterDialogScreenshots, TheWizardPageAndTheSnapshotDialogs)
{
    auto record = NewRecord();
    AnswerOthers({{"Name", "vc.plant"}});
    record->SetValue("Name", "vc.plant");
    CVMServerPropWizard wizard(*record, "Edit VM Server", nullptr);
    // The lambda works on the sheet while it is up: the picture is taken first, then reject()
    // closes it, as a closed sheet could not be pictured.
    RunSheet(prompts, wizard, [&] {
        SaveScreenshot(wizard, "VMServerWizard-343");
        wizard.reject();
    });

    CVMCreateSnapshot create;
    create.PowerState = 1;
    // The handler's return value stands for the button that ends the dialog. IDCANCEL means the
    // name typed below serves only the picture.
    prompts.ExpectDialog("IDD_741", [](QDialog& dialog) {
        // The edit is found by its object name, which is the control id in decimal text. The
        // dialog must have such a child, since the pointer is used at once.
        dialog.findChild<QLineEdit*>(QString::number(IDC_SNAPSHOT_NAME))->setText("Before the monthly patches");
        SaveScreenshot(dialog, "CreateSnapshot-741");
        return IDCANCEL;
    });
    create.DoModal();

    AnswerLoad(Chain());
    // This handler captures by reference because Select belongs to the fixture. The selection
    // comes before the picture so that the picture shows it.
    prompts.ExpectDialog("IDD_742", [&](QDialog& dialog) {
        Select({0, 0});
        SaveScreenshot(dialog, "SnapshotManager-742");
        return IDOK;
    });
    manager.DoModal();

    // The first task has both a previous and a next run, a day apart. The second has an empty
    // prevRunTime, so the picture also covers a task with no earlier run.
    CDataTable tasks = Table({"Description", "Name", "nextRunTime", "prevRunTime", "scheduledTask_type", "scheduledTask_id"},
                             {{"Nightly snapshot", "snap nightly", "2026-12-17T02:00:00Z", "2026-12-16T02:00:00Z", "ScheduledTask", "t1"},
                              {"Power on", "morning", "2026-12-17T06:00:00Z", "", "ScheduledTask", "t2"}});
    std::string bytes;
    // The reply carries the whole table as one quoted text after "results=", so the table is first
    // serialised to bytes and then quoted.
    tasks.ToBuffer(bytes);
    transport.Answer("request_virtualobjectdata", "0 results=" + QuoteText(bytes));
    CVMSnapshotScheduleMgr schedule;
    schedule.Server = &server;
    schedule.SetTarget(5, "VirtualMachine", "vm-10");
    prompts.ExpectDialog("IDD_792", [](QDialog& dialog) {
        SaveScreenshot(dialog, "SnapshotSchedule-792");
        return IDOK;
    });
    schedule.DoModal();
}

// Takes one picture for each page. The answers for a page have to be registered before it is
// entered, and they are dropped after its picture, so no page can be filled from the data of the
// one before.
class VCenterPageScreenshots : public RightPaneTest
{
protected:
    // GoogleTest also runs this when a fatal assertion ends the test body early, so the window
    // does not stay on screen.
    void TearDown() override { view.hide(); }
    // Runs one page through a whole visit: show, enter, picture, leave, forget. The node lives
    // only for this call, so the page has to leave the tab before the function returns.
    void Picture(RightViewPage& page, int tab, int64_t id, unsigned subKind, const QString& name)
    {
        TREEITEMDATA node;
        node.Id = id;
        node.Kind = KIND_VCENTER;
        node.SubKind = subKind;
        // This flag belongs to the fixture and outlives a single page, so it is reset for each
        // one.
        entered = false;
        ShowPane(page);
        Enter(tab, node);
        SaveScreenshot(view, name);
        page.LeaveTab(tab, &server, &node);
        Forget();
    }
    // The next page's answers start afresh; the connection's own stays.
    void Forget()
    {
        // The clearing takes every answer with it, so the one that must stay is registered again
        // straight afterwards.
        transport->ForgetAllAnswers();
        transport->Answer("Unadvise", "0", -1);
    }
    // Turns name and value pairs into a reply with one row for each property. Properties(2,
    // {{"Name", "DC0"}}) gives the single row 2, Name, DC0; a machine with eight pairs gives eight
    // rows under one id.
    static std::string Properties(int64_t id, const std::vector<std::pair<std::string, std::string>>& properties)
    {
        std::vector<std::vector<std::string>> rows;
        for (const auto& [property, value] : properties) rows.push_back({std::to_string(id), property, value});
        return RowsReply(Table({"ObjectId:int", "Property", "Value"}, rows));
    }
};

TEST_F(VCenterPageScreenshots, TheSixPages)
{
    transport->AnswerContaining("SqlQuery", "FROM VMServer",
                                RowsReply(Table({"ServerId:int", "Attribute", "Value"}, {{"1", "Type", "VMWare"}})));
    VMVCenterServersViewPage servers;
    Picture(servers, 0, 0, SUB_VCENTER_SERVERS, "VMVCenterServersPage");

    // Answers are picked by a piece of the SQL text. "FROM VMServer" alone is also the start of
    // "FROM VMServerStatus", so the WHERE keeps this answer away from the status query, which has
    // its own below.
    transport->AnswerContaining("SqlQuery", "FROM VMServer WHERE",
                                RowsReply(Table({"ServerId:int", "Attribute", "Value"},
                                                {{"1", "Name", "vc.plant"}, {"1", "IPAddress", "127.0.0.1:8443"}, {"1", "Port", "0"}})));
    transport->AnswerContaining("SqlQuery", "GROUP BY",
                                RowsReply(Table({"Value", "count:int"}, {{"Datacenter", "1"}, {"Folder", "4"}, {"VirtualMachine", "3"}})));
    transport->AnswerContaining("SqlQuery", "FROM VMServerStatus",
                                RowsReply(Table({"VMServerId:int", "Property", "Value"}, {{"1", "StateMsg", "Connected"}})));
    VMVCenterViewPage vcenter;
    Picture(vcenter, VMVCenterViewPage::kSummary, 1, SUB_VC_SERVER, "VMVCenterPage-Summary");

    // The summary is entered here only on the way to the recent tasks and is not pictured, so
    // empty tables are enough for it.
    transport->Answer("SqlQuery", RowsReply(Table({"Value"}, {})), 3);
    // Rows with the same JobId make up one job, so these fifteen rows are three jobs. They cover a
    // finished job with all its times, a running one with a progress of 40 and a failed one with
    // an error text.
    std::vector<std::vector<std::string>> jobs{
        {"1", "task-101", "Description", "Create virtual machine snapshot"}, {"1", "task-101", "Target", "DC0_VM0"},
        {"1", "task-101", "State", "success"}, {"1", "task-101", "InitiatedBy", "vcuser"},
        {"1", "task-101", "QueueTime", "2026-12-16T04:00:00Z"}, {"1", "task-101", "StartTime", "2026-12-16T04:00:01Z"},
        {"1", "task-101", "CompleteTime", "2026-12-16T04:00:09Z"},
        {"1", "task-102", "Description", "Revert to snapshot"}, {"1", "task-102", "Target", "DC0_VM1"},
        {"1", "task-102", "State", "running"}, {"1", "task-102", "Progress", "40"},
        {"1", "task-103", "Description", "Remove snapshot"}, {"1", "task-103", "Target", "DC0_VM0"},
        {"1", "task-103", "State", "error"}, {"1", "task-103", "Error", "The object has already been deleted"}};
    VMVCenterViewPage tasks;
    // Picture() cannot be used here: two tabs of the same page are entered, and the answer for the
    // second is registered between them.
    ShowPane(tasks);
    TREEITEMDATA node;
    node.Id = 1;
    node.Kind = KIND_VCENTER;
    node.SubKind = SUB_VC_SERVER;
    entered = false;
    Enter(VMVCenterViewPage::kSummary, node);
    transport->AnswerContaining("SqlQuery", "FROM VMRecentJobs", RowsReply(Table({"ServerId:int", "JobId", "Property", "Value"}, jobs)));
    Enter(VMVCenterViewPage::kRecentTasks, node);
    SaveScreenshot(view, "VMVCenterPage-RecentTasks");
    tasks.LeaveTab(VMVCenterViewPage::kRecentTasks, &server, &node);
    Forget();

    // The remaining pages all read "FROM VMObject". The same piece of text can be answered anew
    // each time because Picture() has dropped the earlier answer. The id in the rows must equal
    // the id given to Picture(), here 2.
    transport->AnswerContaining("SqlQuery", "FROM VMObject", Properties(2, {{"Name", "DC0"}}));
    VMDatacenterViewPage datacenter;
    Picture(datacenter, 0, 2, SUB_VC_DATACENTER, "VMDatacenterPage");

    transport->AnswerContaining("SqlQuery", "FROM VMObject", Properties(3, {{"Name", "vm"}}));
    VMFolderViewPage folder;
    Picture(folder, 0, 3, SUB_VC_FOLDER, "VMFolderPage");

    // The committed storage is half of the provisioned storage (2^29 against 2^30), so the two
    // values can be told apart in the picture.
    transport->AnswerContaining("SqlQuery", "FROM VMObject",
                                Properties(10, {{"Name", "DC0_VM0"}, {"HostName", "dc0-vm0.plant.local"}, {"IPAddress", "127.0.0.20"},
                                                {"GuestOSName", "Other Linux (64-bit)"}, {"Memory", "32"}, {"CPUCount", "1"},
                                                {"ProvisionedStorage", "1073741824"}, {"CommittedStorage", "536870912"}}));
    VMVirtualMachineViewPage machine;
    Picture(machine, 0, 10, SUB_VC_VIRTUAL_MACHINE, "VMVirtualMachinePage");

    transport->AnswerContaining("SqlQuery", "FROM VMObject", Properties(8, {{"Name", "DC0_VAPP0"}, {"Memory", "64"}}));
    VMVirtualAppViewPage app;
    Picture(app, 0, 8, SUB_VC_VIRTUAL_APP, "VMVirtualAppPage");
}

}  // namespace
