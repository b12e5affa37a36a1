// The vCenter thread against the Go vCenter simulator of the govmomi library: an independent
// reference beside our own simulator, which covers what this one lacks.
//
// Its limits, worked around here: its change handler follows the newest session, so only one
// client polls it and nothing else logs in after the thread; its update handler fails on a
// destroyed object that still has a queued change, so a poll comes between changing an object and
// destroying it; it reports a move as the object entering under its new parent before it leaves
// the old one, which reads as a deletion; RenameSnapshot and RetrieveEntityScheduledTask answer MethodNotFound, so moves, snapshot renames
// and scheduled tasks are tested against our own simulator only.
#include "GoVcsimProcess.h"
#include "VMWareCommandRows.h"
#include "VMWareFixture.h"

#include <optional>

class VMWareGoVcsimTest : public VMWareFixture, protected VMWareCommandsFixture
{
protected:
    void SetUp() override
    {
        VMWareFixture::SetUp();
        if (const std::string missing = CGoVcsimProcess::Missing(); !missing.empty()) GTEST_SKIP() << missing;
        vcsim.emplace(folder.File("govcsim"));
        ASSERT_TRUE(vcsim->Ready());
        settings = std::make_unique<CTempSettings>("VCenterCAFile=" + vcsim->Certificate() + SimulatorTimeouts(30));
    }

    // The thread logged in, with the inventory the simulator started with mirrored and the first
    // update batch applied: a change made before that batch comes only as the objects' entry,
    // which leaves a refreshed object as it is.
    void Connect()
    {
        StartManager();
        AddServer(7, {{"Name", "localhost"},
                      {"Type", "VMWare"},
                      {"IPAddress", vcsim->HostAndPort()},
                      {"Username", CGoVcsimProcess::kUser},
                      {"Password", Encrypted(CGoVcsimProcess::kPassword)}});
        ASSERT_TRUE(WaitForState(7, "2", 1, 20));
        ASSERT_TRUE(WaitUntil(
            [&] {
                return Value("SELECT count(*) FROM VMObjectTree t JOIN VMObjectIdMap m ON m.id = t.ObjectId WHERE"
                             " m.ServerId = 7") == std::to_string(vcsim->Objects().size());
            },
            20));
        ASSERT_TRUE(WaitUntil([&] { return PropertyOf(7, "vm-57", "PowerState") != "none"; }, 20));
    }
    // Queues a waited-for command; its row.
    int64_t Command(const std::string& type, const std::string& id, const std::string& command, const Rows& params = {})
    {
        return Queue(config, 7, type, id, command, params.empty() ? "" : ParameterStream(params), 1, kOperator);
    }
    // The state the command's job ended in: its row names the job, VMRecentJobs follows it.
    std::string JobEnd(int64_t row)
    {
        const std::string where = " FROM VMCommands WHERE id = " + std::to_string(row);
        if (!WaitUntil([&] { return Value("SELECT ifnull(JobId, '')" + where) != ""; }, 15)) return "unanswered";
        const std::string job = Value("SELECT JobId" + where);
        if (job == "-1") return "failed: " + Value("SELECT ReturnCode || ' ' || Answer" + where);
        const std::string state = "SELECT ifnull(max(Value), '') FROM VMRecentJobs WHERE ServerId = 7 AND JobId = '" + job +
                                  "' AND Property = 'State'";
        WaitUntil([&] { const std::string s = Value(state); return s == "success" || s == "error"; }, 15);
        return Value(state);
    }
    bool WaitForProperty(const std::string& object, const std::string& property, const std::string& value)
    {
        return WaitUntil([&] { return PropertyOf(7, object, property) == value; }, 15);
    }
    CDataTable SnapshotTree(const std::string& machine)
    {
        CDataTable request, result;
        for (const char* column : {"ObjectType", "ObjectId", "Structure"}) request.AddColumn(column, CDataColumn::TypeString);
        request.AddRows(1);
        request.SetString(0, "ObjectType", "VirtualMachine");
        request.SetString(0, "ObjectId", machine);
        request.SetString(0, "Structure", "VirtualMachineSnapshotTree");
        EXPECT_EQ(manager->RequestVirtualObjectData(7, request, result), 0);
        return result;
    }

    // Started once the test knows it can run: its key and certificate take openssl a while.
    std::optional<CGoVcsimProcess> vcsim;
    std::unique_ptr<CTempSettings> settings;
};

