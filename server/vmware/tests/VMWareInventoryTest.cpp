// The inventory mirror against the test vCenter: the refresh after a login, the updates of every
// tick, two vCenter servers sharing the tables, and the jobs of the commands.
#include "VMWareFixture.h"

#include "StoredProcedures.h"

#include <fstream>
#include <sstream>

namespace {

// One row of the simulator's object list. An empty `parent` marks the root of the inventory, and
// the tests tell the root by that alone.
struct SimObject
{
    std::string id, type, parent;
};

// The test vCenter's inventory objects.
std::vector<SimObject> ListObjects(const CVcsimProcess& sim)
{
    std::vector<SimObject> objects;
    // Rows end at ';' and fields at '|', so "vm-10|VirtualMachine|group-v3" fills id, type and
    // parent in that order. When nothing follows the second '|', the third read finds no text and
    // `parent` stays empty.
    std::stringstream rows(JsonText(sim.Control(R"({"op": "list"})"), "rows"));
    for (std::string row; std::getline(rows, row, ';');) {
        SimObject object;
        std::stringstream fields(row);
        std::getline(fields, object.id, '|');
        std::getline(fields, object.type, '|');
        std::getline(fields, object.parent, '|');
        objects.push_back(object);
    }
    return objects;
}

// Quotes a text for use inside a control request: `a"b` becomes `"a\"b"`. Just the quote and the
// backslash are escaped, so UTF-8 bytes pass unchanged, but a text with a line break or another
// control character would not give valid JSON.
std::string JsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

class VMWareInventoryTest : public VMWareSimulatorFixture
{
protected:
    // Connected, its inventory and the machines' properties stored.
    void Connect(int64_t server, CVcsimProcess& vcenter)
    {
        // The manager must already run, and the settings must already trust this simulator's
        // certificate. The address comes from `vcenter` rather than from `sim`, so that a test can
        // connect a second simulator under another server id.
        AddServer(server, {{"Type", "VMWare"},
                           {"IPAddress", "127.0.0.1:" + std::to_string(vcenter.SoapPort())},
                           {"Username", "vcuser"},
                           {"Password", Encrypted("vcpass")}});
        // Counted once, before the wait: the simulator's inventory must not change until the wait
        // below is over, or the numbers may never meet.
        const size_t objects = ListObjects(vcenter).size();
        // A full object tree does not show that the machines' properties are stored too, so the
        // power state of vm-10 is awaited as well. A timeout here returns from this helper but not
        // from the calling test, which goes on with its own checks.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return Value("SELECT count(*) FROM VMObjectTree WHERE ObjectId IN (SELECT id FROM VMObjectIdMap WHERE"
                             " ServerId = " +
                             std::to_string(server) + ")") == std::to_string(objects) &&
                       PropertyOf(server, "vm-10", "PowerState") != "none";
            },
            20));
    }
    // The server's rows of one of the three inventory tables.
    std::string Count(const std::string& table, int64_t server)
    {
        // VMObject and VMObjectTree hold the id that the map gave the object, not vCenter's own,
        // so their rows are found through the map. A server without map rows therefore counts 0 in
        // each table.
        const std::string ids = "SELECT id FROM VMObjectIdMap WHERE ServerId = " + std::to_string(server);
        if (table == "VMObjectIdMap") return Value("SELECT count(*) FROM (" + ids + ")");
        return Value("SELECT count(*) FROM " + table + " WHERE ObjectId IN (" + ids + ")");
    }
    void Control(const std::string& json) { EXPECT_EQ(sim.Control(json).find("error"), std::string::npos) << json; }
};

TEST_F(VMWareInventoryTest, AfterALoginEveryObjectHasItsRows)
{
    StartManager();
    Connect(7, sim);
    for (const SimObject& object : ListObjects(sim)) {
        // The root is stored differently from the rest: its type is VCenter, its parent is 0 and
        // its name is the server id, here "7".
        const bool root = object.parent.empty();
        EXPECT_EQ(PropertyOf(7, object.id, "Type"), root ? "VCenter" : object.type) << object.id;
        EXPECT_NE(PropertyOf(7, object.id, "Name"), "none") << object.id;
        EXPECT_NE(PropertyOf(7, object.id, "ChildTypes"), "none") << object.id;
        EXPECT_EQ(ParentIdOf(7, object.id), root ? "0" : ObjectIdOf(7, object.parent)) << object.id;
        if (root) {
            EXPECT_EQ(PropertyOf(7, object.id, "Name"), "7");
        }
    }
    EXPECT_EQ(PropertyOf(7, "group-v3", "ChildTypes"), "Folder,VirtualMachine,VirtualApp");
    EXPECT_EQ(PropertyOf(7, "vm-10", "Name"), "DC0_VM0");
    // The texts that the readiness check of workstation groups compares.
    EXPECT_EQ(PropertyOf(7, "vm-10", "PowerState"), "poweredOff");
    EXPECT_EQ(PropertyOf(7, "vm-10", "VMToolsRunningStatus"), "guestToolsNotRunning");
    EXPECT_EQ(PropertyOf(7, "vm-10", "VMToolsVersionStatus"), "guestToolsCurrent");
    EXPECT_EQ(PropertyOf(7, "vm-10", "Memory"), "2048");
}

