// Consoles' virtual-object data requests: through the real console port to the vCenter thread of
// the test vCenter and back, and the answers the manager gives the server core.
#include "BrevaneFixture.h"
#include "VMWareFixture.h"

#include "ConstructSql.h"
#include "testing/TestTime.h"

#include <future>

namespace {

// Builds a table with one row of strings. The columns are added in a pass of their own, before the
// row that fills them.
CDataTable Request(const std::vector<std::pair<const char*, std::string>>& cells)
{
    CDataTable request;
    for (const auto& [column, value] : cells) request.AddColumn(column, CDataColumn::TypeString);
    const int64_t row = request.AddRows(1);
    for (const auto& [column, value] : cells) request.SetString(row, column, value);
    return request;
}

CDataTable SnapshotRequest(const std::string& machine)
{
    return Request({{"ObjectType", "VirtualMachine"}, {"ObjectId", machine}, {"Structure", "VirtualMachineSnapshotTree"}});
}

// With type and id both empty, the request covers the tasks of every object.
CDataTable TaskRequest(const std::string& type, const std::string& id)
{
    return Request({{"ObjectType", "ScheduledTaskManager"},
                    {"Structure", "ObjectScheduledTaskInfo"},
                    {"ScheduleObjectType", type},
                    {"ScheduleObjectId", id}});
}

// A result table the answer must leave as it came.
CDataTable Untouched()
{
    // One column and no rows: a table that was cleared or replaced would give a different Dump.
    CDataTable table;
    table.AddColumn("kept", CDataColumn::TypeString);
    return table;
}

}  // namespace

// The server object's backend with the test's VMware manager behind it.
class CVMWareTestBackend final : public CBrevaneBackend
{
public:
    CVMWareTestBackend(CBrevaneTestServer& server, std::unique_ptr<CVMWareMgr>& manager)
        : m_server(server), m_manager(manager)
    {
    }
    CDBThread& ConfigDB() override { return m_server.config; }
    CDBThread& HistoryDB() override { return m_server.history; }
    CServerFiles& Files() override { return m_server.files; }
    HRESULT RequestVirtualObjectData(int64_t serverId, CDataTable& request, CDataTable& result) override
    {
        return m_manager->RequestVirtualObjectData(serverId, request, result);
    }

private:
    CBrevaneTestServer& m_server;
    // A reference to the pointer, not to the manager: the backend is built together with the
    // fixture, while the manager only exists after StartManager in SetUp. No request may come in
    // before that.
    std::unique_ptr<CVMWareMgr>& m_manager;
};

// Offers two ways to ask the same thing. Ask goes through the console's interface, with the tables
// serialized in both directions, and gets S_OK and a table without columns when a request fails.
// Code calls the manager directly and shows what the console does not see: the result code, and
// whether the result table was touched.
class VMWareDataRequestsTest : public VMWareSimulatorFixture
{
protected:
    void SetUp() override
    {
        VMWareSimulatorFixture::SetUp();
        console.brevane.SetBackend(backend);
        PermitGroups(console.security, {{"root", kEveryRight}});
        StartManager();
        AddSimServer(7);
        ASSERT_TRUE(WaitForState(7, "2", 1, 10));
    }

    // What a console gets back.
    CDataTable Ask(const CDataTable& request, int64_t server = 7)
    {
        std::string results;
        EXPECT_EQ(console.root->request_virtualobjectdata(static_cast<uint32_t>(server), BytesOf(request), results),
                  S_OK);
        return TableFrom(results);
    }
    // What the manager answers the server core.
    HRESULT Code(const CDataTable& request, CDataTable& result)
    {
        // The manager takes the request by a reference it may write to; the copy lets tests pass
        // constants and temporaries.
        CDataTable copy = request;
        return manager->RequestVirtualObjectData(7, copy, result);
    }
    // A control command that the test vCenter rejects fails the test here, and not later through
    // some puzzling result.
    void Control(const std::string& json) { EXPECT_EQ(sim.Control(json).find("error"), std::string::npos) << json; }

