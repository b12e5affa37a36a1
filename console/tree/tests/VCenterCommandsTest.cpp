// The commands on the vCenter branch against the plant: the questions and refusals on the way and
// the `VMCommands` rows they queue, their parameter tables shown as rows.
#include "ScriptedPrompts.h"
#include "Server.h"
#include "TransportCall.h"
#include "TreeFixture.h"
#include "TreeIds.h"
#include "UserPrompts.h"
#include "VCenterIds.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Picks the queue inserts out of the recorded calls; Queued() passes it to Requests().
constexpr const char* kQueue = "InsertVirtualObjectCommands";

// Fixture for the vCenter commands. A test first changes rights, held or the tables, then calls
// Start(), selects a node and runs a command; Queued() gives the rows sent since the last
// selection.
class VCenterCommands : public ::testing::Test
{
protected:
    // Kept out of SetUp() because the rights, the held locks and the table answers are used here:
    // changes a test makes to them must come before this call.
    void Start()
    {
        fixture.Connect();
        fixture.AnswerLocks(held);
        // The insert into the queue is answered with one row holding an id, 77, so that the
        // command sees its row as stored.
        fixture.Answer("\"InsertVirtualObjectCommands\"", MakeTable({{"id", 3}}, {{"77"}}), "execute");
        fixture.transport->ClearCalls();
    }
    // Clearing the log here ties the calls a test sees to the command that follows, and not to the
    // selection or to an earlier command.
    void Select(HTREEITEM node)
    {
        ASSERT_NE(node, nullptr);
        fixture.view->GetTreeCtrl().SelectAndNotify(node);
        fixture.transport->ClearCalls();
    }
    // The folder is found as the parent of vCenter server 1, so it is null when that server is not
    // in the tree.
    HTREEITEM Folder()
    {
        HTREEITEM server = fixture.view->FindVCenterServer(1);
        return server ? server->parent() : nullptr;
    }
    // Object 500 is the machine shown as "Kiosk VM". It is looked up afresh on each use, so no
    // node pointer is kept between steps.
    HTREEITEM Machine() { return fixture.view->FindVCenterObject(500, -1, Folder()); }
    std::vector<std::string> Queued() { return Requests(*fixture.transport, kQueue); }
    // The answers a vCenter server record loads with.
    void AnswerRecord()
    {
        // Loading a record reads the columns of the table as well as its defaults. The default
        // rows stand under server id -1 and give the type "VMWare" with an empty name and address.
        fixture.Answer("table_info('VMServer')",
                       MakeTable({{"name", 1}, {"type", 1}, {"dflt_value", 1}, {"pk", 3}},
                                 {{"id", "integer", "", "1"}, {"ServerId", "integer", "", "0"}, {"Attribute", "text", "", "0"},
                                  {"Value", "text", "", "0"}}));
        fixture.Answer("\"VMServerDefaults\"",
                       MakeTable({{"id", 3}, {"ServerId", 3}, {"Attribute", 1}, {"Value", 1}},
                                 {{"1", "-1", "Type", "VMWare"}, {"2", "-1", "Name", ""}, {"3", "-1", "IPAddress", ""}}),
                       "execute");
    }

    // Table and object id of the locks another console is said to hold. It is empty unless a test
    // fills it before Start().
    std::vector<std::pair<std::string, int64_t>> held;
    CScriptedPrompts prompts;
    CTreeFixture fixture{13, false, {"Connect", "VMWare Operations", "Edit VMWare"}};
};

// One row of the queue for the machine "vm-7" of vCenter server 1.
std::string QueueRow(const std::string& command, const std::string& parameters, int wait)
{
    // An empty parameter string drops the whole Parameter part: QueueRow("PowerOn", "", 0) gives
    // "ServerId=1 Command=PowerOn ObjectType=VirtualMachine ObjectId=vm-7 WaitForAnswer=0;".
    return "ServerId=1 Command=" + command + " ObjectType=VirtualMachine ObjectId=vm-7" +
           (parameters.empty() ? "" : " Parameter={" + parameters + "}") + " WaitForAnswer=" + std::to_string(wait) + ";";
}

