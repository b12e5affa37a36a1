// vCenter's inventory and update records as the vCenter thread stores them: bytes pick the records'
// fields (parent indexes anywhere in -128..127, ids, types, paths, properties and operations from
// small pools so that they collide). Whatever comes, every tree row names an object of the server,
// an object has one row per property, a job one row per property, and the disconnect leaves no
// inventory row.
// Under 500 inputs a second by nature: each input is a refresh, its updates and a disconnect, every
// record a statement sent to the database thread and awaited; the database and the thread are made
// once.
#include "BrevaneQuery.h"
#include "DBThread.h"
#include "FakeVimHost.h"
#include "FuzzCheck.h"
#include "ScratchDir.h"
#include "testing/DBThreadSql.h"
#include "VMWareThread.h"

#include <array>
#include <cstdint>
#include <string>

namespace {

constexpr std::array<const char*, 7> kIds = {"", "group-d1", "vm-1", "vm-2", "VM-1", "task-1", "datacenter-2"};
constexpr std::array<const char*, 5> kTypes = {"Folder", "VirtualMachine", "Task", "Datacenter", ""};
constexpr std::array<const char*, 7> kPaths = {"",        "GuestInfo", "TaskInfo", "summary",
                                               "Summary", "VirtualMachineRuntimeInfo", "other"};
constexpr std::array<const char*, 7> kProperties = {"", "Name", "Parent", "name", "State", "IPAddress", "PowerState"};
constexpr std::array<const char*, 4> kValues = {"", "x", "it's; y", "10.0.0.1"};
constexpr std::array<int32_t, 7> kOperations = {VIM_OP_ADD,   VIM_OP_REMOVE, VIM_OP_ASSIGN, VIM_OP_INDIRECT_REMOVE,
                                                VIM_OP_ENTER, VIM_OP_LEAVE,  5};

class CBytes
{
public:
    CBytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_at >= m_size; }
    uint8_t Next() { return m_at < m_size ? m_data[m_at++] : 0; }
    template <size_t N>
    const char* Pick(const std::array<const char*, N>& pool)
    {
        return pool[Next() % N];
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

struct Server
{
    Server()
    {
        db.SetDatabaseFile(folder.File("Corviskline.db"));
        db.StartThread();
        thread.Connect();
    }
    CScratchDir folder;
    CDBThread db;
    std::shared_ptr<FakeVimScript> script = std::make_shared<FakeVimScript>();
    CFakeVimHost host{script};
    CVMWareThread thread{db, host, 7, "https://vc/sdk", "u", "p"};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Server server;
    CBytes bytes(data, size);
    std::vector<VimInventoryRecord> inventory(bytes.Next() % 12);
    for (VimInventoryRecord& record : inventory) {
        record.name = bytes.Pick(kValues);
        record.objectId = bytes.Pick(kIds);
        record.objectType = bytes.Pick(kTypes);
        record.parentIndex = static_cast<int8_t>(bytes.Next());
        record.childTypes = bytes.Pick(kValues);
    }
    std::vector<VimUpdateRecord> updates;
    while (!bytes.Empty() && updates.size() < 64) {
        VimUpdateRecord update;
        update.kind = bytes.Next() % 5;
        update.operation = kOperations[bytes.Next() % kOperations.size()];
        update.objectType = bytes.Pick(kTypes);
        update.objectId = bytes.Pick(kIds);
        update.parentType = bytes.Pick(kTypes);
        update.parentId = bytes.Pick(kIds);
        update.path = bytes.Pick(kPaths);
        update.property = bytes.Pick(kProperties);
        update.value = bytes.Pick(kValues);
        updates.push_back(update);
    }
    {
        const std::lock_guard lock(server.script->mutex);
        server.script->inventory = inventory;
        server.script->updates = {updates};
    }
    server.thread.RefreshInventory();
    server.thread.ApplyUpdates();

    CDBThread& db = server.db;
    FUZZ_CHECK(FirstValue(db, "SELECT count(*) FROM VMObjectTree WHERE ObjectId NOT IN (SELECT id FROM VMObjectIdMap"
                         " WHERE ServerId = 7)") == "0");
    FUZZ_CHECK(FirstValue(db, "SELECT count(*) FROM (SELECT 1 FROM VMObject GROUP BY ObjectId, Property COLLATE NOCASE"
                         " HAVING count(*) > 1)") == "0");
    FUZZ_CHECK(FirstValue(db, "SELECT count(*) FROM (SELECT 1 FROM VMRecentJobs GROUP BY JobId, Property COLLATE NOCASE"
                         " HAVING count(*) > 1)") == "0");
    FUZZ_CHECK(FirstValue(db, "SELECT count(*) FROM VMRecentJobs WHERE ServerId <> 7") == "0");

    server.thread.DeleteInventory();
    FUZZ_CHECK(FirstValue(db, "SELECT (SELECT count(*) FROM VMObject) + (SELECT count(*) FROM VMObjectTree) +"
                         " (SELECT count(*) FROM VMObjectIdMap)") == "0");
    CBrevaneQuery clear;
    clear.SetSql("DELETE FROM VMRecentJobs");
    clear.Execute(db);
    return 0;
}