TEST_F(VMWareInventoryTest, UpdatesFollowRenamesMovesDeletionsAndGuestData)
{
    StartManager();
    Connect(7, sim);
    // A name with characters that mean something in SQL and in JSON, grown past 4096 bytes with
    // multi-byte letters. It must come back unchanged, which shows that it is neither cut nor read
    // as part of a statement.
    std::string odd = "it's; \"quoted\" -- ";
    while (odd.size() < 4096) odd += "Grüße, 仮想マシン; ";
    Control(R"({"op": "rename", "id": "vm-10", "name": )" + JsonString(odd) + "}");
    Control(R"({"op": "move", "id": "vm-10", "parent": "group-h4"})");
    Control(R"({"op": "set", "id": "vm-11", "path": "guest.ipAddress", "value": "10.1.2.3"})");
    Control(R"({"op": "set", "id": "vm-11", "path": "guest.toolsRunningStatus", "value": "guestToolsRunning"})");
    Control(R"({"op": "create", "type": "VirtualMachine", "id": "vm-50", "name": "fresh", "parent": "group-v3"})");
    // The simulator's update sets need not keep the order of changes to different objects.
    ASSERT_TRUE(WaitUntil([&] {
        // Each of the three conditions awaits the last change made to its object: the move of
        // vm-10 came after its rename, and the tools status of vm-11 after its address. The
        // earlier changes can then be checked below without a wait of their own.
        return PropertyOf(7, "vm-50", "PowerState") == "poweredOff" && ParentIdOf(7, "vm-10") == ObjectIdOf(7, "group-h4") &&
               PropertyOf(7, "vm-11", "VMToolsRunningStatus") == "guestToolsRunning";
    }, 10));
    EXPECT_EQ(PropertyOf(7, "vm-10", "Name"), odd);
    // The rename must replace the old name's row, not add a second one beside it.
    EXPECT_EQ(Value("SELECT count(*) FROM VMObject WHERE Property = 'Name' AND ObjectId = " + ObjectIdOf(7, "vm-10")),
              "1");
    EXPECT_EQ(ParentIdOf(7, "vm-10"), ObjectIdOf(7, "group-h4"));
    EXPECT_EQ(PropertyOf(7, "vm-11", "IPAddress"), "10.1.2.3");
    EXPECT_EQ(PropertyOf(7, "vm-11", "VMToolsRunningStatus"), "guestToolsRunning");
    EXPECT_EQ(PropertyOf(7, "vm-50", "Name"), "fresh");
    EXPECT_EQ(PropertyOf(7, "vm-50", "Type"), "VirtualMachine");
    EXPECT_EQ(ParentIdOf(7, "vm-50"), ObjectIdOf(7, "group-v3"));

    // Read before the deletion, to find leftover property rows by it and to compare it with the id
    // mapped afterwards.
    const std::string deleted = ObjectIdOf(7, "vm-11");
    Control(R"({"op": "delete", "id": "vm-11"})");
    ASSERT_TRUE(WaitUntil([&] { return ParentIdOf(7, "vm-11") == "none"; }, 10));
    EXPECT_EQ(Value("SELECT count(*) FROM VMObject WHERE ObjectId = " + deleted), "0");
    EXPECT_EQ(ObjectIdOf(7, "vm-11"), deleted) << "the id stays until the disconnect";

    // Without its rows the server loses its thread, and the disconnect clears its inventory. The
    // two checks after the wait do not wait themselves, so the map rows must not vanish before the
    // others. They count whole tables, as no other server is in this test.
    Exec("DELETE FROM VMServer WHERE ServerId = 7");
    ASSERT_TRUE(WaitUntil([&] { return Count("VMObjectIdMap", 7) == "0"; }, 10));
    EXPECT_EQ(Value("SELECT count(*) FROM VMObject"), "0");
    EXPECT_EQ(Value("SELECT count(*) FROM VMObjectTree"), "0");
}

