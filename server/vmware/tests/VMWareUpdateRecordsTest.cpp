// How the vCenter thread maps the client's inventory, update and task records onto VMObjectIdMap,
// VMObjectTree, VMObject and VMRecentJobs, with a scripted client on a real database.
#include "VMWareFixture.h"

#include <algorithm>

namespace {

// The parent is the position of another record in the same inventory list, counted from 0, and -1
// marks the root. A parent of 2 in the fixture's list therefore means group-v3.
VimInventoryRecord Object(const std::string& name, const std::string& id, const std::string& type, int32_t parent,
                          const std::string& childTypes = "")
{
    return {name, id, type, parent, childTypes};
}

// The parent's type and id are filled in only for records that place an object in the tree, such
// as moves and entries; elsewhere they stay empty.
VimUpdateRecord Update(int32_t kind, int32_t operation, const std::string& type, const std::string& id,
                       const std::string& path, const std::string& property, const std::string& value,
                       const std::string& parentType = "", const std::string& parentId = "")
{
    VimUpdateRecord record;
    record.kind = kind;
    record.operation = operation;
    record.objectType = type;
    record.objectId = id;
    record.parentType = parentType;
    record.parentId = parentId;
    record.path = path;
    record.property = property;
    record.value = value;
    return record;
}

}  // namespace

// Runs a real manager for server 7 against a scripted client, and starts each test from a saved
// tree of four objects. Tests feed records through Apply, which returns once they are stored, and
// then compare the tables through the helpers below, which look up objects by their vCenter id.
class VMWareUpdateRecordsTest : public VMWareFixture
{
protected:
    void SetUp() override
    {
        VMWareFixture::SetUp();
        // The host and the test share one script object, so a test can change the inventory or
        // queue updates while the thread is running.
        host.fake = script;
        // Six records go in and four come out. Parent 99 lies beyond the end of the list, and the
        // last record, at position 5, names itself as its parent; both are skipped without
        // disturbing the others.
        script->inventory = std::vector<VimInventoryRecord>{
            Object("Datacenters", "group-d1", "Folder", -1, "Folder,Datacenter"),
            Object("DC0", "datacenter-2", "Datacenter", 0),
            Object("vm", "group-v3", "Folder", 1, "Folder,VirtualMachine"),
            Object("it's; \"one\"", "vm-1", "VirtualMachine", 2),
            Object("outside", "vm-outside", "VirtualMachine", 99),
            Object("itself", "vm-itself", "VirtualMachine", 5),
        };
        StartManager();
        AddServer(7, {{"Type", "VMWare"}, {"IPAddress", "vc.example"}});
        ASSERT_TRUE(WaitForState(7, "2", 1, 10));
        // The refresh saves the tree before the objects: wait for both.
        ASSERT_TRUE(WaitUntil([&] { return Value("SELECT count(*) FROM VMObjectTree") == "4"; }, 10));
        // Four objects with the three properties ChildTypes, Name and Type each make 12 rows.
        ASSERT_TRUE(WaitUntil([&] { return Value("SELECT count(*) FROM VMObject") == "12"; }, 10));
    }

    // Hands the batch to the next fetch and runs ticks until the fetch after it has begun, which
    // only happens once the batch is stored (the manager's ticks run too).
    void Apply(std::vector<VimUpdateRecord> batch)
    {
        // Counts the fetches begun so far from the script's record of calls, which is how the test
        // follows the thread's progress without looking inside it.
        const auto fetches = [&] {
            const std::vector<std::string> calls = script->Calls();
            return std::count(calls.begin(), calls.end(), "GetUpdates");
        };
        const auto before = fetches();
        {
            // The batch is queued under the script's mutex because the thread is already fetching.
            // The scope ends before the wait, during which the fetch has to get at the same queue.
            const std::lock_guard lock(script->mutex);
            script->updates.push_back(std::move(batch));
        }
        const auto thread = manager->FindThread(7);
        ASSERT_TRUE(WaitUntil(
            [&] {
                thread->SendMessage(WM_TIMER, 0, 0);
                // The first of the two fetches takes the batch, which alone would not show that it
                // was stored; the second begins only after that.
                return fetches() >= before + 2;
            },
            10));
    }
    // Stops the thread for good and waits until it has disconnected.
    void RemoveServer()
    {
        // The manager notices the missing server row and ends the thread. The id rows are removed
        // at the disconnect, so their absence is the sign to wait for.
        Exec("DELETE FROM VMServer WHERE ServerId = 7");
        ASSERT_TRUE(WaitUntil([&] { return Value("SELECT count(*) FROM VMObjectIdMap WHERE ServerId = 7") == "0"; }, 10));
    }
    std::string IdOf(const std::string& objectId) { return ObjectIdOf(7, objectId); }
    std::string Properties(const std::string& objectId) { return PropertiesOf(7, objectId); }
    std::string ParentOf(const std::string& objectId) { return ParentIdOf(7, objectId); }

