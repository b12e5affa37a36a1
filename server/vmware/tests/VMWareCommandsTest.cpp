// VMCommands rows carried out by the vCenter thread: the command table against a scripted client,
// the main commands against the test vCenter, and who may write the table.
#include "VMWareCommandRows.h"
#include "VMWareFixture.h"

#include "StoredProcedures.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>

// Runs the rows against a scripted client that records each call as text, so a test can compare
// exactly what was called. SetUp lists one id of each kind; ids such as vm-404 are left out on
// purpose, to show what happens to objects the client does not know.
class VMWareFakeCommandsTest : public VMWareFixture, protected VMWareCommandsFixture
{
protected:
    void SetUp() override
    {
        VMWareFixture::SetUp();
        // Handed over before StartManager, so that the manager finds the script when it starts.
        host.fake = script;
        script->machines = {"vm-1"};
        script->vapps = {"va-1"};
        script->snapshots = {"snap-1"};
        script->scheduledTasks = {"st-1"};
        StartManager();
        AddServer(7, {{"Type", "VMWare"}, {"IPAddress", "vc.example"}});
        ASSERT_TRUE(WaitForState(7, "2", 1, 10));
        // The server's state alone is not enough: a StartUpdates recorded later would pass the
        // filter in ActionsSince and show up among the actions of the first command.
        ASSERT_TRUE(script->WaitForCall("StartUpdates 2"));
    }

    // Runs one command, then a command that is always answered, so that the first one is done.
    CDataTable Run(const std::string& type, const std::string& id, const std::string& command, const Rows& params)
    {
        const int64_t row = Queue(config, 7, type, id, command, params.empty() ? "" : ParameterStream(params), 1,
                                  kOperator);
        // Some rows never become answered, such as a started task or an unknown machine, so
        // polling the row itself could run into the time limit. The sentinel is queued behind it
        // and its answer shows that the thread is past both. It must not cause an acting call,
        // because the tests compare the recorded actions exactly.
        const int64_t sentinel = Queue(config, 7, "ScheduledTask", "st-1", "Reconfigure", "", 1, kOperator);
        EXPECT_TRUE(WaitUntil(
            [&] { return Value("SELECT Answered FROM VMCommands WHERE id = " + std::to_string(sentinel)) == "1"; }, 10));
        // A missing JobId reads as 'null', which keeps a row nobody touched apart from one that
        // finished without a task, whose JobId is -1.
        return Select("SELECT ifnull(JobId, 'null') AS JobId, ifnull(JobType, '') AS JobType, ifnull(ReturnCode, '') AS"
                      " ReturnCode, Answered, ifnull(Answer, '') AS Answer FROM VMCommands WHERE id = " +
                      std::to_string(row));
    }
    // The calls that act, not the lookups and session checks.
    std::vector<std::string> ActionsSince(size_t first)
    {
        // The argument is the number of calls recorded before the command was queued. Names are
        // matched by prefix: "IsConnected" is dropped, "VirtualMachine.Suspend vm-1" stays.
        std::vector<std::string> actions;
        const std::vector<std::string> calls = script->Calls();
        for (size_t at = first; at < calls.size(); ++at)
            if (!calls[at].starts_with("Get") && !calls[at].starts_with("Is")) actions.push_back(calls[at]);
        return actions;
    }

    // Shared with the host, so a test can change the failures and read the calls while the manager
    // is running.
    std::shared_ptr<FakeVimScript> script = std::make_shared<FakeVimScript>();
};

