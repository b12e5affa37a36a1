// The VMware manager and its vCenter threads against the test vCenter: threads follow the VMServer
// rows, the connection state goes to VMServerStatus, lost sessions and stops are handled.
#include "VMWareFixture.h"

#include "ServerParts.h"
#include "testing/TestTime.h"

#include <algorithm>

namespace {

using Lines = std::vector<std::string>;

bool Contains(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Joined(const Lines& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace

class VMWareMgrTest : public VMWareSimulatorFixture
{
protected:
    // Server 6 connected and polled, then server 7 stuck in a login that takes `seconds`; returns
    // once server 6 has been polled twice more, so the manager's ticks went past the stuck thread.
    void HangALoginBesideAConnectedServer(int seconds)
    {
        StartManager();
        AddSimServer(6);
        ASSERT_TRUE(WaitForState(6, "2", 1, 20));
        ASSERT_TRUE(WaitUntil([&] { return SimCalls("CreateFilter") == 3; }, 10));
        sim.Control(R"({"op": "hang", "method": "Login", "seconds": )" + std::to_string(seconds) + "}");
        const int logins = SimCalls("Login");
        AddSimServer(7);
        ASSERT_TRUE(WaitUntil([&] { return SimCalls("Login") == logins + 1; }, 20));
        const int polls = SimCalls("WaitForUpdatesEx");
        ASSERT_TRUE(WaitUntil([&] { return SimCalls("WaitForUpdatesEx") >= polls + 2; }, 5))
            << "a login that hangs holds up the other servers' polls";
    }
};

TEST_F(VMWareMgrTest, NewServerGetsOneThreadAddressedByNameOnlyWithANameServer)
{
    for (const bool nameServer : {false, true}) {
        SCOPED_TRACE(nameServer);
        host.nameServer = nameServer;
        const int64_t id = nameServer ? 8 : 7;
        StartManager();
        const int logins = SimCalls("Login");
        AddSimServer(id);
        ASSERT_TRUE(WaitForState(id, "2", 1, 20)) << ::testing::PrintToString(StatusesOf(id));
        const auto thread = manager->FindThread(id);
        ASSERT_TRUE(thread);
        const std::string port = std::to_string(sim.SoapPort());
        EXPECT_EQ(thread->GetAddress(), nameServer ? "https://localhost:" + port + "/sdk"
                                                   : "https://127.0.0.1:" + port + "/sdk");
        EXPECT_EQ(StatusesOf(id), (Lines{"State=0", "StateMsg=", "State=1",
                                         "StateMsg=Attempting to connect to VCenter Server", "State=2",
                                         "StateMsg=Connected"}));
        EXPECT_EQ(SimCalls("Login"), logins + 1);
        EXPECT_EQ(manager->CountRunningThreads(), 2);
        manager->Shutdown();
        EXPECT_EQ(manager->CountRunningThreads(), 0);
        EXPECT_EQ(Value("SELECT Value FROM VMServerStatus WHERE VMServerId = " + std::to_string(id) +
                        " AND Property = 'State'"),
                  "0");
        Exec("DELETE FROM VMServer");
    }
}

TEST_F(VMWareMgrTest, ChangedRowsRestartTheThreadOnceEachAndADeleteEndsIt)
{
    StartManager();
    AddSimServer(7);
    ASSERT_TRUE(WaitForState(7, "2", 1, 20));
    const std::weak_ptr<CVMWareThread> first = manager->FindThread(7);

    // Attributes the thread does not read: inserting them changes nothing.
    AddServer(7, {{"Notes", "a"}, {"Location", "b"}});
    Exec("UPDATE VMServer SET Value = 'changed' WHERE ServerId = 7 AND Attribute = 'Notes'");
    ASSERT_TRUE(WaitForState(7, "2", 2, 30)) << Joined(StatusesOf(7));
    const Lines once = StatusesOf(7);
    EXPECT_EQ(Lines(once.end() - 4, once.end()),
              (Lines{"State=1", "StateMsg=Attempting to connect to VCenter Server", "State=2", "StateMsg=Connected"}));
    EXPECT_EQ(CountState(7, "1"), 2);

    // Two rows in one statement: two restarts; the first new thread is stopped in its login.
    Exec("UPDATE VMServer SET Value = 'again' WHERE ServerId = 7 AND Attribute IN ('Notes', 'Location')");
    ASSERT_TRUE(WaitUntil([&] { return CountState(7, "1") == 4 && StatusesOf(7).back() == "StateMsg=Connected"; }, 30))
        << Joined(StatusesOf(7));
    EXPECT_TRUE(WaitUntil([&] { return first.expired(); }, 10)) << "the replaced thread object is deleted";

    const std::weak_ptr<CVMWareThread> last = manager->FindThread(7);
    Exec("DELETE FROM VMServer WHERE ServerId = 7");
    EXPECT_TRUE(WaitUntil([&] { return !manager->FindThread(7) && last.expired(); }, 10));
    EXPECT_EQ(Value("SELECT Value FROM VMServerStatus WHERE VMServerId = 7 AND Property = 'State'"), "0");
    EXPECT_EQ(CountState(7, "1"), 4) << "no restart after the delete";
    EXPECT_EQ(LiveSessions(), 0) << "each stopped thread logged out";
}

TEST_F(VMWareMgrTest, AFilterThatCannotBeRemovedStillLetsTheStopLogOut)
{
    StartManager();
    AddSimServer(7);
    ASSERT_TRUE(WaitForState(7, "2", 1, 20));
    ASSERT_TRUE(WaitUntil([&] { return SimCalls("CreateFilter") == 3; }, 10));
    sim.Control(R"({"op": "fault", "method": "DestroyPropertyFilter"})");
    Exec("DELETE FROM VMServer WHERE ServerId = 7");
    ASSERT_TRUE(WaitUntil([&] { return !manager->FindThread(7); }, 10));
    EXPECT_TRUE(WaitUntil([&] { return SimCalls("Logout") == 1; }, 10));
    EXPECT_EQ(SimCalls("DestroyPropertyFilter"), 3) << "the other filters are removed too";
    EXPECT_EQ(LiveSessions(), 0);
}

TEST_F(VMWareMgrTest, OnlyVMWareServersThatAreNoGroupGetAThread)
{
    // The manager's first load starts every vCenter server listed then, with or without an
    // address: the rows below come once it is done, which the server present before shows.
    AddSimServer(9);
    StartManager();
    ASSERT_TRUE(WaitUntil([&] { return Contains(StatusesOf(9), "StateMsg=Connected"); }, 20)) << Joined(StatusesOf(9));
    const int clients = host.created;

    AddServer(3, {{"Type", "VMWare"}, {"SubType", "Group"}, {"IPAddress", SimAddress()}});
    AddServer(4, {{"Type", "vmware"}, {"IPAddress", SimAddress()}});
    AddServer(5, {{"Type", "VMWare"}, {"Username", "vcuser"}});  // no IPAddress row yet
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (const int64_t id : {3, 4, 5}) EXPECT_FALSE(manager->FindThread(id)) << id;
    EXPECT_EQ(host.created, clients);

    CDataTable request, result;
    EXPECT_EQ(manager->RequestVirtualObjectData(99, request, result), kNoVCenterThread);
    EXPECT_EQ(result.GetColumnCount(), 0);

    // A command for a server without a thread stays as it is.
    Exec("INSERT INTO VMCommands (ServerId, ObjectType, ObjectId, Command, WaitForAnswer, Permission)"
         " VALUES (3, 'VirtualMachine', 'vm-10', 'PowerOn', 1, 1073741824)");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(Value("SELECT Answered || '|' || ifnull(JobId, 'null') FROM VMCommands"), "0|null");

    // A later update of a row of server 5 starts it.
    Exec("INSERT INTO VMServer (ServerId, Attribute, Value) VALUES (5, 'IPAddress', '" + SimAddress() + "')");
    EXPECT_TRUE(WaitUntil([&] { return manager->FindThread(5) != nullptr; }, 10));
}

TEST_F(VMWareMgrTest, WrongPasswordsAreTriedAgainTenSecondsLater)
{
    StartManager();
    AddSimServer(7, "wrong");
    ASSERT_TRUE(WaitForState(7, "1", 1, 20));
    ASSERT_TRUE(WaitForState(7, "0", 2, 20));
    const Lines statuses = StatusesOf(7);
    EXPECT_TRUE(Contains(statuses, "StateMsg=Cannot complete login due to an incorrect user name or password."))
        << ::testing::PrintToString(statuses);
    EXPECT_FALSE(Contains(statuses, "State=2"));

    ASSERT_TRUE(WaitForState(7, "1", 2, 20));
    // Each try logs in again.
    ASSERT_TRUE(WaitUntil([&] { return SimCalls("Login") >= 2; }, 10));
    // Timed from where each try begins, which the interval counts from: the test vCenter sees a
    // try's login only after its connection, which a busy machine delays by more than a second.
    const auto tries = host.Tries();
    ASSERT_GE(tries.size(), 2u);
    const double gap = std::chrono::duration<double>(tries[1] - tries[0]).count();
    EXPECT_GE(gap, 9.9);
    // The next try, not a later one (a load delays a try by seconds, never by a whole interval).
    EXPECT_LT(gap, 19.9);
}

TEST_F(VMWareMgrTest, PasswordsThatAreNoHexLogInWithAnEmptyPassword)
{
    StartManager();
    AddServer(7, {{"Type", "VMWare"}, {"IPAddress", SimAddress()}, {"Username", "vcuser"}, {"Password", "zz"}});
    ASSERT_TRUE(WaitWhileWorking(7, [&] { return CountState(7, "0") >= 2; }, 20));
    EXPECT_TRUE(Contains(StatusesOf(7), "StateMsg=Cannot complete login due to an incorrect user name or password."));
}

TEST_F(VMWareMgrTest, LostSessionsDropTheInventoryAndLogInAgain)
{
    StartManager();
    AddSimServer(7);
    ASSERT_TRUE(WaitForState(7, "2", 1, 20));
    // Its update filters are made: the session is settled.
    ASSERT_TRUE(WaitUntil([&] { return SimCalls("CreateFilter") == 3; }, 10));
    // Rows of this server and of another one.
    Exec("INSERT INTO VMObjectIdMap (id, ServerId, ObjectId, ObjectType) VALUES (100, 7, 'vm-10', 'VirtualMachine'),"
         " (200, 8, 'vm-10', 'VirtualMachine')");
    Exec("INSERT INTO VMObject (ObjectId, Property, Value) VALUES (100, 'Name', 'a'), (200, 'Name', 'b')");
    Exec("INSERT INTO VMObjectTree (ObjectId, ParentId) VALUES (100, 0), (200, 0)");

    sim.Control(R"({"op": "end_sessions"})");
    const auto ended = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return Value("SELECT count(*) FROM VMObjectIdMap WHERE ServerId = 7") == "0"; }, 15));
    // Dropped at the next session check, not at a later one.
    EXPECT_LT(std::chrono::steady_clock::now() - ended, std::chrono::seconds(20));
    EXPECT_EQ(CountState(7, "2"), 1);
    EXPECT_EQ(Value("SELECT group_concat(ServerId) FROM VMObjectIdMap"), "8");
    EXPECT_EQ(Value("SELECT group_concat(ObjectId) FROM VMObject"), "200");
    EXPECT_EQ(Value("SELECT group_concat(ObjectId) FROM VMObjectTree"), "200");
    EXPECT_TRUE(WaitForState(7, "2", 2, 15));
}