// Runs the commands twice, first answered with No and then with Yes. The power commands and the
// revert are queued with WaitForAnswer 0, while removing and deleting the machine use 1.
TEST_F(VCenterCommands, EachCommandAsksAndQueuesItsRow)
{
    const struct
    {
        const char* what;
        std::function<void(CLeftView&)> run;
        // "caption|text" of the question, its style, and the row queued.
        std::string box;
        unsigned style;
        std::string row;
    } cases[] = {
        {"power on", [](CLeftView& v) { v.PowerCommand(ID_POWER_ON); },
         "Corviskline|Power On Virtual Machine 'Kiosk VM'... Are You Sure?", MB_YESNO, QueueRow("PowerOn", "", 0)},
        {"power off", [](CLeftView& v) { v.PowerCommand(ID_POWER_OFF); },
         "Power Off|Power Off Virtual Machine 'Kiosk VM'... Are You Sure?", MB_YESNO | MB_ICONWARNING, QueueRow("PowerOff", "", 0)},
        {"suspend", [](CLeftView& v) { v.PowerCommand(ID_SUSPEND); },
         "Corviskline|Suspend Virtual Machine 'Kiosk VM'... Are You Sure?", MB_YESNO | MB_ICONWARNING, QueueRow("Suspend", "", 0)},
        {"reset", [](CLeftView& v) { v.PowerCommand(ID_RESET); },
         "Reset Virtual Machine|Reset Virtual Machine 'Kiosk VM'... Are You Sure?", MB_YESNO | MB_ICONWARNING, QueueRow("Reset", "", 0)},
        {"revert", [](CLeftView& v) { v.OnRevertToSnapshot(); },
         "Revert to Current Snapshot|Current virtual machine state will be lost. Revert to the current snapshot?",
         MB_YESNO | MB_ICONWARNING, QueueRow("RevertToCurrentSnapshot", "Host= SuppressPowerOn=0;", 0)},
        {"remove from inventory", [](CLeftView& v) { v.RemoveFromInventory(); },
         "Remove Virtual Machine from Inventory|Remove Virtual Machine 'Kiosk VM' from Inventory. Are You Sure?", MB_YESNO,
         QueueRow("Unregister", "", 1)},
        {"delete", [](CLeftView& v) { v.OnDelete(); },
         "Delete Virtual Machine|Delete Virtual Machine 'Kiosk VM'. This will delete the virtual machine from the datastore. Are You Sure?",
         MB_YESNO | MB_ICONWARNING, QueueRow("destroy", "", 1)},
    };
    Start();
    // Delete stands last in the table and Select() clears the log at the start of a pass, so the
    // lock check after the loop sees the calls of the delete alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Select(Machine());
        // The prompt is matched by the text after the first '|'. Caption and text together, and
        // the style, are compared after the second run.
        prompts.ExpectBox(c.box.substr(c.box.find('|') + 1), IDNO);
        c.run(*fixture.view);
        EXPECT_TRUE(Queued().empty()) << "No sends nothing";
        prompts.ExpectBox(c.box.substr(c.box.find('|') + 1), IDYES);
        c.run(*fixture.view);
        EXPECT_EQ(prompts.Boxes().back(), c.box);
        EXPECT_EQ(prompts.Styles().back(), c.style);
        // The log is not cleared between No and Yes, so exactly one row also proves that the first
        // run added none.
        EXPECT_EQ(Queued(), std::vector<std::string>{c.row});
    }
    // The delete released the machine's lock it took.
    EXPECT_TRUE(Called(*fixture.transport, "DELETE FROM Locks"));
}

