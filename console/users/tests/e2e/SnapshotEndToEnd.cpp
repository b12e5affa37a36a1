// The snapshot manager against a real brevane watching the test vCenter: the vCenter server is
// registered by saving its record, and the snapshot tree, the commands and their job states
// travel through the real calls and change events.
#include "BlowFish.h"
#include "BrevaneUnderTest.h"
#include "ComSqlQuery.h"
#include "ControlsIds.h"
#include "ScriptedPrompts.h"
#include "Server.h"
#include "VCenterIds.h"
#include "VMServerPropertyTable.h"
#include "VMSnapshotManager.h"
#include "VcsimProcess.h"
#include "testing/TestTime.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Depth-first, one line per item and two spaces per level, so a whole tree can be compared with
// one string. The order of siblings counts in that comparison.
std::string Tree(const QTreeWidgetItem& item, int depth = 0)
{
    std::string text = std::string(size_t(depth) * 2, ' ') + item.text(0).toStdString() + "\n";
    for (int k = 0; k < item.childCount(); ++k) text += Tree(*item.child(k), depth + 1);
    return text;
}

// Searches the start item first, then each child's subtree in order, so of several items with the
// same text the topmost in reading order wins. The match is exact; null means the text is nowhere
// in the subtree.
QTreeWidgetItem* FindItem(QTreeWidgetItem* item, const QString& text)
{
    if (item->text(0) == text) return item;
    for (int k = 0; k < item->childCount(); ++k)
        if (QTreeWidgetItem* found = FindItem(item->child(k), text)) return found;
    return nullptr;
}

// One digit per control in the order of the list: revert, delete, delete all, edit, tree. "00001"
// therefore means that just the tree can be used. The widgets are found by their numeric id as
// object name, so all five must exist in the dialog.
std::string Enabled(const QDialog& dialog)
{
    std::string state;
    for (int id : {IDC_SNAPSHOT_REVERT, IDC_SNAPSHOT_DELETE, IDC_SNAPSHOT_DELETE_ALL, IDC_SNAPSHOT_EDIT, IDC_SNAPSHOT_TREE})
        state += dialog.findChild<QWidget*>(QString::number(id))->isEnabled() ? "1" : "0";
    return state;
}

class SnapshotEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here or in the asserts below makes the test framework skip the test
        // body, while TearDown still runs.
        ASSERT_TRUE(sim.Ready());
        // Queued before Connect, because the fingerprint question comes up while the connection is
        // being made.
        prompts.ExpectBox("SHA-256 fingerprint", IDYES);
        ASSERT_EQ(server.Connect("root", kRootPassword), S_OK) << server.LastErrorText;
        RegisterVCenter();
        // Saving the record does not make the machine known at once. The server adds vm-10 to its
        // id map later, so the map is polled; MachineId gives -1 until the row is there.
        ASSERT_TRUE(QTest::qWaitFor([&] { return MachineId("vm-10") > 0; }, WaitBoundMs(60000))) << brevane.Output();
    }
    void TearDown() override { server.Disconnect(); }

    CDataTable Select(const std::string& sql)
    {
        CComSqlQuery query;
        query.SetSql(sql);
        CDataTable rows;
        server.Query(query, rows);
        return rows;
    }

    // Saved as the wizard would save it; the address carries the simulator's port.
    void RegisterVCenter()
    {
        CVMServerPropertyTable record(&server, false);
        record.LoadDefaults();
        record.SetValue("Name", "vc.plant");
        record.SetValue("IPAddress", "127.0.0.1:" + std::to_string(sim.SoapPort()));
        record.SetValue("Username", "vcuser");
        // What is saved is the hex text of the encrypted password, which is why the query for the
        // plain text below must count 0.
        record.SetValue("Password", ConstructDefaultKeyBlowFish()->EncryptToHex("vcpass"));
        ASSERT_EQ(record.Save(), 0);
        // Kept in the fixture because commands and snapshot requests address the vCenter by this
        // id.
        vcenterId = record.GetNodeId();
        ASSERT_EQ(vcenterId, 1);
        EXPECT_TRUE(record.Unlock(false));
        // The password never reaches the database in the clear.
        EXPECT_EQ(Select("select count() from VMServer where Value = 'vcpass'").GetInt64At(0, 0), 0);
    }

    // Translates a vCenter object id such as "vm-10" into the row id the console works with. -1
    // stands for no row yet, which lets callers poll for a result above 0. The object id is pasted
    // into the SQL text, so it must not contain a quote.
    int64_t MachineId(const std::string& objectId)
    {
        const CDataTable rows = Select("select id from VMObjectIdMap where ObjectId = '" + objectId + "'");
        return rows.GetRowCount() > 0 ? rows.GetInt64At(0, 0) : -1;
    }

    // A snapshot queued as the tree queues one, waited for until the machine has it.
    void CreateSnapshot(const std::string& name)
    {
        // The command takes its arguments as a table of one row, with one column per argument.
        CDataTable parameters;
        for (const char* column : {"Name", "Description"}) parameters.AddColumn(column, CDataColumn::TypeString);
        for (const char* column : {"QuiesceFileSystem", "IncludeMemory"}) parameters.AddColumn(column, CDataColumn::TypeUInt);
        parameters.AddRows(1);
        parameters.SetString(0, "Name", name);
        parameters.SetString(0, "Description", "before " + name);
        parameters.SetInt(0, "QuiesceFileSystem", 0);
        parameters.SetInt(0, "IncludeMemory", 1);
        // A result above 0 means the command was queued, not that it has run; hence the wait that
        // follows.
        ASSERT_GT(server.InsertVirtualObjectCommand(vcenterId, "VirtualMachine", "vm-10", "CreateSnapshot", &parameters, false), 0);
        // The semicolon ends the name: looking for "base;" does not hit a longer name that merely
        // starts with "base". A failed request yields text without a semicolon, so it just keeps
        // the wait going until the bound.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Snapshots().find(name + ";") != std::string::npos; }, WaitBoundMs(30000)))
            << Snapshots() << brevane.Output();
    }

    // The snapshot names the simulator holds for the machine.
    std::string Snapshots()
    {
        // The request is a single row naming the object and the structure wanted; the answer comes
        // back as rows, read here straight from the server and not from the dialog's own copy.
        CDataTable request;
        for (const char* column : {"ObjectType", "ObjectId", "Structure"}) request.AddColumn(column, CDataColumn::TypeString);
        request.AddRows(1);
        request.SetString(0, "ObjectType", "VirtualMachine");
        request.SetString(0, "ObjectId", "vm-10");
        request.SetString(0, "Structure", "VirtualMachineSnapshotTree");
        CDataTable rows;
        const HRESULT hr = server.RequestVirtualObjectData(uint32_t(vcenterId), request, rows);
        // The failure is returned as text so that it shows up in the assertion message and cannot
        // be taken for an empty snapshot list.
        if (hr != 0) return "failed " + std::to_string(hr);
        // No snapshots: a table without columns.
        if (!rows.FindColumn("Name")) return {};
        std::string names;
        for (int64_t row = 0; row < rows.GetRowCount(); ++row) names += rows.GetString(row, "Name") + ";";
        return names;
    }

    // Sends a real mouse click and then drains the event queue. A box or dialog that the click
    // opens is answered from the script, so its expectation must be queued before this call.
    void Click(QDialog& dialog, int id)
    {
        QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(id)), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // The order of these members matters: each is built from the one before it. The simulator
    // needs the folder, the brevane needs the simulator's certificate and the server needs the
    // brevane's address. They are destroyed in reverse, so the connection goes before the
    // processes it depends on.
    CScratchDir simFolder;
    CVcsimProcess sim{simFolder.File("vcsim")};
    // The server trusts the test vCenter's certificate.
    CBrevaneUnderTest brevane{"EnableSecurityGroups=0\nVCenterCAFile=" + sim.Certificate() + "\n"};
    CScriptedPrompts prompts;
    CServer server{brevane.Address(), false};
    int64_t vcenterId = -1;
};