TEST_F(VMWareInventoryTest, TwoServersShareTheTablesWithIdsOfTheirOwn)
{
    CVcsimProcess second(folder.File("vcsim2"));
    ASSERT_TRUE(second.Ready());
    // The setting names a single file, so the certificates of both simulators are joined in it.
    const std::string bundle = folder.File("both.pem");
    {
        // The block closes the stream, so the bundle is completely written before the settings
        // name it.
        std::ofstream out(bundle);
        for (const std::string& file : {sim.Certificate(), second.Certificate()}) out << std::ifstream(file).rdbuf();
    }
    // Assigning alone would build the new settings first and destroy the old ones after it. The
    // reset makes the old ones go first.
    settings.reset();
    settings = std::make_unique<CTempSettings>("VCenterCAFile=" + bundle + SimulatorTimeouts(30));
    StartManager();
    Connect(7, sim);
    Connect(8, second);
    // Both simulators use the same object ids, so vm-10 stands twice in the map, once for each
    // server, with different mapped ids.
    for (const char* object : {"group-d1", "vm-10"}) {
        EXPECT_NE(ObjectIdOf(7, object), ObjectIdOf(8, object)) << object;
        EXPECT_EQ(Value("SELECT count(*) FROM VMObjectIdMap WHERE ObjectId = '" + std::string(object) + "'"), "2");
    }
    EXPECT_EQ(PropertyOf(8, "group-d1", "Name"), "8");
    EXPECT_EQ(ParentIdOf(8, "vm-10"), ObjectIdOf(8, "group-v3"));

    // Noted before server 8 goes, to show that its cleanup takes no rows of server 7.
    const std::string rows7 = Count("VMObject", 7);
    Exec("DELETE FROM VMServer WHERE ServerId = 8");
    ASSERT_TRUE(WaitUntil([&] { return Count("VMObjectIdMap", 8) == "0"; }, 10));
    EXPECT_EQ(Count("VMObject", 8), "0");
    EXPECT_EQ(Count("VMObjectTree", 8), "0");
    EXPECT_EQ(Count("VMObject", 7), rows7);
    EXPECT_EQ(Count("VMObjectTree", 7), std::to_string(ListObjects(sim).size()));
}

TEST_F(VMWareInventoryTest, CommandsLeaveJobRowsThatFollowTheirTasks)
{
    StartManager();
    Connect(7, sim);
    // Queues a power-on and returns the id of the job that vCenter made for it. The wait uses
    // EXPECT because ASSERT cannot be used in a function that returns a value; on a timeout the
    // job is empty.
    const auto powerOn = [&] {
        Exec("INSERT INTO VMCommands (ServerId, ObjectType, ObjectId, Command, WaitForAnswer, Permission) VALUES"
             " (7, 'VirtualMachine', 'vm-10', 'PowerOn', 1, 1073741824)");
        // The highest id is the row just inserted, as long as nothing else queues commands
        // meanwhile.
        const std::string row = Value("SELECT max(id) FROM VMCommands");
        std::string job;
        EXPECT_TRUE(WaitUntil(
            [&] {
                job = Value("SELECT ifnull(JobId, '') FROM VMCommands WHERE id = " + row);
                return !job.empty();
            },
            10));
        return job;
    };
    const auto jobRow = [&](const std::string& job, const std::string& property) {
        // The aggregate gives one row even when nothing matches, so a missing property reads as
        // "none".
        return Value("SELECT ifnull(max(Value), 'none') FROM VMRecentJobs WHERE ServerId = 7 AND JobId = '" + job +
                     "' AND Property = '" + property + "'");
    };

    // Tasks are held before the command is queued; otherwise the job could be finished before its
    // running state is seen.
    Control(R"({"op": "hold_tasks"})");
    const std::string job = powerOn();
    ASSERT_TRUE(WaitUntil([&] { return jobRow(job, "State") == "running"; }, 10));
    // The target is stored as the machine's name, not as its id vm-10.
    EXPECT_EQ(jobRow(job, "Target"), "DC0_VM0");
    EXPECT_EQ(jobRow(job, "InitiatedBy"), "vcuser");
    Control(R"({"op": "finish_tasks"})");
    ASSERT_TRUE(WaitUntil([&] { return jobRow(job, "State") == "success"; }, 10));
    EXPECT_NE(jobRow(job, "CompleteTime"), "none");
    // The state went from running to success in the same row, without leaving a second one.
    EXPECT_EQ(Value("SELECT count(*) FROM VMRecentJobs WHERE JobId = '" + job + "' AND Property = 'State'"), "1");

    // The machine is on now: vCenter fails the second task.
    Control(R"({"op": "hold_tasks", "on": false})");
    const std::string failed = powerOn();
    ASSERT_TRUE(WaitUntil([&] { return jobRow(failed, "State") == "error"; }, 10));
    EXPECT_NE(jobRow(failed, "Error").find("current state"), std::string::npos);

    // The job id is also the id of the task object in the simulator, so deleting that object must
    // remove all the job's rows.
    Control(R"({"op": "delete", "id": ")" + job + "\"}");
    ASSERT_TRUE(WaitUntil([&] { return jobRow(job, "State") == "none"; }, 10));
    EXPECT_EQ(Value("SELECT count(*) FROM VMRecentJobs WHERE JobId = '" + job + "'"), "0");

    // The disconnect leaves the jobs of the server.
    Exec("DELETE FROM VMServer WHERE ServerId = 7");
    // The emptied map shows that the disconnect has done its cleanup, so the job row found after
    // it has outlived that.
    ASSERT_TRUE(WaitUntil([&] { return Count("VMObjectIdMap", 7) == "0"; }, 10));
    EXPECT_EQ(jobRow(failed, "State"), "error");
}
