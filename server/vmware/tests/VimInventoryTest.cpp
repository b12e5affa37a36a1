// Inventory and update stream of the vCenter client against the test vCenter.
#include "VimTestSupport.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace
{
// Enough machines that the inventory comes in several pages.
class VimInventoryTest : public VimSimulatorTest
{
protected:
    // The paging check of the inventory test rests on this count: with few enough machines to fit
    // in one answer, no ContinueRetrievePropertiesEx call would be made and that check would fail.
    VimInventoryTest() : VimSimulatorTest(250) {}
};

// Logs in, starts the three kinds of updates and takes the first answer before a test body runs,
// so that a test sees just the records of its own changes.
class VimUpdatesTest : public VimSimulatorTest
{
protected:
    void SetUp() override
    {
        VimSimulatorTest::SetUp();
        m_server = Login();
        ASSERT_TRUE(m_server);
        for (const int32_t kind : {VIM_UPDATES_TASKS, VIM_UPDATES_PROPERTIES, VIM_UPDATES_INVENTORY}) m_server->StartUpdates(kind);
        // The first answer is thrown away. A freshly started kind brings records without any new
        // change, as StoppedKindsBringNothing shows, and those would spoil the exact counts in the
        // tests.
        ASSERT_TRUE(m_server->GetUpdates());
    }
    // Reading uses the records up: a second call without a change between gives an empty list. A
    // missing result is noted as a failure but does not stop the test, which goes on with an empty
    // list.
    std::vector<VimUpdateRecord> Updates()
    {
        auto records = m_server->GetUpdates();
        EXPECT_TRUE(records);
        return records ? *records : std::vector<VimUpdateRecord>{};
    }
    // Counts exact matches instead of looking for one, so a record delivered twice fails a check
    // for 1. It does not compare objectType, parentId or parentType; a test that cares about those
    // has to find the record itself.
    static size_t Count(const std::vector<VimUpdateRecord>& records, int32_t kind, int32_t operation, const std::string& id,
                        const std::string& path, const std::string& property, const std::string& value)
    {
        return std::count_if(records.begin(), records.end(), [&](const VimUpdateRecord& r) {
            return r.kind == kind && r.operation == operation && r.objectId == id && r.path == path &&
                   r.property == property && r.value == value;
        });
    }

    std::unique_ptr<IVimServer> m_server;
};

// One line per record, meant for SCOPED_TRACE: a failed count then shows what did arrive. The
// parentType is not printed.
std::string Describe(const std::vector<VimUpdateRecord>& records)
{
    std::ostringstream text;
    for (const VimUpdateRecord& r : records)
        text << r.kind << ' ' << r.operation << ' ' << r.objectType << ' ' << r.objectId << ' ' << r.parentId << " ["
             << r.path << "] " << r.property << '=' << r.value << '\n';
    return text.str();
}
}

TEST_F(VimInventoryTest, ListsEveryObjectOnceWithTheSimulatorsParents)
{
    auto server = Login();
    const auto records = server->GetInventory();
    ASSERT_TRUE(records);

    std::map<std::string, std::pair<std::string, std::string>> expected;  // id: type, parent
    // The list comes back as one string of rows split by ';', each row being id|type|parent. In
    // "vm-10|VirtualMachine|group-v3" the bars are at 5 and 20, so the type is the 14 characters
    // from 6 and the parent starts at 21.
    std::stringstream rows(JsonText(m_sim.Control(R"({"op": "list"})"), "rows"));
    for (std::string row; std::getline(rows, row, ';');) {
        const size_t first = row.find('|'), second = row.find('|', first + 1);
        expected[row.substr(0, first)] = {row.substr(first + 1, second - first - 1), row.substr(second + 1)};
    }
    ASSERT_GT(expected.size(), 250u);
    ASSERT_EQ(records->size(), expected.size());

    // Equal sizes, no id seen twice and no id unknown to the test vCenter together mean that both
    // lists hold the same objects, so a missing one needs no check of its own.
    std::set<std::string> seen;
    int roots = 0;
    for (const VimInventoryRecord& record : *records) {
        SCOPED_TRACE(record.objectId);
        EXPECT_TRUE(seen.insert(record.objectId).second);
        ASSERT_TRUE(expected.count(record.objectId));
        EXPECT_EQ(record.objectType, expected[record.objectId].first);
        EXPECT_NE(record.name, "");
        // A negative parentIndex marks the root, and exactly one record may have it.
        if (record.parentIndex < 0) {
            ++roots;
            EXPECT_EQ(record.objectId, "group-d1");
            EXPECT_EQ(record.childTypes, "Folder,Datacenter");
        } else {
            // parentIndex is a position in this same list, not an id. The bound has to be
            // asserted, not just expected, because the next line indexes with it.
            ASSERT_LT(record.parentIndex, static_cast<int32_t>(records->size()));
            EXPECT_EQ((*records)[record.parentIndex].objectId, expected[record.objectId].second);
        }
    }
    EXPECT_EQ(roots, 1);
    // Proves that the list really came in several pages. Without this, a larger page size would
    // leave the continuation untested while the checks above still passed.
    EXPECT_NE(m_sim.Control(R"({"op": "calls"})").find("ContinueRetrievePropertiesEx"), std::string::npos);
}