TEST_F(VCenterCommands, ThePermissionFromVersionEightOnly)
{
    // Replaced before Start(), which connects with these rights.
    fixture.rights = {"Connect"};
    Start();
    Select(Machine());
    // The permission is looked at after the user has said Yes, so two boxes come up in this order.
    // The snapshot command below refuses at once, with no question before it.
    prompts.ExpectBox("Power On Virtual Machine", IDYES);
    prompts.ExpectBox("You do not have permission to power on virtual machines", IDOK);
    fixture.view->PowerCommand(ID_POWER_ON);
    EXPECT_EQ(prompts.Boxes().back(), "Power On VM|You do not have permission to power on virtual machines");
    prompts.ExpectBox("You do not have permission to create Snapshots", IDOK);
    fixture.view->OnSnapshotManager();
    EXPECT_EQ(prompts.Boxes().back(), "Create Virtual Machine Snapshot|You do not have permission to create Snapshots");
    EXPECT_TRUE(Queued().empty());

    // Version 7 asks for no permission (and has no command queue to write to).
    fixture.server->Version = 7;
    // The first half has asked for permissions, so the log must be emptied before the test can
    // show that version 7 does not.
    fixture.transport->ClearCalls();
    prompts.ExpectBox("Power Off Virtual Machine", IDYES);
    fixture.view->PowerCommand(ID_POWER_OFF);
    EXPECT_EQ(prompts.Boxes().back(), "Power Off|Power Off Virtual Machine 'Kiosk VM'... Are You Sure?");
    EXPECT_FALSE(Called(*fixture.transport, "GetPermissions"));
    EXPECT_TRUE(Queued().empty());
}

// The memory option is left as the dialog sets it and arrives as IncludeMemory=1, so it starts
// checked for a running machine. The quotes and the semicolon in the name must reach the row
// unchanged.
TEST_F(VCenterCommands, TakeSnapshotSendsTheDialogsValuesAndAPoweredOffMachineGetsNoOptions)
{
    Start();
    Select(Machine());
    prompts.ExpectDialog("IDD_" + std::to_string(IDD_VM_CREATE_SNAPSHOT), [](QDialog& dialog) {
        EXPECT_TRUE(dialog.findChild<QCheckBox*>(QString::number(IDC_SNAPSHOT_MEMORY))->isEnabled());
        dialog.findChild<QLineEdit*>(QString::number(IDC_SNAPSHOT_NAME))->setText("Before 'patch'; DROP");
        dialog.findChild<QCheckBox*>(QString::number(IDC_SNAPSHOT_QUIESCE))->setChecked(true);
        return IDOK;
    });
    fixture.view->OnTakeSnapshot();
    EXPECT_EQ(Queued(), std::vector<std::string>{QueueRow("CreateSnapshot",
                                                     "Name=Before 'patch'; DROP Description= QuiesceFileSystem=1 IncludeMemory=1;", 0)});

    // The state is written straight into the node's record to make the machine count as powered
    // off. Selecting it again also clears the first snapshot's row from the log, which the last
    // check needs.
    Data(Machine())->State = 0;
    Select(Machine());
    prompts.ExpectDialog("IDD_" + std::to_string(IDD_VM_CREATE_SNAPSHOT), [](QDialog& dialog) {
        EXPECT_FALSE(dialog.findChild<QCheckBox*>(QString::number(IDC_SNAPSHOT_MEMORY))->isEnabled());
        EXPECT_FALSE(dialog.findChild<QCheckBox*>(QString::number(IDC_SNAPSHOT_QUIESCE))->isEnabled());
        return IDCANCEL;
    });
    fixture.view->OnTakeSnapshot();
    EXPECT_TRUE(Queued().empty()) << "cancelled";
}

TEST_F(VCenterCommands, AnIdWithoutAMapRowQueuesNothing)
{
    // The answer has the columns but no rows, so 500 cannot be turned into the object id "vm-7"
    // that a queue row needs. The lock taken for the command must still be released on this way
    // out.
    fixture.tables["FROM VMObjectIdMap WHERE"] = MakeTable({{"id", 3}, {"ServerId", 1}, {"ObjectType", 1}, {"ObjectId", 1}}, {});
    Start();
    Select(Machine());
    prompts.ExpectBox("Remove Virtual Machine 'Kiosk VM' from Inventory", IDYES);
    fixture.view->RemoveFromInventory();
    EXPECT_TRUE(Queued().empty());
    EXPECT_TRUE(Called(*fixture.transport, "DELETE FROM Locks")) << fixture.CallLines();
}