// Four outcomes appear. A started task gives "task|0|0|" and stays unanswered; a command that
// finishes without a task, or has nothing to do, gives "-1|0|1|"; a failed call is answered with
// its code and text; and "null||0|" is a row left as it was queued, as for an unknown machine or a
// failed removal of a scheduled task.
TEST_F(VMWareFakeCommandsTest, CommandTable)
{
    // The column holds the code as a signed 32-bit decimal: 0x80000009 is -2147483648 + 9.
    constexpr const char* kFailed = "-2147483639";  // 0x80000000 | VIM_FAULT
    struct Case
    {
        const char* type;
        const char* id;
        const char* command;
        Rows params;
        // The call to fail, by name without its arguments: "DestroyObject", not "DestroyObject
        // VirtualMachine vm-1".
        const char* failing;
        // Compared whole, with arguments and order; an empty list demands that nothing acting was
        // called.
        std::vector<std::string> actions;
        // "<JobId or task>|<ReturnCode>|<Answered>|<Answer>"; "task" for a started task.
        std::string answer;
    };
    // Some rows pin how parameters are passed on. SuppressPowerOn "5" arrives as 1, since only
    // zero or not zero counts. CreateSnapshot passes memory before quiesce, so IncludeMemory 0 and
    // QuiesceFileSystem 1 end in "0 1". A rename without parameters still calls, with an empty
    // name, hence the blank at the end of its action.
    const std::vector<Case> cases = {
        {"VirtualMachine", "vm-1", "Suspend", {}, "", {"VirtualMachine.Suspend vm-1"}, "task|0|0|"},
        {"VirtualMachine", "vm-1", "RevertToCurrentSnapshot", {{{"Host", "h1"}, {"SuppressPowerOn", "5"}}}, "",
         {"VirtualMachine.RevertToCurrentSnapshot vm-1 h1 1"}, "task|0|0|"},
        {"VirtualMachine", "vm-1", "CreateSnapshot",
         {{{"Name", "s"}, {"Description", "d"}, {"QuiesceFileSystem", "1"}, {"IncludeMemory", "0"}}}, "",
         {"VirtualMachine.CreateSnapshot vm-1 s d 0 1"}, "task|0|0|"},
        {"VirtualMachine", "vm-1", "Unregister", {}, "VirtualMachine.Unregister", {"VirtualMachine.Unregister vm-1"},
         std::string("-1|") + kFailed + "|1|scripted failure"},
        {"VirtualMachine", "vm-1", "PowerOff", {}, "VirtualMachine.PowerOff", {"VirtualMachine.PowerOff vm-1"},
         std::string("-1|") + kFailed + "|1|scripted failure"},
        {"VirtualMachine", "vm-404", "PowerOn", {}, "", {}, "null||0|"},
        {"VirtualApp", "va-1", "PowerOff", {}, "", {"VirtualApp.PowerOff va-1 0"}, "task|0|0|"},
        {"VirtualApp", "va-404", "PowerOn", {}, "", {}, "null||0|"},
        {"VirtualMachineSnapshot", "snap-1", "Rename", {{{"Name", "n"}, {"Description", "d"}}},
         "VirtualMachineSnapshot.Rename", {"VirtualMachineSnapshot.Rename snap-1 n d"},
         std::string("-1|") + kFailed + "|1|scripted failure"},
        {"VirtualMachineSnapshot", "snap-1", "Delete", {{{"RemoveChildren", "1"}}}, "",
         {"VirtualMachineSnapshot.Remove snap-1 1"}, "task|0|0|"},
        {"VirtualMachineSnapshot", "snap-404", "Delete", {}, "", {}, "-1|0|1|"},
        {"ScheduledTask", "st-1", "Run", {}, "", {"ScheduledTask.Run st-1"}, "-1|0|1|"},
        {"ScheduledTask", "st-1", "Delete", {}, "ScheduledTask.Remove", {"ScheduledTask.Remove st-1"}, "null||0|"},
        {"Datacenter", "group-d1", "create", {{{"ParentType", "Folder"}, {"ParentId", "group-d1"}, {"Name", "dc"}}},
         "", {"CreateDatacenter Folder group-d1 dc"}, "-1|0|1|"},
        {"HostSystem", "host-1", "create", {{{"Name", "x"}}}, "", {}, "-1|0|1|"},
        {"VirtualMachine", "vm-1", "destroy", {}, "DestroyObject", {"DestroyObject VirtualMachine vm-1"},
         std::string("-1|") + kFailed + "|1|scripted failure"},
        {"VirtualMachine", "vm-1", "rename", {}, "", {"RenameObject VirtualMachine vm-1 "}, "task|0|0|"},
        {"Network", "net-1", "PowerOn", {}, "", {}, "-1|0|1|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.id + " " + c.command);
        {
            // The vCenter thread uses the script at the same time, hence the lock. Assigning a new
            // list also removes the failure set by the case before.
            const std::lock_guard lock(script->mutex);
            script->failing = {c.failing};
        }
        // Taken before the command is queued, so the calls of earlier cases stay out of the
        // comparison.
        const size_t first = script->Calls().size();
        const CDataTable answer = Run(c.type, c.id, c.command, c.params);
        ASSERT_EQ(answer.GetRowCount(), 1);
        std::string job = answer.GetString(0, "JobId");
        // Only the fact that a task started is compared, not its number. JobType must be the
        // call's name up to the first blank, "VirtualMachine.Suspend" for "VirtualMachine.Suspend
        // vm-1". The at(0) throws when a case expects no action but a task came back, so the test
        // fails instead of reading past the list.
        if (job.starts_with("task-")) {
            EXPECT_EQ(answer.GetString(0, "JobType"), std::string(c.actions.at(0)).substr(0, c.actions[0].find(' ')));
            job = "task";
        }
        EXPECT_EQ(job + "|" + answer.GetString(0, "ReturnCode") + "|" + answer.GetString(0, "Answered") + "|" +
                      answer.GetString(0, "Answer"),
                  c.answer);
        EXPECT_EQ(ActionsSince(first), c.actions);
    }
}

TEST_F(VMWareFakeCommandsTest, CommandsWhileDisconnectedAreLost)
{
    {
        // Set before the row is queued, so that the thread meets the lost session and not a
        // working one when it comes to the command.
        const std::lock_guard lock(script->mutex);
        script->failing = {"IsConnected"};
    }
    const size_t first = script->Calls().size();
    const int64_t row = Queue(config, 7, "VirtualMachine", "vm-1", "PowerOn", "", 1, kOperator);
    ASSERT_TRUE(WaitForState(7, "0", 2, 10)) << "the lost session is disconnected";
    {
        const std::lock_guard lock(script->mutex);
        script->failing.clear();
    }
    // The row is neither answered nor deleted: it stays as it was queued, even though its caller
    // asked to wait.
    EXPECT_EQ(Value("SELECT Answered || '|' || ifnull(JobId, 'null') FROM VMCommands WHERE id = " +
                    std::to_string(row)),
              "0|null");
    // Other actions may be recorded while the session is given up, so only calls on machines are
    // ruled out.
    for (const std::string& call : ActionsSince(first)) EXPECT_FALSE(call.starts_with("VirtualMachine.")) << call;
}

// Runs the rows against the test vCenter. A test queues a row, waits with WaitForAnswer, reads the
// outcome with Answer, and then asks the vCenter itself, through SimCalls or sim.Control, what
// really arrived there.
class VMWareSimCommandsTest : public VMWareSimulatorFixture, protected VMWareCommandsFixture
{
protected:
    void SetUp() override
    {
        VMWareSimulatorFixture::SetUp();
        StartManager();
        AddSimServer(7);
        ASSERT_TRUE(WaitForState(7, "2", 1, 20));
    }
    // A row is finished in either of two ways: it is answered, or it has a JobId while Answered is
    // still 0, as for a started task. A row that gets neither, like one with malformed parameters,
    // makes this return false after 15 seconds.
    bool WaitForAnswer(int64_t row)
    {
        return WaitUntil(
            [&] {
                return Value("SELECT Answered = 1 OR JobId IS NOT NULL FROM VMCommands WHERE id = " +
                             std::to_string(row)) == "1";
            },
            15);
    }
    // Meant for a row that WaitForAnswer has accepted: JobId and ReturnCode are read without a
    // substitute for NULL.
    CDataTable Answer(int64_t row)
    {
        return Select("SELECT JobId, ifnull(JobType, '') AS JobType, ReturnCode, Answered, ifnull(Answer, '') AS"
                      " Answer FROM VMCommands WHERE id = " +
                      std::to_string(row));
    }
};

TEST_F(VMWareSimCommandsTest, CommandsReachTheVCenter)
{
    struct Case
    {
        const char* label;
        const char* type;
        const char* id;
        const char* command;
        Rows params;
        int64_t permission;
        const char* method;  // the vCenter method the command calls
        // Calls expected from this one command row; each row of its parameter table makes one, so
        // two snapshots give 2.
        int calls;
        // With a task, Answered must stay 0 and JobId name the task; without one, Answered is 1
        // and JobId is -1.
        bool task;
        const char* returnCode;
        const char* answer;
    };
    // Command names are compared with their case, and an unknown one is no error: "poweron" is
    // answered with 0 and calls nothing. The row with permission 0x3 lacks bit 30 and gets
    // -2147483643, which is 0x80000005 as a signed number, again without a call.
    const std::vector<Case> cases = {
        {"power on", "VirtualMachine", "vm-10", "PowerOn", {}, kOperator, "PowerOnVM_Task", 1, true, "0", ""},
        {"case differs", "VirtualMachine", "vm-10", "poweron", {}, kOperator, "PowerOnVM_Task", 0, false, "0", ""},
        {"no right", "VirtualMachine", "vm-11", "PowerOn", {}, 0x3, "PowerOnVM_Task", 0, false, "-2147483643", ""},
        {"two snapshots", "VirtualMachine", "vm-10", "CreateSnapshot", {{{"Name", "one"}}, {{"Name", "two"}}},
         kOperator, "CreateSnapshot_Task", 2, true, "0", ""},
        {"three folders", "Folder", "", "create",
         {{{"ParentType", "Folder"}, {"ParentId", "group-v3"}, {"Name", "f1"}},
          {{"ParentType", "Folder"}, {"ParentId", "group-v3"}, {"Name", "f2"}},
          {{"ParentType", "Folder"}, {"ParentId", "group-v3"}, {"Name", "f3"}}},
         kOperator, "CreateFolder", 3, false, "0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The vCenter's counter runs on through all cases, and three of them share PowerOnVM_Task,
        // so only the difference counts: 1, then 0, then 0.
        const int before = SimCalls(c.method);
        const int64_t row = Queue(config, 7, c.type, c.id, c.command, c.params.empty() ? "" : ParameterStream(c.params),
                                  1, c.permission);
        ASSERT_TRUE(WaitForAnswer(row));
        const CDataTable answer = Answer(row);
        EXPECT_EQ(SimCalls(c.method) - before, c.calls);
        EXPECT_EQ(answer.GetString(0, "ReturnCode"), c.returnCode);
        EXPECT_EQ(answer.GetString(0, "Answer"), c.answer);
        EXPECT_EQ(answer.GetString(0, "Answered"), c.task ? "0" : "1");
        const std::string job = answer.GetString(0, "JobId");
        if (!c.task) {
            EXPECT_EQ(job, "-1");
            continue;
        }
        // The test vCenter knows the task.
        const std::string known = sim.Control(R"({"op": "task", "id": ")" + job + "\"}");
        // Checking the entity ties the job id to this very machine. The row has room for one job
        // id although two snapshots start two tasks; either of them would name vm-10.
        EXPECT_EQ(JsonText(known, "entity"), c.id) << known;
        EXPECT_FALSE(answer.GetString(0, "JobType").empty());
    }
    // The three folders exist under the parent.
    const std::string inventory = sim.Control(R"({"op": "list"})");
    // Counted over the whole inventory, so the expected 3 also relies on the parent having no
    // child folders before this test.
    size_t folders = 0;
    for (size_t at = inventory.find("|Folder|group-v3"); at != std::string::npos;
         at = inventory.find("|Folder|group-v3", at + 1))
        ++folders;
    EXPECT_EQ(folders, 3u) << inventory;
}

// The column is called "Anything" and its value still becomes the name, so the value is found by
// its position. The name mixes both kinds of quotes, a semicolon and a double dash, which would
// cut a statement or a message short if they were pasted in without escaping.
TEST_F(VMWareSimCommandsTest, RenamesTakeTheFirstColumnAndKeepQuotes)
{
    const std::string name = "It's \"new\"; --";
    const int64_t row = Queue(config, 7, "VirtualMachine", "vm-11", "rename", ParameterStream({{{"Anything", name}}}),
                              1, kOperator);
    ASSERT_TRUE(WaitForAnswer(row));
    EXPECT_EQ(Answer(row).GetString(0, "ReturnCode"), "0");
    EXPECT_TRUE(WaitUntil([&] { return SimCalls("Rename_Task") == 1; }, 5));
    const std::string machine = sim.Control(R"({"op": "get", "id": "vm-11"})");
    // The control reply is JSON, so the inner double quotes come back with a backslash before
    // them.
    EXPECT_NE(machine.find(R"("name": "It's \"new\"; --")"), std::string::npos) << machine;
}

TEST_F(VMWareSimCommandsTest, FaultsAnswerWithTheirCodeAndText)
{
    // The message holds single quotes to show that the vCenter's text reaches the Answer column
    // unchanged.
    sim.Control(R"({"op": "fault", "method": "PowerOffVM_Task", "message": "Power off refused 'now'"})");
    const int64_t row = Queue(config, 7, "VirtualMachine", "vm-10", "PowerOff", "", 1, kOperator);
    ASSERT_TRUE(WaitForAnswer(row));
    const CDataTable answer = Answer(row);
    // The bits are joined as an unsigned number and then cast, because the column shows the code
    // as a negative decimal.
    EXPECT_EQ(answer.GetString(0, "ReturnCode"), std::to_string(int32_t(0x80000000u | VIM_FAULT)));
    EXPECT_EQ(answer.GetString(0, "Answer"), "Power off refused 'now'");
    EXPECT_EQ(answer.GetString(0, "JobId"), "-1");
    EXPECT_EQ(answer.GetString(0, "Answered"), "1");
}

TEST_F(VMWareSimCommandsTest, UnwaitedRowsGoBeforeTheCallAndMalformedParametersRunNothing)
{
    // The hang keeps the call open for two seconds. Once the counter reads 1 the call has begun,
    // and the row must already be gone at that moment, not only after the call returns.
    sim.Control(R"({"op": "hang", "method": "PowerOffVM_Task", "seconds": 2})");
    Queue(config, 7, "VirtualMachine", "vm-10", "PowerOff", "", 0, kOperator);
    ASSERT_TRUE(WaitUntil([&] { return SimCalls("PowerOffVM_Task") == 1; }, 10));
    EXPECT_EQ(Value("SELECT count(*) FROM VMCommands"), "0") << "gone while the call runs";

    // "p" is no serialized table. Such a row is never answered, so the test waits for the one
    // queued behind it: "poweron" in the wrong case is answered without any call and shows that
    // the thread has passed the malformed row.
    const int64_t malformed = Queue(config, 7, "VirtualMachine", "vm-10", "rename", "p", 1, kOperator);
    const int64_t next = Queue(config, 7, "VirtualMachine", "vm-10", "poweron", "", 1, kOperator);
    ASSERT_TRUE(WaitForAnswer(next));
    EXPECT_EQ(Value("SELECT Answered || '|' || ifnull(JobId, 'null') FROM VMCommands WHERE id = " +
                    std::to_string(malformed)),
              "0|null");
    EXPECT_EQ(SimCalls("Rename_Task"), 0);
}

TEST_F(VMWareSimCommandsTest, CallersMayOnlyDeleteRowsWhileTheProcedureQueuesThem)
{
    CBrevaneQuery caller;
    caller.UserName = "operator";
    // All bits are set but the lowest and the sign bit. Even so, the direct insert is refused.
    caller.RightsMask = 0x7FFFFFFFFFFFFFFELL;  // every right but one
    caller.SetSql("INSERT INTO VMCommands (ServerId, ObjectType, ObjectId, Command, WaitForAnswer, Permission)"
                  " VALUES (7, 'VirtualMachine', 'vm-10', 'PowerOn', 1, 1073741824)");
    EXPECT_EQ(caller.Execute(config), SQLITE_AUTH);
    EXPECT_FALSE(config.IsReplicatedTable("VMCommands"));

    CDataTable input;
    for (const char* column : {"ServerId", "Command", "ObjectType", "ObjectId", "WaitForAnswer"}) input.AddColumn(column, 1);
    input.AddRows(1);
    for (const auto& [column, value] : std::vector<std::pair<const char*, const char*>>{
             {"ServerId", "7"}, {"Command", "PowerOn"}, {"ObjectType", "VirtualMachine"}, {"ObjectId", "vm-10"},
             {"WaitForAnswer", "1"}})
        input.SetString(0, column, value);
    CDataTable ids;
    // The same command that was refused as plain SQL goes through the stored procedure. The id it
    // returns belongs to a real row, which the thread then carries out with one PowerOnVM_Task.
    const int64_t row = CStoredProcedures().InsertVirtualObjectCommands(config, input, "operator", kOperator, &ids);
    ASSERT_GT(row, 0);
    ASSERT_TRUE(WaitForAnswer(row));
    EXPECT_EQ(Answer(row).GetString(0, "ReturnCode"), "0");
    EXPECT_EQ(SimCalls("PowerOnVM_Task"), 1);

    caller.Reset();
    caller.RightsMask = 0x7FFFFFFFFFFFFFFELL;
    // A permission of -1 has every bit set, so an update that got through would give the queued
    // command every right.
    caller.SetSql("UPDATE VMCommands SET Permission = -1");
    EXPECT_EQ(caller.Execute(config), SQLITE_AUTH);
    caller.Reset();
    // The rights are set anew after each Reset. The two low bits are enough to delete a row.
    caller.RightsMask = 0x3;
    caller.SetSql("DELETE FROM VMCommands WHERE id = " + std::to_string(row));
    EXPECT_EQ(caller.Execute(config), 0) << caller.GetErrorText();
    EXPECT_EQ(Value("SELECT count(*) FROM VMCommands"), "0");
}

TEST_F(VMWareSimCommandsTest, ACommandLostWithItsConnectionIsAnsweredSoAndTheStateReadAgain)
{
    // The machine is first brought to poweredOff, and the test waits until the server has stored
    // that. Otherwise the poweredOn at the end could be an old value and prove nothing.
    sim.Control(R"({"op": "set", "id": "vm-10", "path": "runtime.powerState", "value": "poweredOff"})");
    ASSERT_TRUE(WaitUntil([&] { return PropertyOf(7, "vm-10", "PowerState") == "poweredOff"; }, 10));
    sim.Control(R"({"op": "drop", "method": "PowerOnVM_Task"})");
    const int64_t row = Queue(config, 7, "VirtualMachine", "vm-10", "PowerOn", "", 1, kOperator);
    ASSERT_TRUE(WaitForAnswer(row));
    const CDataTable answer = Answer(row);
    EXPECT_EQ(answer.GetString(0, "ReturnCode"), std::to_string(int32_t(0x80000000u | VIM_CALL_LOST)));
    EXPECT_NE(answer.GetString(0, "Answer").find("PowerOnVM_Task"), std::string::npos) << answer.GetString(0, "Answer");
    // The vCenter did run the power-on before the connection broke, and the server cannot know
    // that. It must report the call as lost and not send it again after the new login.
    EXPECT_EQ(SimCalls("PowerOnVM_Task"), 1) << "sent once";

    ASSERT_TRUE(WaitForState(7, "2", 2, 20)) << "logged in again";
    EXPECT_TRUE(WaitUntil([&] { return PropertyOf(7, "vm-10", "PowerState") == "poweredOn"; }, 10))
        << "the power-on that ran is read anew";
}