// DoModal blocks, so the whole session is played inside the callback given to ExpectDialog, and
// returning IDOK ends it. The manager is captured by reference, which lets the callback watch its
// command and job ids.
TEST_F(SnapshotEndToEnd, ThreeChainedSnapshotsAreRevertedRenamedAndDeleted)
{
    // CreateSnapshot waits for each snapshot before the next is queued, which makes middle a child
    // of base and top a child of middle.
    for (const char* name : {"base", "middle", "top"}) CreateSnapshot(name);
    CVMSnapshotManager manager;
    manager.Server = &server;
    manager.MachineId = MachineId("vm-10");
    prompts.ExpectDialog("IDD_742", [&](QDialog& dialog) {
        QTreeWidgetItem* root = manager.GetTree()->topLevelItem(0);
        // The machine's current state sits under the snapshot it runs from.
        EXPECT_EQ(Tree(*root), "DC0_VM0\n  base\n    middle\n      top\n        Current Machine State\n");

        manager.GetTree()->setCurrentItem(FindItem(root, "base"));
        prompts.ExpectBox("Revert to the selected snapshot?", IDYES);
        Click(dialog, IDC_SNAPSHOT_REVERT);
        // CommandId returns to -1 when the manager has stopped following the command, so this
        // waits for the revert to finish.
        EXPECT_TRUE(QTest::qWaitFor([&] { return manager.CommandId == -1; }, WaitBoundMs(30000)));
        // The top item is read anew, since the tree may have been filled again after the revert.
        root = manager.GetTree()->topLevelItem(0);
        // The current state has moved from below top to below base, where it comes before middle;
        // the chain of snapshots itself is unchanged.
        EXPECT_EQ(Tree(*root), "DC0_VM0\n  base\n    Current Machine State\n    middle\n      top\n");
        // The four buttons are off after the revert; the next selection is what makes Edit usable
        // again.
        EXPECT_EQ(Enabled(dialog), "00001");

        manager.GetTree()->setCurrentItem(FindItem(root, "top"));
        prompts.ExpectDialog("IDD_741", [](QDialog& rename) {
            rename.findChild<QLineEdit*>(QString::number(IDC_SNAPSHOT_NAME))->setText("summit");
            return IDOK;
        });
        Click(dialog, IDC_SNAPSHOT_EDIT);
        // The label is checked without waiting, so it must change as soon as the rename is
        // accepted. The simulator's copy is polled, because the new name reaches it through a
        // queued command.
        EXPECT_EQ(dialog.findChild<QLabel*>(QString::number(IDC_SNAPSHOT_SHOWN_NAME))->text(), "summit");
        EXPECT_TRUE(QTest::qWaitFor([&] { return Snapshots().find("summit") != std::string::npos; }, WaitBoundMs(30000)));

        // A job that fails: the snapshot goes while its revert waits in the simulator.
        manager.GetTree()->setCurrentItem(FindItem(root, "middle"));
        // The simulator deletes by id, not by name, so the id is taken from the manager's rows
        // while the snapshot is still listed.
        const std::string middle = manager.Snapshots.GetString(manager.Snapshots.FindRowString("Name", "middle", nullptr), "Id");
        // Holding tasks keeps the revert from finishing before its snapshot is deleted. The order
        // is hold, start the revert, wait for a job id as proof that it has started, delete the
        // snapshot, release the hold, then finish the waiting task so that it fails.
        sim.Control(R"({"op": "hold_tasks"})");
        prompts.ExpectBox("Revert to the selected snapshot?", IDYES);
        Click(dialog, IDC_SNAPSHOT_REVERT);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !manager.JobId.empty(); }, WaitBoundMs(30000)));
        sim.Control(R"({"op": "delete", "id": ")" + middle + "\"}");
        sim.Control(R"({"op": "hold_tasks", "on": false})");
        // Queued before the task is finished, since the error box can appear as soon as the
        // failure is reported.
        prompts.ExpectBox("Job Status = error", IDOK);
        sim.Control(R"({"op": "finish_tasks"})");
        // Four boxes in all: the fingerprint question from SetUp, the two revert questions and
        // this job error.
        EXPECT_TRUE(QTest::qWaitFor([&] { return prompts.Boxes().size() == 4; }, WaitBoundMs(30000)));
        // After the failed job the tree is disabled as well, unlike the "00001" after the
        // successful revert.
        EXPECT_EQ(Enabled(dialog), "00000");
        return IDOK;
    });
    manager.DoModal();
    // Once the dialog has closed, no event registration of the manager may remain on the
    // connection.
    EXPECT_EQ(server.Sink.GetEventManager().GetCount(), 0);
}

// No box is scripted before the click, which is how the test states that deleting all snapshots
// needs no confirmation.
TEST_F(SnapshotEndToEnd, DeleteAllAsksNothingAndLeavesTheBareMachine)
{
    CreateSnapshot("only");
    CVMSnapshotManager manager;
    manager.Server = &server;
    manager.MachineId = MachineId("vm-10");
    prompts.ExpectDialog("IDD_742", [&](QDialog& dialog) {
        QTreeWidgetItem* root = manager.GetTree()->topLevelItem(0);
        manager.GetTree()->setCurrentItem(FindItem(root, "only"));
        Click(dialog, IDC_SNAPSHOT_DELETE_ALL);
        EXPECT_TRUE(QTest::qWaitFor([&] { return manager.CommandId == -1; }, WaitBoundMs(30000)));
        // With the last snapshot gone, the current state line disappears too and the machine
        // stands alone.
        EXPECT_EQ(Tree(*manager.GetTree()->topLevelItem(0)), "DC0_VM0\n");
        // The followed command row is gone.
        EXPECT_EQ(Select("select count() from VMCommands where Command = 'DeleteAllSnapshots'").GetInt64At(0, 0), 0);
        return IDOK;
    });
    manager.DoModal();
    // Empty means the request succeeded and its table had no Name column; an error would give
    // "failed" and a code.
    EXPECT_EQ(Snapshots(), "");
}

}  // namespace
