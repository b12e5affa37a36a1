// Operations, snapshots and scheduled tasks of the vCenter client against the test vCenter.
#include "VimTestSupport.h"

#include <functional>

namespace
{
// Drives the client through m_server but looks at the outcome through m_sim, so a client that
// merely claims success is found out.
class VimOperationsTest : public VimSimulatorTest
{
protected:
    void SetUp() override
    {
        VimSimulatorTest::SetUp();
        m_server = Login();
        ASSERT_TRUE(m_server);
    }
    // Returns the raw JSON answer. For an object that is gone the answer contains "error", which
    // the tests search for. The id is pasted in unescaped, so it must not hold quotes or
    // backslashes.
    std::string Get(const std::string& id) { return m_sim.Control(R"({"op": "get", "id": ")" + id + R"("})"); }
    std::string Power(const std::string& id) { return JsonText(Get(id), "runtime.powerState"); }
    // Sets the state in the test vCenter directly, without going through the client under test.
    void SetPower(const std::string& id, const std::string& state)
    {
        m_sim.Control(R"({"op": "set", "id": ")" + id + R"(", "path": "runtime.powerState", "value": ")" + state + R"("})");
    }

    std::unique_ptr<IVimServer> m_server;
};
}

TEST_F(VimOperationsTest, EachOperationChangesVCenterAndReturnsATaskItKnows)
{
    struct Case
    {
        const char* name;
        const char* before;  // power state of vm-10 first
        std::function<VimTaskPtr(IVimServer&)> run;
        const char* description;
        std::function<bool()> changed;
    };
    // Both helpers look the object up anew for each case and use it without a null check, so vm-10
    // and resgroup-v8 must exist for as long as cases use them.
    const auto machine = [](IVimServer& server) { return server.GetVirtualMachine("vm-10"); };
    const auto vapp = [](IVimServer& server) { return server.GetVirtualApp("resgroup-v8"); };
    // The order matters, because the cases share one vCenter. The snapshot is taken while vm-10 is
    // on, the revert then starts from off and must bring it back on, and only after that are the
    // snapshots deleted. vm-11 is renamed before it is destroyed, and resgroup-v8 is unregistered
    // last. The new name in the rename case holds markup characters and both kinds of quotes,
    // which must reach vCenter unchanged; the raw string it is compared with shows the quote as
    // JSON escapes it.
    const std::vector<Case> cases = {
        {"power on", "poweredOff", [&](IVimServer& s) { return machine(s)->PowerOn(); }, "VirtualMachine.powerOn",
         [this] { return Power("vm-10") == "poweredOn"; }},
        {"power off", "poweredOn", [&](IVimServer& s) { return machine(s)->PowerOff(); }, "VirtualMachine.powerOff",
         [this] { return Power("vm-10") == "poweredOff"; }},
        {"suspend", "poweredOn", [&](IVimServer& s) { return machine(s)->Suspend(); }, "VirtualMachine.suspend",
         [this] { return Power("vm-10") == "suspended"; }},
        {"reset", "poweredOn", [&](IVimServer& s) { return machine(s)->Reset(); }, "VirtualMachine.reset",
         [this] { return Power("vm-10") == "poweredOn"; }},
        {"snapshot", "poweredOn", [&](IVimServer& s) { return machine(s)->CreateSnapshot("s1", "first", true, false); },
         "VirtualMachine.createSnapshot", [this] { return JsonText(Get("vm-10"), "currentSnapshot") != ""; }},
        {"revert to current", "poweredOff", [&](IVimServer& s) { return machine(s)->RevertToCurrentSnapshot("", false); },
         "VirtualMachine.revert", [this] { return Power("vm-10") == "poweredOn"; }},
        {"delete all snapshots", "poweredOn", [&](IVimServer& s) { return machine(s)->DeleteAllSnapshots(); },
         "VirtualMachine.removeAllSnapshots", [this] { return Get("vm-10").find("currentSnapshot\": null") != std::string::npos; }},
        {"vApp power on", "poweredOn", [&](IVimServer& s) { return vapp(s)->PowerOn(); }, "VirtualApp.powerOn",
         [this] { return JsonText(Get("resgroup-v8"), "vAppState") == "started"; }},
        {"vApp power off", "poweredOn", [&](IVimServer& s) { return vapp(s)->PowerOff(true); }, "VirtualApp.powerOff",
         [this] { return JsonText(Get("resgroup-v8"), "vAppState") == "stopped"; }},
        {"vApp suspend", "poweredOn", [&](IVimServer& s) { return vapp(s)->Suspend(); }, "VirtualApp.suspend",
         [this] { return JsonText(Get("resgroup-v8"), "vAppState") == "suspended"; }},
        {"rename", "poweredOn", [](IVimServer& s) { return s.RenameObject("VirtualMachine", "vm-11", "A<b & \"c' d>"); },
         "VirtualMachine.rename", [this] { return Get("vm-11").find(R"("name": "A<b & \"c' d>")") != std::string::npos; }},
        {"destroy", "poweredOn", [](IVimServer& s) { return s.DestroyObject("VirtualMachine", "vm-11"); }, "VirtualMachine.destroy",
         [this] { return Get("vm-11").find("error") != std::string::npos; }},
        {"vApp unregister", "poweredOn", [&](IVimServer& s) { return vapp(s)->Unregister(); }, "VirtualApp.unregister",
         [this] { return Get("resgroup-v8").find("error") != std::string::npos; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives vm-10 a known state whatever the case before left behind. It also runs for the
        // cases on vm-11 and the vApp, where it has no bearing on the result.
        SetPower("vm-10", c.before);
        const VimTaskPtr task = c.run(*m_server);
        // Stops the whole test, since the task is used right below and later cases build on what
        // earlier ones did.
        ASSERT_TRUE(task) << m_server->GetLastErrorText();
        EXPECT_EQ(task->GetType(), c.description);
        // Asks vCenter about the id that the client returned. A made-up id or one of another task
        // would not come back with this description and a finished state.
        const std::string known = m_sim.Control(R"({"op": "task", "id": ")" + task->GetId() + R"("})");
        EXPECT_EQ(JsonText(known, "descriptionId"), c.description);
        EXPECT_EQ(JsonText(known, "state"), "success");
        EXPECT_TRUE(c.changed());
    }
}

TEST_F(VimOperationsTest, FaultsGiveNoTaskWithTheirCodeAndText)
{
    // Plants a fault for the power-on, so that its code and text can be followed from vCenter
    // through to the client.
    m_sim.Control(R"({"op": "fault", "method": "PowerOnVM_Task", "type": "InvalidState", "message": "Not now."})");
    auto vm = m_server->GetVirtualMachine("vm-10");
    ASSERT_TRUE(vm);
    EXPECT_EQ(vm->PowerOn(), nullptr);
    EXPECT_EQ(m_server->GetLastErrorCode(), VIM_FAULT);
    EXPECT_EQ(m_server->GetLastErrorText(), "Not now.");
    // The text is to be had from the object as well as from the server.
    EXPECT_EQ(vm->GetErrorText(), "Not now.");
    EXPECT_EQ(Power("vm-10"), "poweredOff");

    // This fault is not planted: vCenter itself refuses the unknown id, and its text has to name
    // it.
    EXPECT_EQ(m_server->RenameObject("VirtualMachine", "vm-404", "x"), nullptr);
    EXPECT_EQ(m_server->GetLastErrorCode(), VIM_FAULT);
    EXPECT_NE(m_server->GetLastErrorText().find("vm-404"), std::string::npos);

    EXPECT_EQ(m_server->GetVirtualMachine("vm-404"), nullptr);
    EXPECT_EQ(m_server->GetSnapshot("snapshot-404"), nullptr);
    EXPECT_EQ(m_server->GetScheduledTask("schedtask-404"), nullptr);
    // vm-10 exists but is no vApp, so finding the id is not enough: an object of another type
    // counts as not found.
    EXPECT_EQ(m_server->GetVirtualApp("vm-10"), nullptr);

    ASSERT_TRUE(m_server->GetVirtualMachine("vm-10"));
    EXPECT_EQ(m_server->GetLastErrorCode(), VIM_OK) << "a found object leaves no failure behind";
    EXPECT_EQ(m_server->GetLastErrorText(), "");
}

TEST_F(VimOperationsTest, CreatesFoldersAndDatacentersAndUnregistersMachines)
{
    // CreateFolder gives the id of the new object, or an empty string on failure. The markup
    // characters in the name must survive the trip to vCenter.
    const std::string folder = m_server->CreateFolder("Folder", "group-v3", "Line <3> & more");
    ASSERT_NE(folder, "") << m_server->GetLastErrorText();
    EXPECT_NE(Get(folder).find(R"("name": "Line <3> & more")"), std::string::npos);
    // The same name under the same parent is refused, and the error text must show the name with
    // its plain characters, not as XML entities.
    EXPECT_EQ(m_server->CreateFolder("Folder", "group-v3", "Line <3> & more"), "");
    EXPECT_EQ(m_server->GetLastErrorText(), "The name 'Line <3> & more' already exists.");

    const std::string datacenter = m_server->CreateDatacenter("Folder", "group-d1", "DC1");
    ASSERT_NE(datacenter, "");
    EXPECT_EQ(JsonText(Get(datacenter), "type"), "Datacenter");

    auto vm = m_server->GetVirtualMachine("vm-11");
    ASSERT_TRUE(vm);
    // Unregister returns a code instead of a task: 0 on success. The second call on the same
    // object fails with VIM_FAULT because vCenter no longer knows vm-11.
    EXPECT_EQ(vm->Unregister(), 0);
    EXPECT_NE(Get("vm-11").find("error"), std::string::npos);
    EXPECT_EQ(vm->Unregister(), VIM_FAULT);
    EXPECT_NE(vm->GetErrorText(), "");
}

TEST_F(VimOperationsTest, ChainedSnapshotsNameTheirParents)
{
    auto vm = m_server->GetVirtualMachine("vm-10");
    ASSERT_TRUE(vm);
    // A machine without snapshots gives no result, not an empty list.
    EXPECT_FALSE(vm->GetSnapshots());
    for (const char* name : {"one", "two", "three"}) ASSERT_TRUE(vm->CreateSnapshot(name, std::string("about ") + name, false, true));
    const auto snapshots = vm->GetSnapshots();
    ASSERT_TRUE(snapshots);
    // The machine's current state leads: the last snapshot taken.
    ASSERT_EQ(snapshots->size(), 4u);
    EXPECT_EQ((*snapshots)[0].type, "VirtualMachine");
    // The leading entry repeats the id of the current snapshot, here "three" at position 3.
    EXPECT_EQ((*snapshots)[0].id, (*snapshots)[3].id);
    const char* names[] = {"one", "two", "three"};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The leading entry shifts the snapshots by one, and parentIndex counts positions in the
        // shifted list. "one" is at 1 with parent -1, "two" at 2 with parent 1, "three" at 3 with
        // parent 2.
        const VimSnapshotRecord& snapshot = (*snapshots)[size_t(i) + 1];
        EXPECT_EQ(snapshot.name, names[i]);
        EXPECT_EQ(snapshot.description, std::string("about ") + names[i]);
        EXPECT_EQ(snapshot.type, "VirtualMachineSnapshot");
        EXPECT_EQ(snapshot.parentIndex, i == 0 ? -1 : i);
        EXPECT_EQ(snapshot.snapshotId, i + 1);
        EXPECT_EQ(snapshot.powerState, "poweredOff");
        EXPECT_NE(snapshot.createTime, "");
    }

    // Position 2 is "two", which has both a parent and a child, so removing it shows what becomes
    // of the child.
    auto middle = m_server->GetSnapshot((*snapshots)[2].id);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->Rename("Two", "renamed"), 0);
    // The revert has to come before the removal, as the snapshot is gone afterwards.
    ASSERT_TRUE(middle->Revert("", true));
    ASSERT_TRUE(middle->Remove(false));
    const auto after = vm->GetSnapshots();
    ASSERT_TRUE(after);
    // Remove(false) takes away just this snapshot. The leading entry, "one" and "three" are left,
    // and "three" now hangs on "one" at position 1.
    ASSERT_EQ(after->size(), 3u);
    EXPECT_EQ((*after)[2].name, "three");
    EXPECT_EQ((*after)[2].parentIndex, 1);
    // Unlike Unregister, which returns the bare VIM_FAULT, a snapshot's Rename sets the top bit as
    // well, so the result is negative as an int32_t.
    EXPECT_EQ(middle->Rename("x", "y"), static_cast<int32_t>(0x80000000u | VIM_FAULT)) << "a failure result, never positive";
    EXPECT_NE(m_server->GetLastErrorText(), "");
}

TEST_F(VimOperationsTest, ScheduledTasksBringTheirArgumentsAndRunAndGo)
{
    // The arguments are pairs of type and value. The client drops the prefix, so xsd:string is
    // expected as "string" below.
    const std::string task = JsonText(m_sim.Control(
        R"({"op": "add_scheduled_task", "entity": ["VirtualMachine", "vm-10"], "name": "Nightly", "description": "Power on",
            "method": "PowerOnVM_Task", "args": [["xsd:string", "host-6"], ["xsd:boolean", "true"]]})"), "id");
    // A second task on another machine gives the filter by entity something to leave out.
    m_sim.Control(R"({"op": "add_scheduled_task", "entity": ["VirtualMachine", "vm-11"], "name": "Other", "args": []})");

    const auto tasks = m_server->GetScheduledTasks("VirtualMachine", "vm-10");
    ASSERT_TRUE(tasks);
    ASSERT_EQ(tasks->size(), 1u);
    const VimScheduledTaskRecord& record = (*tasks)[0];
    EXPECT_EQ(record.name, "Nightly");
    EXPECT_EQ(record.description, "Power on");
    EXPECT_EQ(record.enabled, 1);
    EXPECT_EQ(record.entityType, "VirtualMachine");
    EXPECT_EQ(record.entityId, "vm-10");
    EXPECT_EQ(record.scheduledTaskId, task);
    EXPECT_EQ(record.actionType, "MethodAction");
    ASSERT_EQ(record.arguments.size(), 2u);
    EXPECT_EQ(record.arguments[0].type, "string");
    EXPECT_EQ(record.arguments[0].value, "host-6");
    EXPECT_EQ(record.arguments[1].type, "boolean");
    EXPECT_EQ(record.arguments[1].value, "true");
    // An empty type and id ask for the tasks of all entities, so both come back.
    EXPECT_EQ(m_server->GetScheduledTasks("", "")->size(), 2u);

    auto scheduled = m_server->GetScheduledTask(task);
    ASSERT_TRUE(scheduled);
    scheduled->Run();
    EXPECT_NE(Get(task).find(R"("runs": 1)"), std::string::npos);
    scheduled->Remove();
    // Once the task is removed the list is present but empty, unlike GetSnapshots, which gives no
    // result when there is nothing.
    EXPECT_EQ(m_server->GetScheduledTasks("VirtualMachine", "vm-10")->size(), 0u);
    // Run reports failure by throwing, where PowerOn gives a null task, so callers need a
    // different check for each.
    EXPECT_THROW(scheduled->Run(), CVimError);
}

TEST_F(VimOperationsTest, ACallWhoseConnectionDiesIsSentAgainOnlyWhenItOnlyReads)
{
    struct Case
    {
        const char* method;  // the call whose answer the test vCenter drops with the connection
        std::function<bool(IVimServer&)> run;  // true when the call succeeded
        int sent;                              // how often the test vCenter saw it
    };
    // In the first case the caller notices nothing: the call is sent twice and succeeds. The other
    // two are sent once and fail.
    const std::vector<Case> cases = {
        {"RetrievePropertiesEx", [](IVimServer& s) { return s.GetVirtualMachine("vm-10") != nullptr; }, 2},
        {"WaitForUpdatesEx",
         [](IVimServer& s) {
             s.StartUpdates(VIM_UPDATES_INVENTORY);
             try {
                 s.GetUpdates();
             } catch (const CVimError& error) {
                 // False stands for a lost call only. Any other error code gives true, which fails
                 // the check on the result instead of passing for the wrong reason.
                 return error.Code() != VIM_CALL_LOST;
             }
             return true;
         },
         1},
        {"PowerOnVM_Task", [](IVimServer& s) { return s.GetVirtualMachine("vm-10")->PowerOn() != nullptr; }, 1},
    };
    // Starts from off, so that finding vm-10 on at the end can only come from the power-on whose
    // answer was lost.
    SetPower("vm-10", "poweredOff");
    // Each case needs a login of its own, because a lost call leaves the session before it
    // unusable.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // The call goes out on the connection that the login left open.
        m_server = Login();
        ASSERT_TRUE(m_server);
        // Counts the method in the test vCenter's log of calls. The quotes in the marker keep
        // RetrievePropertiesEx from matching inside ContinueRetrievePropertiesEx.
        const auto calls = [&] {
            const std::string answer = m_sim.Control(R"({"op": "calls"})");
            const std::string marker = std::string("\"method\": \"") + c.method + "\"";
            int count = 0;
            for (size_t at = answer.find(marker); at != std::string::npos; at = answer.find(marker, at + 1)) ++count;
            return count;
        };
        // The log also holds calls from the login and earlier cases, so only the difference
        // counts. It is taken before the drop is set up and the call runs.
        const int before = calls();
        m_sim.Control(std::string(R"({"op": "drop", "method": ")") + c.method + R"("})");
        // The number of sends also decides the expected outcome: 2 means repeated and successful,
        // 1 means lost.
        const bool repeatable = c.sent > 1;
        EXPECT_EQ(c.run(*m_server), repeatable);
        EXPECT_EQ(calls() - before, c.sent);
        if (repeatable) continue;
        EXPECT_EQ(m_server->GetLastErrorCode(), VIM_CALL_LOST);
        EXPECT_NE(m_server->GetLastErrorText().find(c.method), std::string::npos) << m_server->GetLastErrorText();
        EXPECT_EQ(m_server->GetVirtualMachine("vm-10"), nullptr) << "the session's state is unknown until a new login";
        EXPECT_EQ(m_server->GetLastErrorCode(), VIM_CALL_LOST) << "the lost call stays the reason";
    }
    // The power-on took effect although the client got no task for it, so a lost call does not
    // mean that nothing happened.
    EXPECT_EQ(Power("vm-10"), "poweredOn") << "the lost power-on ran once";
}