    std::shared_ptr<FakeVimScript> script = std::make_shared<FakeVimScript>();
};

TEST_F(VMWareUpdateRecordsTest, RefreshBuildsTheTreeAndSkipsRecordsWithBadParents)
{
    // The root is stored as the vCenter itself: its record says Datacenters and Folder, but the
    // rows hold Name 7 and Type VCenter, and its parent is 0. Its child types are kept as they
    // came.
    EXPECT_EQ(Properties("group-d1"), "ChildTypes=Folder,Datacenter|Name=7|Type=VCenter");
    EXPECT_EQ(Value("SELECT ObjectType FROM VMObjectIdMap WHERE ObjectId = 'group-d1'"), "VCenter");
    EXPECT_EQ(ParentOf("group-d1"), "0");
    EXPECT_EQ(ParentOf("datacenter-2"), IdOf("group-d1"));
    EXPECT_EQ(ParentOf("group-v3"), IdOf("datacenter-2"));
    EXPECT_EQ(ParentOf("vm-1"), IdOf("group-v3"));
    // The name holds a single quote, a semicolon and double quotes, which must reach the table
    // unchanged and not end an SQL text early.
    EXPECT_EQ(Properties("vm-1"), "ChildTypes=|Name=it's; \"one\"|Type=VirtualMachine");
    EXPECT_EQ(IdOf("vm-outside"), "none");
    EXPECT_EQ(IdOf("vm-itself"), "none");

    // A second refresh with nothing new changes no row.
    ASSERT_TRUE(ChangesDelivered());
    // Read only after the earlier changes have been delivered; a late one from the set-up would
    // otherwise be counted against the second refresh.
    const int changes = dispatcher.ChangeCount("VMObject") + dispatcher.ChangeCount("VMObjectTree");
    manager->FindThread(7)->PostMessage(WM_VMWARE_REFRESH_INVENTORY, 0, 0);
    // The empty batch changes nothing itself; it is applied only for the wait, which keeps the
    // thread ticking until two more fetches have begun.
    Apply({});
    ASSERT_TRUE(ChangesDelivered());
    EXPECT_EQ(dispatcher.ChangeCount("VMObject") + dispatcher.ChangeCount("VMObjectTree"), changes);
}