TEST_F(VCenterCommands, AMachineLockedElsewhereIsRefusedAndNothingQueued)
{
    // 500 is the id Machine() looks up, so the lock of the other console is on the very object the
    // commands want.
    held = {{"VMObject", 500}};
    Start();
    Select(Machine());
    prompts.ExpectBox("Unable to Lock Virtual Machine", IDOK);
    fixture.view->RemoveFromInventory();
    prompts.ExpectBox("Unable to Lock Virtual Machine", IDOK);
    fixture.view->OnDelete();
    // Exactly two boxes in all: both commands are refused before they ask their question. No lock
    // is deleted either, because the one in the table belongs to the other console.
    EXPECT_EQ(prompts.Boxes(), (std::vector<std::string>(2, "Corviskline|Unable to Lock Virtual Machine")));
    EXPECT_TRUE(Queued().empty());
    EXPECT_FALSE(Called(*fixture.transport, "DELETE FROM Locks"));
}

TEST_F(VCenterCommands, DeleteOnTheFolderDoesNothingOnAServerDeletesItsRows)
{
    Start();
    HTREEITEM server = fixture.view->FindVCenterServer(1);
    ASSERT_NE(server, nullptr);
    Select(Folder());
    fixture.view->OnDelete();
    // Not a single call may go out, not even to read a lock or a permission.
    EXPECT_TRUE(fixture.transport->Calls().empty()) << fixture.CallLines();

    Select(server);
    prompts.ExpectBox("Remove VCenter Server 'vc-main'. Are You Sure?", IDNO);
    fixture.view->OnDelete();
    // The search text fits both a read and a delete, so No must leave the record wholly untouched.
    EXPECT_FALSE(Called(*fixture.transport, "FROM VMServer"));
    prompts.ExpectBox("Remove VCenter Server 'vc-main'. Are You Sure?", IDYES);
    fixture.view->OnDelete();
    EXPECT_TRUE(Called(*fixture.transport, "DELETE FROM VMServer WHERE [ServerId] = 1")) << fixture.CallLines();
    // A vCenter server is removed through its own rows; the command queue serves the objects below
    // it.
    EXPECT_TRUE(Queued().empty());
}

TEST_F(VCenterCommands, ARenameKeepsTheOldLabelAndQueuesOneRename)
{
    Start();
    HTREEITEM machine = Machine();
    Select(machine);
    const QString before = machine->text(0);
    // The result 0 turns the edited text down, so the node keeps its label although the rename has
    // been queued with the new name.
    EXPECT_EQ(fixture.view->OnEndLabelEdit(machine, std::string("Kiosk 'B'")), 0);
    EXPECT_EQ(machine->text(0), before);
    EXPECT_EQ(Queued(), std::vector<std::string>{QueueRow("rename", "name=Kiosk 'B';", 1)});
}

TEST_F(VCenterCommands, AServerHeldElsewhereAsksBeforeModifyAndRefusesRemoval)
{
    held = {{"VMServer", 1}};
    Start();
    Select(fixture.view->FindVCenterServer(1));
    // Modify loads the server's record, so its answers must be in place before the command runs.
    AnswerRecord();
    prompts.ExpectBox("VM Server 'vc-main' is already locked.", IDNO);
    fixture.view->OnModify();
    // The caption is the part of the recorded box before the '|'.
    EXPECT_EQ(prompts.Boxes().back().substr(0, prompts.Boxes().back().find('|')), "VM Serve is already locked");
    // Unlike Modify, which asks whether to go on, delete is refused outright. Neither may remove
    // the other console's lock.
    prompts.ExpectBox("Unable to Lock VCenter Server", IDOK);
    fixture.view->OnDelete();
    EXPECT_FALSE(Called(*fixture.transport, "DELETE FROM VMServer"));
    EXPECT_FALSE(Called(*fixture.transport, "DELETE FROM Locks"));
}

TEST_F(VCenterCommands, AddOnTheServersFolderOpensTheServerWizardAndCancelSavesNothing)
{
    Start();
    Select(Folder());
    AnswerRecord();
    std::string caption;
    // The caption is read inside the script because the sheet exists only while the command runs.
    prompts.ExpectDialog("PropertySheet", [&caption](QDialog& sheet) {
        caption = sheet.windowTitle().toStdString();
        return IDCANCEL;
    });
    fixture.view->OnAdd();
    EXPECT_EQ(caption, "Edit VM Server");
    EXPECT_FALSE(Called(*fixture.transport, "INTO VMServer"));
    EXPECT_FALSE(Called(*fixture.transport, "INTO Locks"));
}

}  // namespace