TEST_F(VMWareMgrTest, AStopDuringAHungLoginEndsQuicklyAndNeverConnects)
{
    HangALoginBesideAConnectedServer(30);
    const auto stop = std::chrono::steady_clock::now();
    Exec("DELETE FROM VMServer WHERE ServerId = 7");
    // The aborted login, then the disconnect at the thread's end.
    ASSERT_TRUE(WaitUntil([&] { return CountState(7, "0") >= 4; }, 5)) << Joined(StatusesOf(7));
    // Ended by the stop, not by the login's answer.
    EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::seconds(30));
    EXPECT_FALSE(manager->FindThread(7));
    EXPECT_EQ(Value("SELECT Value FROM VMServerStatus WHERE VMServerId = 7 AND Property = 'State'"), "0");
    EXPECT_FALSE(Contains(StatusesOf(7), "State=2"));
    EXPECT_EQ(CountState(6, "2"), 1) << "the other server stays connected";
}

TEST_F(VMWareMgrTest, AServiceStopWithAHungVCenterEndsWithinTheStopLimit)
{
    HangALoginBesideAConnectedServer(60);
    const auto stop = std::chrono::steady_clock::now();
    manager->Shutdown();
    EXPECT_EQ(manager->CountRunningThreads(), 0);
    // Ended by its own limit, not by the hung login's answer.
    EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::seconds(60));
    EXPECT_EQ(SimCalls("Logout"), 1) << "the connected server logged out";
}

TEST_F(VMWareMgrTest, ThreadsThatEndRepeatedlyNeverHoldTwoLogins)
{
    StartManager();
    AddSimServer(7);
    ASSERT_TRUE(WaitForState(7, "2", 1, 20));
    ASSERT_TRUE(WaitUntil([&] { return SimCalls("CreateFilter") == 3; }, 10));
    // The session check finds the session gone and logs in again; then each fault ends the thread
    // while it starts its update filters, and the manager starts it again.
    for (int i = 0; i < 4; ++i) sim.Control(R"({"op": "fault", "method": "CreateFilter"})");
    sim.Control(R"({"op": "end_sessions"})");
    int most = 0;
    ASSERT_TRUE(WaitWhileWorking(
        7,
        [&] {
            most = std::max(most, LiveSessions());
            return SimCalls("Login") >= 6 && CountState(7, "2") >= 6;
        },
        40));
    for (int i = 0; i < 50; ++i) {
        most = std::max(most, LiveSessions());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_LE(most, 1);
    EXPECT_EQ(LiveSessions(), 1);
}