TEST_F(VMWareUpdateRecordsTest, InventoryUpdates)
{
    struct Case
    {
        const char* what;
        VimUpdateRecord update;
        const char* object;
        const char* properties;  // of the object afterwards
        const char* parent;      // the parent's vCenter id, "none" without a tree row
    };
    // The cases run in order on one database, and each starts from what the last one left. vm-1
    // therefore stays renamed and moved to the end, and vm-2 is unknown until the fifth case
    // enters it. Adding or moving a case changes what the later ones must expect.
    const std::vector<Case> cases = {
        {"a rename changes the one Name row",
         Update(VIM_UPDATES_INVENTORY, VIM_OP_ASSIGN, "VirtualMachine", "vm-1", "", "Name", "renamed"), "vm-1",
         "ChildTypes=|Name=renamed|Type=VirtualMachine", "group-v3"},
        {"a move changes the parent",
         Update(VIM_UPDATES_INVENTORY, VIM_OP_ASSIGN, "VirtualMachine", "vm-1", "", "Parent", "datacenter-2",
                "Datacenter", "datacenter-2"),
         "vm-1", "ChildTypes=|Name=renamed|Type=VirtualMachine", "datacenter-2"},
        {"a move of an object outside the tree adds nothing",
         Update(VIM_UPDATES_INVENTORY, VIM_OP_ASSIGN, "VirtualMachine", "vm-2", "", "Parent", "group-v3", "Folder",
                "group-v3"),
         "vm-2", "", "none"},
        {"an object already in the tree is entered unchanged",
         Update(VIM_UPDATES_INVENTORY, VIM_OP_ENTER, "VirtualMachine", "vm-1", "", "Name", "other", "Folder",
                "group-v3"),
         "vm-1", "ChildTypes=|Name=renamed|Type=VirtualMachine", "datacenter-2"},
        {"an entered object gets its tree row, name and type",
         Update(VIM_UPDATES_INVENTORY, VIM_OP_ENTER, "VirtualMachine", "vm-2", "", "Name", "two", "Folder",
                "group-v3"),
         "vm-2", "Name=two|Type=VirtualMachine", "group-v3"},
        {"a property that leaves takes its row only",
         Update(VIM_UPDATES_INVENTORY, VIM_OP_LEAVE, "VirtualMachine", "vm-2", "", "Name", ""), "vm-2",
         "Type=VirtualMachine", "group-v3"},
        {"records with a path are no inventory updates",
         Update(VIM_UPDATES_INVENTORY, VIM_OP_ASSIGN, "VirtualMachine", "vm-2", "GuestInfo", "Name", "x"), "vm-2",
         "Type=VirtualMachine", "group-v3"},
        {"unknown kinds are skipped", Update(9, VIM_OP_ASSIGN, "VirtualMachine", "vm-2", "", "Name", "x"), "vm-2",
         "Type=VirtualMachine", "group-v3"},
    };
    for (const Case& c : cases) {
        Apply({c.update});
        EXPECT_EQ(Properties(c.object), c.properties) << c.what;
        const std::string parent = ParentOf(c.object);
        // ParentOf gives a database id, so the vCenter id of the case is translated before the
        // comparison. The word "none" stands for a missing tree row and is compared as it is.
        EXPECT_EQ(parent, std::string(c.parent) == "none" ? "none" : IdOf(c.parent)) << c.what;
    }

    // A deleted machine loses its tree and property rows; its id stays until the disconnect.
    const std::string id = IdOf("vm-2");
    // A leave with an empty property removes the whole object, unlike the earlier leave that named
    // Name and took one row. The address is assigned first so that the object also has a row that
    // came from a property update, and the second leave finds nothing left to remove.
    Apply({Update(VIM_UPDATES_PROPERTIES, VIM_OP_ASSIGN, "VirtualMachine", "vm-2", "GuestInfo", "IPAddress", "10.0.0.2"),
           Update(VIM_UPDATES_INVENTORY, VIM_OP_LEAVE, "VirtualMachine", "vm-2", "", "", ""),
           Update(VIM_UPDATES_INVENTORY, VIM_OP_LEAVE, "VirtualMachine", "vm-2", "", "", "")});
    EXPECT_EQ(Value("SELECT count(*) FROM VMObject WHERE ObjectId = " + id), "0");
    EXPECT_EQ(ParentOf("vm-2"), "none");
    // The id was read before the removal, so this shows that the mapping is still the same one and
    // was not made anew.
    EXPECT_EQ(IdOf("vm-2"), id);
    EXPECT_EQ(Properties("vm-1"), "ChildTypes=|Name=renamed|Type=VirtualMachine") << "a double leave takes no other row";

    RemoveServer();
    EXPECT_EQ(Value("SELECT count(*) FROM VMObjectIdMap"), "0");
}