TEST_F(VimUpdatesTest, EachChangeGivesItsRecordsOnce)
{
    // The eight changes are made before the single read further down, so their records arrive
    // together and the counts also show that changes to the same object, vm-10, do not hide one
    // another.
    m_sim.Control(R"({"op": "rename", "id": "vm-10", "name": "Renamed"})");
    m_sim.Control(R"({"op": "move", "id": "vm-11", "parent": "resgroup-v8"})");
    m_sim.Control(R"({"op": "create", "type": "VirtualMachine", "id": "vm-500", "name": "New", "parent": "group-v3"})");
    m_sim.Control(R"({"op": "delete", "id": "vm-9"})");
    m_sim.Control(R"({"op": "set", "id": "vm-10", "path": "runtime.powerState", "value": "poweredOn"})");
    m_sim.Control(R"({"op": "set", "id": "vm-10", "path": "guest.toolsRunningStatus", "value": "guestToolsRunning"})");
    m_sim.Control(R"({"op": "set", "id": "vm-10", "path": "guest.ipAddress", "value": "127.0.0.5"})");
    m_sim.Control(R"({"op": "set", "id": "vm-10", "path": "summary.storage.committed", "value": 100})");
    const auto records = Updates();
    SCOPED_TRACE(Describe(records));

    struct Expected
    {
        int32_t kind, operation;
        const char *id, *path, *property, *value;
    };
    // The rows use the client's names, not vCenter's: guest.ipAddress arrives as path GuestInfo
    // with property IPAddress. The one change of summary.storage.committed to 100 gives two rows,
    // CommittedStorage with 100 and ProvisionedStorage with 3221225572, which is 3221225472 plus
    // that 100 and too large for a signed 32-bit integer. Records not listed here do not fail the
    // test.
    for (const Expected& e : std::initializer_list<Expected>{
             {VIM_UPDATES_INVENTORY, VIM_OP_ASSIGN, "vm-10", "", "Name", "Renamed"},
             {VIM_UPDATES_INVENTORY, VIM_OP_ASSIGN, "vm-11", "", "Parent", "resgroup-v8"},
             {VIM_UPDATES_INVENTORY, VIM_OP_ENTER, "vm-500", "", "Name", "New"},
             {VIM_UPDATES_INVENTORY, VIM_OP_LEAVE, "vm-9", "", "", ""},
             {VIM_UPDATES_PROPERTIES, VIM_OP_ENTER, "vm-500", "", "", ""},
             {VIM_UPDATES_PROPERTIES, VIM_OP_ASSIGN, "vm-500", "VirtualMachineRuntimeInfo", "PowerState", "poweredOff"},
             {VIM_UPDATES_PROPERTIES, VIM_OP_ASSIGN, "vm-500", "", "DisabledMethods", "MakePrimaryVM_Task"},
             {VIM_UPDATES_PROPERTIES, VIM_OP_LEAVE, "vm-9", "", "", ""},
             {VIM_UPDATES_PROPERTIES, VIM_OP_ASSIGN, "vm-10", "VirtualMachineRuntimeInfo", "PowerState", "poweredOn"},
             {VIM_UPDATES_PROPERTIES, VIM_OP_ASSIGN, "vm-10", "GuestInfo", "VMToolsRunningStatus", "guestToolsRunning"},
             {VIM_UPDATES_PROPERTIES, VIM_OP_ASSIGN, "vm-10", "GuestInfo", "IPAddress", "127.0.0.5"},
             {VIM_UPDATES_PROPERTIES, VIM_OP_ASSIGN, "vm-10", "VirtualMachineStorageSummary", "CommittedStorage", "100"},
             {VIM_UPDATES_PROPERTIES, VIM_OP_ASSIGN, "vm-10", "VirtualMachineStorageSummary", "ProvisionedStorage",
              "3221225572"},
         }) {
        SCOPED_TRACE(std::string(e.id) + " " + e.property);
        EXPECT_EQ(Count(records, e.kind, e.operation, e.id, e.path, e.property, e.value), 1u);
    }
    // Count does not look at parentType, so the moved machine's record is found by hand. The new
    // parent has to be reported as a VirtualApp although its id starts with resgroup.
    const auto parent = std::find_if(records.begin(), records.end(), [](const VimUpdateRecord& r) {
        return r.kind == VIM_UPDATES_INVENTORY && r.objectId == "vm-11" && r.property == "Parent";
    });
    ASSERT_NE(parent, records.end());
    EXPECT_EQ(parent->parentType, "VirtualApp");
    // Records already handed out must not come again.
    EXPECT_EQ(Updates().size(), 0u);
}