    CBrevaneTestServer console;
    // Declared after console, because it is built from it and members are made in the order of
    // their declaration.
    CVMWareTestBackend backend{console, manager};
};

TEST_F(VMWareDataRequestsTest, SnapshotTreesListEverySnapshotUnderItsParentRow)
{
    // Three snapshots in a chain, each taken under the one before.
    CDataTable parameters;
    for (const char* column : {"Name", "Description"}) parameters.AddColumn(column, CDataColumn::TypeString);
    const std::vector<std::string> names = {"first", "second", "it's third"};
    for (const std::string& name : names) {
        const int64_t row = parameters.AddRows(1);
        parameters.SetString(row, "Name", name);
        parameters.SetString(row, "Description", "before " + name);
    }
    // One command row with three parameter rows, so the snapshots are taken one after another and
    // form a chain. The permission is bit 30 alone.
    Exec("INSERT INTO VMCommands (ServerId, ObjectType, ObjectId, Command, Parameter, WaitForAnswer, Permission)"
         " VALUES (7, 'VirtualMachine', 'vm-10', 'CreateSnapshot', " +
         SqlBlobLiteral(BytesOf(parameters)) + ", 1, 1073741824)");
    // The aggregate returns a row even while JobId is still NULL, so the value is empty until the
    // task has started.
    ASSERT_TRUE(WaitUntil([&] { return Value("SELECT ifnull(max(JobId), '') FROM VMCommands") != ""; }, 10));

    const CDataTable tree = Ask(SnapshotRequest("vm-10"));
    ASSERT_EQ(Dump(tree)[0], "Type|Id|CreateTime|Name|Description|SnapshotId|PowerState|ParentIdx");
    // Columns 5 and 7 are SnapshotId and ParentIdx in the header checked above. Both are unsigned,
    // which is why the mark for "no parent" is read as 0xFFFFFFFF and not as -1.
    EXPECT_EQ(tree.GetColumnTypeAt(5), CDataColumn::TypeUInt);
    EXPECT_EQ(tree.GetColumnTypeAt(7), CDataColumn::TypeUInt);
    // The machine's current state leads and names the last snapshot taken.
    ASSERT_EQ(tree.GetRowCount(), 4);
    EXPECT_EQ(tree.GetString(0, "Type"), "VirtualMachine");
    // The leading row stands for the machine's current state and borrows the id of the snapshot it
    // rests on, here the third and last one.
    EXPECT_EQ(tree.GetString(0, "Id"), tree.GetString(3, "Id"));
    EXPECT_EQ(tree.GetInt64(0, "ParentIdx"), 0xFFFFFFFF);
    // Row 0 is the current state, so row 1 matches names[0]. ParentIdx counts rows of this same
    // table: "second" in row 2 points to row 1, and the third snapshot in row 3 points to row 2.
    for (int64_t row = 1; row < 4; ++row) {
        EXPECT_EQ(tree.GetString(row, "Name"), names[static_cast<size_t>(row - 1)]);
        EXPECT_EQ(tree.GetString(row, "Description"), "before " + names[static_cast<size_t>(row - 1)]);
        EXPECT_EQ(tree.GetString(row, "Type"), "VirtualMachineSnapshot");
        EXPECT_EQ(tree.GetString(row, "PowerState"), "poweredOff");
        EXPECT_EQ(tree.GetInt64(row, "SnapshotId"), row);
    }
    EXPECT_EQ(tree.GetInt64(1, "ParentIdx"), 0xFFFFFFFF) << "a root has no parent row";
    EXPECT_EQ(tree.GetInt64(2, "ParentIdx"), 1);
    EXPECT_EQ(tree.GetInt64(3, "ParentIdx"), 2);

    EXPECT_EQ(Ask(SnapshotRequest("vm-11")).GetColumnCount(), 0) << "no snapshots: a table without columns";
    // The manager tells an unknown machine from one without snapshots by its code and leaves the
    // result alone. The console gets a table without columns in both cases.
    CDataTable unknown = Untouched();
    EXPECT_EQ(Code(SnapshotRequest("vm-404"), unknown), kVMDataUnknownMachine);
    EXPECT_EQ(Dump(unknown), Dump(Untouched()));
    EXPECT_EQ(Ask(SnapshotRequest("vm-404")).GetColumnCount(), 0);
}