TEST_F(VMWareGoVcsimTest, LoginsAndTheMirroredInventory)
{
    {
        const std::unique_ptr<IVimServer> refused = CreateVimServer();
        EXPECT_EQ(refused->Connect(vcsim->Address(), CGoVcsimProcess::kUser, "wrong"), 0);
        EXPECT_EQ(refused->GetLastErrorCode(), VIM_FAULT);
        EXPECT_NE(refused->GetLastErrorText(), "");
    }
    Connect();
    ASSERT_FALSE(vcsim->Objects().empty());
    for (const GoVcsimObject& object : vcsim->Objects()) {
        SCOPED_TRACE(object.type + " " + object.id);
        const bool root = object.parent == "-";
        EXPECT_EQ(Value("SELECT ifnull(max(ObjectType), 'none') FROM VMObjectIdMap WHERE ServerId = 7 AND ObjectId = '" +
                        object.id + "'"),
                  root ? "VCenter" : object.type);
        EXPECT_EQ(ParentIdOf(7, object.id), root ? "0" : ObjectIdOf(7, object.parent.substr(object.parent.find(':') + 1)));
        EXPECT_EQ(PropertyOf(7, object.id, "Name"), root ? "7" : object.name);
    }
    EXPECT_EQ(PropertyOf(7, "vm-57", "PowerState"), "poweredOn");
}

TEST_F(VMWareGoVcsimTest, UpdatesFollowRenameCreateAndDestroy)
{
    Connect();

    Command("VirtualMachine", "vm-57", "rename", {{{"NewName", "renamed"}}});
    Command("Folder", "", "create", {{{"ParentType", "Folder"}, {"ParentId", "folder-3"}, {"Name", "New folder"}}});
    ASSERT_TRUE(WaitForProperty("vm-57", "Name", "renamed"));
    const std::string named = "SELECT ifnull(max(m.ObjectId), '') FROM VMObjectIdMap m JOIN VMObject o ON o.ObjectId ="
                              " m.id WHERE m.ServerId = 7 AND o.Property = 'Name' AND o.Value = 'New folder'";
    ASSERT_TRUE(WaitUntil([&] { return Value(named) != ""; }, 15));
    const std::string folder = Value(named);
    EXPECT_EQ(ParentIdOf(7, folder), ObjectIdOf(7, "folder-3"));
    EXPECT_EQ(PropertyOf(7, folder, "Type"), "Folder");

    // A powered-on machine cannot be destroyed; its power change is polled before it goes.
    EXPECT_EQ(JobEnd(Command("VirtualMachine", "vm-63", "PowerOff")), "success");
    ASSERT_TRUE(WaitForProperty("vm-63", "PowerState", "poweredOff"));
    EXPECT_EQ(JobEnd(Command("VirtualMachine", "vm-63", "destroy")), "success");
    EXPECT_TRUE(WaitUntil([&] { return ParentIdOf(7, "vm-63") == "none" && PropertiesOf(7, "vm-63") == ""; }, 15));
    EXPECT_NE(ObjectIdOf(7, "vm-63"), "none") << "the id stays until the disconnect";
}

TEST_F(VMWareGoVcsimTest, PowerAndSnapshotCommandsFollowedByTheirJobs)
{
    Connect();
    const int64_t off = Command("VirtualMachine", "vm-66", "PowerOff");
    EXPECT_EQ(JobEnd(off), "success");
    EXPECT_EQ(Value("SELECT ReturnCode || '|' || Answered || '|' || JobType FROM VMCommands WHERE id = " +
                    std::to_string(off)),
              "0|0|VirtualMachine.powerOff");
    EXPECT_TRUE(WaitForProperty("vm-66", "PowerState", "poweredOff"));

    for (const char* name : {"first", "second"})
        EXPECT_EQ(JobEnd(Command("VirtualMachine", "vm-66", "CreateSnapshot", {{{"Name", name}, {"Description", "d"}}})),
                  "success");
    // The machine's current state leads and names the snapshot it runs from.
    CDataTable tree = SnapshotTree("vm-66");
    ASSERT_EQ(tree.GetRowCount(), 3);
    EXPECT_EQ(tree.GetString(0, "Type"), "VirtualMachine");
    EXPECT_EQ(tree.GetString(1, "Name"), "first");
    EXPECT_EQ(tree.GetString(2, "Name"), "second");
    EXPECT_EQ(tree.GetInt64(2, "ParentIdx"), 1);
    EXPECT_EQ(tree.GetString(2, "Type"), "VirtualMachineSnapshot");
    EXPECT_EQ(tree.GetString(0, "Id"), tree.GetString(2, "Id"));

    const std::string first = tree.GetString(1, "Id");
    EXPECT_EQ(JobEnd(Command("VirtualMachineSnapshot", first, "RevertTo", {{{"SuppressPowerOn", "1"}}})), "success");
    EXPECT_EQ(JobEnd(Command("VirtualMachineSnapshot", tree.GetString(2, "Id"), "Delete", {{{"RemoveChildren", "0"}}})),
              "success");
    tree = SnapshotTree("vm-66");
    ASSERT_EQ(tree.GetRowCount(), 2);
    EXPECT_EQ(tree.GetString(0, "Id"), first);
    EXPECT_EQ(tree.GetString(1, "Name"), "first");

    EXPECT_EQ(JobEnd(Command("VirtualMachine", "vm-66", "PowerOn")), "success");
    EXPECT_TRUE(WaitForProperty("vm-66", "PowerState", "poweredOn"));
}