TEST_F(VimUpdatesTest, TasksReportTheirInformationUntilSuccess)
{
    auto task = m_server->RenameObject("VirtualMachine", "vm-10", "Other");
    ASSERT_TRUE(task);
    const auto records = Updates();
    SCOPED_TRACE(Describe(records));
    EXPECT_EQ(Count(records, VIM_UPDATES_TASKS, VIM_OP_ENTER, task->GetId(), "", "", ""), 1u);
    // The two states are reported one after the other, and the fields that stay the same come
    // along with both. That is why each state is counted once but Target, InitiatedBy and
    // Description twice.
    for (const char* state : {"queued", "success"})
        EXPECT_EQ(Count(records, VIM_UPDATES_TASKS, VIM_OP_ASSIGN, task->GetId(), "TaskInfo", "State", state), 1u);
    // Target carries the machine's name, not its id vm-10, and both records still show the name
    // from before the rename.
    EXPECT_EQ(Count(records, VIM_UPDATES_TASKS, VIM_OP_ASSIGN, task->GetId(), "TaskInfo", "Target", "DC0_VM0"), 2u);
    EXPECT_EQ(Count(records, VIM_UPDATES_TASKS, VIM_OP_ASSIGN, task->GetId(), "TaskInfo", "InitiatedBy", "vcuser"), 2u);
    EXPECT_EQ(Count(records, VIM_UPDATES_TASKS, VIM_OP_ASSIGN, task->GetId(), "TaskInfo", "Description",
                    "VirtualMachine.rename"),
              2u);
    EXPECT_EQ(task->GetType(), "VirtualMachine.rename");
}

TEST_F(VimUpdatesTest, StoppedKindsBringNothing)
{
    for (const int32_t kind : {VIM_UPDATES_TASKS, VIM_UPDATES_PROPERTIES, VIM_UPDATES_INVENTORY}) m_server->StopUpdates(kind);
    m_server->RenameObject("VirtualMachine", "vm-10", "Again");
    m_sim.Control(R"({"op": "set", "id": "vm-10", "path": "runtime.powerState", "value": "poweredOn"})");
    // With no kind running there is no result at all, which differs from the empty list of a
    // running kind without news. The helper Updates() would report that as a failure, so the
    // server is asked directly.
    EXPECT_FALSE(m_server->GetUpdates());
    m_server->StartUpdates(VIM_UPDATES_PROPERTIES);
    // Starting a kind again brings records once more, and the read after it finds nothing new.
    EXPECT_GT(Updates().size(), 0u);
    EXPECT_EQ(Updates().size(), 0u);
}