TEST_F(VMWareDataRequestsTest, ScheduledTasksCarryTheirArgumentsAsATable)
{
    Control(R"({"op": "add_scheduled_task", "entity": ["VirtualMachine", "vm-10"], "name": "nightly",)"
            R"( "description": "power on", "args": [["xsd:string", "a;b'c"], ["xsd:int", "7"]]})");
    // A task on another machine, which the request for vm-10 must leave out.
    Control(R"({"op": "add_scheduled_task", "entity": ["VirtualMachine", "vm-11"], "name": "other"})");

    const CDataTable tasks = Ask(TaskRequest("VirtualMachine", "vm-10"));
    ASSERT_EQ(tasks.GetColumnCount(), 19);
    EXPECT_EQ(tasks.GetColumnName(18), "actionarguments");
    EXPECT_EQ(tasks.GetColumnTypeAt(18), CDataColumn::TypeBlob);
    ASSERT_EQ(tasks.GetRowCount(), 1);
    EXPECT_EQ(tasks.GetString(0, "Name"), "nightly");
    EXPECT_EQ(tasks.GetString(0, "Description"), "power on");
    EXPECT_EQ(tasks.GetInt64(0, "Enabled"), 1);
    EXPECT_EQ(tasks.GetString(0, "entity_id"), "vm-10");
    EXPECT_EQ(tasks.GetString(0, "scheduledTask_type"), "ScheduledTask");
    EXPECT_EQ(tasks.GetString(0, "actiontype"), "MethodAction");
    CDataTable arguments;
    // The cell is itself a serialized table with one row for each argument. That keeps values such
    // as "a;b'c" whole, where a joined string would need escaping. The types lose their prefix:
    // "xsd:int" becomes "int".
    ASSERT_EQ(arguments.FromBSTR(tasks.GetBlob(0, "actionarguments")), 0);
    EXPECT_EQ(Dump(arguments), (Lines{"Type|Value", "string|a;b'c", "int|7"}));

    EXPECT_EQ(Ask(TaskRequest("", "")).GetRowCount(), 2) << "every object's tasks";
    // A vCenter error reads as no tasks.
    Control(R"({"op": "fault", "method": "RetrieveEntityScheduledTask"})");
    CDataTable failed = Untouched();
    // Unlike an unknown machine, a fault gives S_OK and does replace the result, by a table
    // without columns.
    EXPECT_EQ(Code(TaskRequest("VirtualMachine", "vm-10"), failed), S_OK);
    EXPECT_EQ(failed.GetColumnCount(), 0);
}

TEST_F(VMWareDataRequestsTest, RequestsOutsideTheTwoCasesAnswerAtOnce)
{
    CDataTable noRows;
    noRows.AddColumn("ObjectType", CDataColumn::TypeString);
    // None of these matches one of the two known pairs of type and structure. That is no error:
    // the manager returns S_OK and does not touch the result.
    const std::vector<std::pair<const char*, CDataTable>> cases = {
        {"another structure", Request({{"ObjectType", "VirtualMachine"}, {"ObjectId", "vm-10"}, {"Structure", "Other"}})},
        {"types are compared exactly",
         Request({{"ObjectType", "virtualmachine"}, {"ObjectId", "vm-10"}, {"Structure", "VirtualMachineSnapshotTree"}})},
        {"missing columns read empty", Request({{"Structure", "VirtualMachineSnapshotTree"}})},
        {"a request without rows", noRows},
        {"an empty request", CDataTable()},
    };
    for (const auto& [what, request] : cases) {
        CDataTable result = Untouched();
        EXPECT_EQ(Code(request, result), S_OK) << what;
        EXPECT_EQ(Dump(result), Dump(Untouched())) << what;
        EXPECT_EQ(Ask(request).GetColumnCount(), 0) << what;
    }
    EXPECT_EQ(Ask(SnapshotRequest("vm-10"), 99).GetColumnCount(), 0) << "no thread serves the server";

    // A lost session answers at once.
    Control(R"({"op": "end_sessions"})");
    const auto asked = std::chrono::steady_clock::now();
    CDataTable result = Untouched();
    // The vCenter has ended the session but the server's thread is still there, so the manager
    // answers with a code of its own, unlike for server 99.
    EXPECT_EQ(Code(SnapshotRequest("vm-10"), result), kVMDataNoSession);
    EXPECT_EQ(Dump(result), Dump(Untouched()));
    // The code says it did not wait out the time-out; the bound only catches a hang.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, WaitBound(std::chrono::seconds(5)));
    EXPECT_EQ(Ask(SnapshotRequest("vm-10")).GetColumnCount(), 0);
}

TEST_F(VMWareDataRequestsTest, AHungVCenterTimesOutAndTheLateAnswerGoesNowhere)
{
    Control(R"({"op": "add_scheduled_task", "entity": ["VirtualMachine", "vm-10"], "name": "nightly"})");
    // The first request is read slowly, the second after it: they are answered in order.
    Control(R"({"op": "hang", "method": "RetrieveEntityScheduledTask", "seconds": 2})");
    // Ask blocks until the answer is there, so the slow request runs on a thread of its own. The
    // end time is taken on that thread, because the main one only calls get() after the second
    // request is done.
    auto first = std::async(std::launch::async, [&] {
        const CDataTable tasks = Ask(TaskRequest("VirtualMachine", "vm-10"));
        return std::make_pair(tasks.GetRowCount(), std::chrono::steady_clock::now());
    });
    // The second request may only start once the first has reached the vCenter; otherwise their
    // order would be left to chance.
    ASSERT_TRUE(WaitUntil([&] { return SimCalls("RetrieveEntityScheduledTask") == 1; }, 10));
    const CDataTable second = Ask(SnapshotRequest("vm-10"));
    const auto secondDone = std::chrono::steady_clock::now();
    const auto [firstRows, firstDone] = first.get();
    EXPECT_EQ(firstRows, 1);
    EXPECT_LT(firstDone, secondDone);
    // This machine has no snapshots here, so a table without columns is the proper answer and no
    // failure.
    EXPECT_EQ(second.GetColumnCount(), 0);

    // The hang must be longer than the manager's own time-out; with a shorter one the answer would
    // arrive in time, as the first request's did after 2 seconds.
    Control(R"({"op": "hang", "method": "RetrieveEntityScheduledTask", "seconds": 13})");
    const auto asked = std::chrono::steady_clock::now();
    CDataTable result = Untouched();
    EXPECT_EQ(Code(TaskRequest("VirtualMachine", "vm-10"), result), static_cast<HRESULT>(0x80000102));
    const auto waited = std::chrono::steady_clock::now() - asked;
    EXPECT_EQ(Dump(result), Dump(Untouched()));
    // At least 9.9 seconds must have passed, which shows that the manager really waited and did
    // not give up at once.
    EXPECT_GE(waited, std::chrono::milliseconds(9900));
    // Its own time-out, not the answer 13 s on, as the code says; the bound only catches a hang.
    EXPECT_LT(waited, WaitBound(std::chrono::seconds(12)));
    // The thread answers late into a block nobody waits for, then serves the next request.
    EXPECT_EQ(Ask(TaskRequest("VirtualMachine", "vm-10")).GetRowCount(), 1);
}