TEST_F(VMWareUpdateRecordsTest, PropertyUpdates)
{
    struct Case
    {
        const char* what;
        VimUpdateRecord update;
        const char* properties;  // of vm-1 afterwards, beside ChildTypes, Name and Type
    };
    // Fixes the kind, the type and vm-1, so that the cases differ only in operation, path, name
    // and value.
    const auto property = [](int32_t operation, const char* path, const char* name, const char* value) {
        return Update(VIM_UPDATES_PROPERTIES, operation, "VirtualMachine", "vm-1", path, name, value);
    };
    // These cases also build on one another: the address from the first one stays in the expected
    // text until the removal takes it.
    const std::vector<Case> cases = {
        {"a listed path gives the property its name", property(VIM_OP_ASSIGN, "GuestInfo", "IPAddress", "10.0.0.1"),
         "IPAddress=10.0.0.1"},
        {"an unlisted path does nothing", property(VIM_OP_ASSIGN, "GuestStuff", "HostName", "h"), "IPAddress=10.0.0.1"},
        {"paths are matched exactly", property(VIM_OP_ADD, "Summary", "HostName", "h"), "IPAddress=10.0.0.1"},
        {"the object's own property is DisabledMethods", property(VIM_OP_ADD, "", "disabledMethod", "A,B"),
         "DisabledMethods=A,B|IPAddress=10.0.0.1"},
        {"vCenter's texts are kept", property(VIM_OP_ASSIGN, "VirtualMachineStorageSummary", "CommittedStorage", "1 GB"),
         "CommittedStorage=1 GB|DisabledMethods=A,B|IPAddress=10.0.0.1"},
        {"a removal takes the one row", property(VIM_OP_INDIRECT_REMOVE, "GuestInfo", "IPAddress", ""),
         "CommittedStorage=1 GB|DisabledMethods=A,B"},
        {"enter and leave of a property record do nothing", property(VIM_OP_LEAVE, "", "", ""),
         "CommittedStorage=1 GB|DisabledMethods=A,B"},
    };
    for (const Case& c : cases) {
        Apply({c.update});
        // The properties are listed in name order, and the case's text is set between ChildTypes
        // and Name. This works for CommittedStorage, DisabledMethods and IPAddress, but a case
        // with a property such as PowerState, which sorts after Name, would need another
        // comparison.
        EXPECT_EQ(Properties("vm-1"), "ChildTypes=|" + std::string(c.properties) +
                                          "|Name=it's; \"one\"|Type=VirtualMachine")
            << c.what;
    }

    // An unchanged value writes nothing; a property update for an unknown object gives it an id.
    ASSERT_TRUE(ChangesDelivered());
    const int changes = dispatcher.ChangeCount("VMObject");
    Apply({property(VIM_OP_ASSIGN, "VirtualMachineStorageSummary", "CommittedStorage", "1 GB")});
    ASSERT_TRUE(ChangesDelivered());
    EXPECT_EQ(dispatcher.ChangeCount("VMObject"), changes);
    // The path "summary" is accepted here, whereas "Summary" was ignored above, because case
    // counts. The new object gets this one property only, with no Name or Type row, since no
    // inventory record has described it.
    Apply({Update(VIM_UPDATES_PROPERTIES, VIM_OP_ASSIGN, "VirtualMachine", "vm-9", "summary", "Memory", "512")});
    EXPECT_EQ(Properties("vm-9"), "Memory=512");
}

