// The vCenter thread's table caches and remembered selections that the update readers use.
#include "VMWareFixture.h"

// Checks how a CVMWareThread caches its tables and how it starts. The first test builds a thread
// by hand on a seeded database and calls its loaders and selectors directly, so no manager or tick
// changes the rows in between. Selections are taken from the loaded rows, so a load has to come
// before a select. The second suite runs a whole manager instead, with a host that yields no
// client.
class VMWareThreadCachesTest : public VMWareFixture
{
};

TEST_F(VMWareThreadCachesTest, LoadersReadAfreshAndSelectionsAreRemembered)
{
    host.fake = std::make_shared<FakeVimScript>();
    CVMWareThread thread(config, host, 7, "https://vc.example/sdk", "u", "p");
    Exec("INSERT INTO VMObject (ObjectId, Property, Value) VALUES (100, 'Name', 'a'), (100, 'PowerState', 'on'),"
         " (200, 'Name', 'b')");
    Exec("INSERT INTO VMRecentJobs (ServerId, JobId, Property, Value) VALUES (7, 'task-1', 'State', 'running'),"
         " (7, 'task-2', 'State', 'queued'), (8, 'task-1', 'State', 'done')");
    Exec("INSERT INTO VMObjectTree (ObjectId, ParentId) VALUES (100, 0)");
    Exec("INSERT INTO VMObjectIdMap (id, ServerId, ObjectId, ObjectType) VALUES (100, 7, 'vm-1', 'VirtualMachine')");

    EXPECT_EQ(thread.LoadObjects().GetRowCount(), 3);
    EXPECT_EQ(thread.LoadRecentJobs().GetRowCount(), 2) << "this server's jobs only";
    EXPECT_EQ(thread.LoadObjectTree().GetRowCount(), 1);
    EXPECT_EQ(thread.LoadObjectIdMap().GetRowCount(), 1);
    CStringArrayEx keys;
    thread.LoadObjects().GetKeyColumns(keys);
    EXPECT_EQ(keys.Join(), "id") << "the schema's key is applied";

    // Object 100 has two of the three loaded rows, Name and PowerState; the row of object 200
    // stays out.
    thread.SelectObjectRows(100);
    EXPECT_EQ(thread.SelectedObjectRows().GetSize(), 2);
    thread.SelectJobRows("task-1");
    EXPECT_EQ(thread.SelectedJobRows().GetSize(), 1);

    // The same id again keeps the selection even after a reload changed the rows.
    Exec("INSERT INTO VMObject (ObjectId, Property, Value) VALUES (100, 'Host', 'h')");
    thread.LoadObjects();
    thread.SelectObjectRows(100);
    EXPECT_EQ(thread.SelectedObjectRows().GetSize(), 2);

    // The reset has to forget the remembered id along with the rows. If 100 were still remembered,
    // selecting it after the reload would keep the empty selection instead of finding all three
    // rows.
    thread.ResetCaches();
    EXPECT_EQ(thread.SelectedObjectRows().GetSize(), 0);
    EXPECT_EQ(thread.SelectedJobRows().GetSize(), 0);
    thread.LoadObjects();
    thread.SelectObjectRows(100);
    EXPECT_EQ(thread.SelectedObjectRows().GetSize(), 3);
}

class VMWareThreadStartTest : public VMWareFixture
{
};

TEST_F(VMWareThreadStartTest, AClientThatCannotBeMadeIsTriedOnEveryTick)
{
    host.noClient = true;
    StartManager();
    AddServer(7, {{"Type", "VMWare"}, {"IPAddress", "vc.example"}});
    // The first retry waits the usual 10 s after the thread was made, then every tick tries.
    ASSERT_TRUE(WaitUntil([&] { return host.created >= 4; }, 16));
    // Tries spaced 10 s apart would need 30 s to reach four, so getting there within 16 shows that
    // the later ones follow the ticks.
    EXPECT_EQ(Value("SELECT Value FROM VMServerStatus WHERE VMServerId = 7 AND Property = 'StateMsg'"),
              "Could not create VimServerCom object. Result code 0x80004005");
    EXPECT_EQ(CountState(7, "1"), 0);
}