TEST_F(VMWareUpdateRecordsTest, TaskUpdatesKeepOneRowPerJobAndProperty)
{
    // The same job id under another server shows that rows are matched by server as well as by
    // job; this row must come through all the updates below untouched.
    Exec("INSERT INTO VMRecentJobs (ServerId, JobId, Property, Value) VALUES (8, 'task-1', 'State', 'queued')");
    const auto task = [](int32_t operation, const char* id, const char* path, const char* name, const char* value) {
        return Update(VIM_UPDATES_TASKS, operation, "Task", id, path, name, value);
    };
    const auto jobs = [&] {
        // The inner query sorts the rows before they are joined, so the text can be compared
        // whole. With no rows group_concat gives NULL, which ifnull turns into an empty text.
        return Value("SELECT ifnull(group_concat(JobId || '.' || Property || '=' || Value, '|'), '') FROM (SELECT * FROM"
                     " VMRecentJobs WHERE ServerId = 7 ORDER BY JobId, Property)");
    };
    // The enter record writes no row by itself: task-1 appears only through its two assignments,
    // and task-2 gets its row without having been entered.
    Apply({task(VIM_OP_ENTER, "task-1", "", "", ""), task(VIM_OP_ASSIGN, "task-1", "TaskInfo", "State", "queued"),
           task(VIM_OP_ASSIGN, "task-1", "TaskInfo", "Progress", "0"),
           task(VIM_OP_ASSIGN, "task-2", "TaskInfo", "State", "running")});
    EXPECT_EQ(jobs(), "task-1.Progress=0|task-1.State=queued|task-2.State=running");

    ASSERT_TRUE(ChangesDelivered());
    const int changes = dispatcher.ChangeCount("VMRecentJobs");
    // State goes from queued to running while Progress is assigned the 0 it already has, so just
    // one change may be reported.
    Apply({task(VIM_OP_ASSIGN, "task-1", "TaskInfo", "State", "running"),
           task(VIM_OP_ASSIGN, "task-1", "TaskInfo", "Progress", "0")});
    EXPECT_EQ(jobs(), "task-1.Progress=0|task-1.State=running|task-2.State=running");
    ASSERT_TRUE(ChangesDelivered());
    EXPECT_EQ(dispatcher.ChangeCount("VMRecentJobs"), changes + 1) << "only the changed value is written";

    // Only the first record has an effect. The second has a path other than TaskInfo, and the
    // third is a leave for a VirtualMachine that merely shares the id task-2, so the job keeps its
    // row.
    Apply({task(VIM_OP_REMOVE, "task-1", "TaskInfo", "Progress", ""),
           task(VIM_OP_ASSIGN, "task-2", "OtherInfo", "State", "x"),
           Update(VIM_UPDATES_TASKS, VIM_OP_LEAVE, "VirtualMachine", "task-2", "", "", "")});
    EXPECT_EQ(jobs(), "task-1.State=running|task-2.State=running");

    // With the type Task and no property, the leave removes the job itself.
    Apply({task(VIM_OP_LEAVE, "task-2", "", "", "")});
    EXPECT_EQ(jobs(), "task-1.State=running");
    EXPECT_EQ(Value("SELECT Value FROM VMRecentJobs WHERE ServerId = 8"), "queued") << "another server's job";

    // The disconnect leaves the jobs.
    RemoveServer();
    EXPECT_EQ(jobs(), "task-1.State=running");
}

TEST_F(VMWareUpdateRecordsTest, TicksSentDuringALongRefreshWaitForIt)
{
    // Keeps the four valid records and drops the two with bad parents, so the expected total is
    // exactly 4 + 400 = 404 objects. The new machines all name position 2, group-v3, as their
    // parent.
    std::vector<VimInventoryRecord> large(script->inventory->begin(), script->inventory->begin() + 4);
    for (int i = 0; i < 400; ++i) large.push_back(Object("m" + std::to_string(i), "vm-m" + std::to_string(i),
                                                           "VirtualMachine", 2));
    {
        const std::lock_guard lock(script->mutex);
        script->inventory = large;
    }
    const auto thread = manager->FindThread(7);
    thread->PostMessage(WM_VMWARE_REFRESH_INVENTORY, 0, 0);
    // The set-up left four ids, so more than 10 means that the refresh is already adding the new
    // machines. The rename below is thus queued while it is under way.
    ASSERT_TRUE(WaitUntil([&] { return std::stoi(Value("SELECT count(*) FROM VMObjectIdMap")) > 10; }, 10));
    {
        const std::lock_guard lock(script->mutex);
        script->updates.push_back({Update(VIM_UPDATES_INVENTORY, VIM_OP_ASSIGN, "VirtualMachine", "vm-1", "", "Name",
                                          "renamed")});
    }
    // Each of the refresh's database calls lets sent ticks in; they must not touch its caches.
    ASSERT_TRUE(WaitUntil(
        [&] {
            // The ticks are sent again and again while the refresh works, to give them every
            // chance to come in between its database calls.
            thread->SendMessage(WM_TIMER, 0, 0);
            return Value("SELECT count(*) FROM VMObjectTree") == "404";
        },
        60));
    // The inventory still has the old name of vm-1, so the new one lasts only if the update is
    // stored and the refresh does not write over it.
    ASSERT_TRUE(WaitUntil([&] { return PropertyOf(7, "vm-1", "Name") == "renamed"; }, 10));
    EXPECT_EQ(ParentOf("vm-m399"), IdOf("group-v3"));
    // One Name row for each of the 404 objects: a row written twice would raise the count and a
    // lost one would lower it.
    EXPECT_EQ(Value("SELECT count(*) FROM VMObject WHERE Property = 'Name'"), "404");
}
