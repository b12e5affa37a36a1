/*
 * Follows a database change from the SQL statement to the consoles that should hear of it. Write
 * runs statements and triggers one fetch; the server then sends each console one event naming the
 * tables of the rows meant for it, which its ConsoleSink records. Since the test thread does the
 * fetching, the rows of one Write form one batch. Other tests cover reused slots, listeners inside
 * the server, the master and slave roles, and the rights these calls need.
 */
#include "Brevane.h"
#include "ConsoleSink.h"
#include "BrevaneSecurity.h"
#include "EventFixture.h"
#include "IdentityProvider.h"
#include "LocalCallback.h"
#include "SecurityGroupsSwitch.h"
#include "testing/RpcTestServer.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

// One connected client with the sink that records its events. The cookie from Advise identifies
// the connection in later calls.
struct Console
{
    std::unique_ptr<CBrevaneClient> client;
    std::shared_ptr<ConsoleSink> sink = std::make_shared<ConsoleSink>();
    int32_t cookie = 0;
};

// The server object on the test's database threads behind a real console port; the test thread
// plays the main thread that fetches the change rows.
class ConsoleChangeEvents : public EventFixture
{
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        // With the groups off, "nobody" may connect and register without any permission rows.
        SetSecurityGroupsEnabled(false);
        brevane.FinalConstruct();
        brevane.SetDatabases(&config, &history);
        server = std::make_unique<CRpcTestServer>(brevane, brevane.GetEventSinks());
        // Rows written while setting up are not the tests' concern.
        brevane.TriggerDBChanged(0);
    }
    void TearDown() override
    {
        // The port goes first, while the server object and the databases it uses still exist.
        server.reset();
        SetSecurityGroupsEnabled(true);
        EventFixture::TearDown();
    }

    Console Connect(const std::vector<std::string>& tables = {})
    {
        Console console;
        console.client = server->LogOn("nobody", kNobodyPassword);
        // Advise has to come before the registrations, because they need the cookie it hands out.
        EXPECT_EQ(console.client->Advise(console.sink, console.cookie), S_OK);
        for (const std::string& table : tables)
            EXPECT_EQ(console.client->RegisterForCallbacks(table, console.cookie), S_OK);
        return console;
    }
    // Writes, then fetches as the hidden window does on WM_USER+101.
    void Write(const std::vector<std::string>& statements)
    {
        // All statements run before the single fetch, so their rows arrive as one event and not
        // one event each.
        for (const std::string& sql : statements) RunSql(config, sql);
        brevane.TriggerDBChanged(0);
    }
    // Events that arrive within a short wait, for a console that should get nothing.
    static std::vector<std::string> Settled(Console& console)
    {
        // No sink reaches this count, so the wait lasts its full 300 ms and returns all events
        // recorded so far, not just new ones.
        return console.sink->WaitFor(std::numeric_limits<size_t>::max(), 300ms);
    }

    CNssIdentityProvider provider;
    CBrevaneSecurity security{provider};
    std::atomic<bool> starting{false};
    CBrevane brevane{starting, security};
    std::unique_ptr<CRpcTestServer> server;
};

// Configuration tables are global (every console sees them); runtime ones such as
// TerminalCommands and EmailMessages go only to the consoles that registered for them.
TEST_F(ConsoleChangeEvents, EachConsoleGetsTheRowsOfItsTablesAndTheGlobalOnes)
{
    Console none = Connect();
    // Registered twice on purpose: rows must not arrive doubled, and a single unregistration later
    // has to end both.
    Console commands = Connect({"TerminalCommands", "TerminalCommands"});
    Console lower = Connect({"terminalcommands"});
    Console both = Connect({"EmailMessages", "TerminalCommands"});
    const std::string command = "insert into TerminalCommands (TermId, CmdFunction) values (1, 'Reboot')";
    const std::string mail = "insert into EmailMessages (\"To\", Body) values ('ops', 'x')";

    Write({command, mail, command});
    // Of the three rows the mail is left out for this console, while the next one gets all three
    // in the order they were written.
    EXPECT_EQ(commands.sink->WaitFor(1), std::vector<std::string>{"TerminalCommands,TerminalCommands"});
    EXPECT_EQ(both.sink->WaitFor(1), std::vector<std::string>{"TerminalCommands,EmailMessages,TerminalCommands"});
    // A batch of only its tables goes out whole.
    Write({command});
    EXPECT_EQ(commands.sink->WaitFor(2).at(1), "TerminalCommands");

    // A global row reaches every console, registered or not.
    Write({"insert into Terminals (TerminalId, Attribute, Value) values (1, 'Name', 'Press 1')", mail});
    // Waiting for the first event also shows that the earlier batches never came here. For the
    // console registered as "terminalcommands" it shows that table names are matched by exact
    // case.
    EXPECT_EQ(none.sink->WaitFor(1), std::vector<std::string>{"Terminals"});
    EXPECT_EQ(lower.sink->WaitFor(1), std::vector<std::string>{"Terminals"});
    // The mail row of the same batch is removed for this console, and the global row stays.
    EXPECT_EQ(commands.sink->WaitFor(3).at(2), "Terminals");
    EXPECT_EQ(both.sink->WaitFor(3).at(2), "Terminals,EmailMessages");

    // One unregistration undoes the duplicate registration.
    EXPECT_EQ(commands.client->UnregisterForCallbacks("TerminalCommands", commands.cookie), S_OK);
    Write({"delete from TerminalCommands"});
    // The one delete removes three rows, two from the first Write and one from the second, and
    // each is named in the event.
    EXPECT_EQ(both.sink->WaitFor(4).at(3), "TerminalCommands,TerminalCommands,TerminalCommands");
    // These counts include the earlier events, so an unchanged number means that the delete was
    // not sent here.
    EXPECT_EQ(Settled(commands).size(), 3u);
    EXPECT_EQ(Settled(none).size(), 1u);
    EXPECT_EQ(Settled(lower).size(), 1u);
}

TEST_F(ConsoleChangeEvents, AReusedSlotKeepsItsCookieButNoneOfItsRegistrations)
{
    Console first = Connect({"EmailMessages"});
    const int32_t cookie = first.cookie;
    ASSERT_EQ(first.client->Unadvise(cookie), S_OK);
    // The slot is freed some time after Unadvise returns. Connecting sooner could get a different
    // slot, and with it a different cookie.
    const auto ended = std::chrono::steady_clock::now() + WaitBound(2s);
    while (brevane.GetEventSinks().GetLiveCount() != 0 && std::chrono::steady_clock::now() < ended) std::this_thread::sleep_for(20ms);

    Console next = Connect();
    EXPECT_EQ(next.cookie, cookie);
    // Preset so that an empty result shows the call cleared the vector, not that it left it alone.
    std::vector<std::string> tables = {"kept"};
    brevane.GetCallbackMap().GetTablesOfCookie(uint32_t(cookie), tables);
    EXPECT_TRUE(tables.empty());
    Write({"insert into EmailMessages (\"To\", Body) values ('ops', 'x')"});
    EXPECT_TRUE(Settled(next).empty());
}

TEST_F(ConsoleChangeEvents, ListenersHearChangesMadeBeforeAnyConsoleConnected)
{
    std::vector<std::string> heard;
    GetLocalCallback().RegisterThread(gettid(), [&](const dbchanged_data& c) { heard.push_back(c.table); },
                                      "Terminals");
    Write({"insert into Terminals (TerminalId, Attribute, Value) values (1, 'Name', 'Press 1')"});
    // The callback refers to the local vector, so it is unregistered before that goes out of
    // scope. The listener has already run by now, within the fetch done by Write.
    GetLocalCallback().UnregisterThread(gettid());
    EXPECT_EQ(heard, std::vector<std::string>{"Terminals"});

    // A slave hands its own rows to its listeners only.
    Console console = Connect();
    sync->SetMaster(false);
    Write({"update Terminals set Value = 'Press 2'"});
    EXPECT_TRUE(Settled(console).empty());
    // The master's rows reach its consoles.
    CDataTable remote;
    // The first fetch takes whatever is still pending, so the second one yields the new update
    // alone. Fetching it here also keeps it from the server's own trigger, and it is handed in as
    // a remote row instead.
    config.GetTriggerData(remote);
    RunSql(config, "update Terminals set Value = 'Press 3'");
    config.GetTriggerData(remote);
    brevane.TriggerRemoteDBChanged(0, remote);
    EXPECT_EQ(console.sink->WaitFor(1), std::vector<std::string>{"Terminals"});
    sync->SetMaster(true);
}

TEST_F(ConsoleChangeEvents, RegistrationsAndRefreshTreeNeedTheConnectRightAndRefreshTreeAStartedServer)
{
    // Connected while the groups are still off, because after the switch this user could no longer
    // open an event stream.
    Console console = Connect();
    SetSecurityGroupsEnabled(true);
    security.GetPermissionTable().Clear();
    security.ReloadAccessGroups();
    // The reload is carried out by a reader that may still be running when the call returns; until
    // it is done the old rights could still answer.
    const auto stopped = std::chrono::steady_clock::now() + WaitBound(5s);
    while (security.IsReaderRunning() && std::chrono::steady_clock::now() < stopped) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(console.client->RegisterForCallbacks("Terminals", console.cookie), BREVANE_S_ACCESSDENIED);
    EXPECT_EQ(console.client->CollectData("ts", "TerminalServerSessions", console.cookie, 1), BREVANE_S_ACCESSDENIED);
    EXPECT_EQ(console.client->RefreshTree(), BREVANE_S_ACCESSDENIED);

    // Takes the rights out of the way, so the next refusal can come from the starting flag alone.
    SetSecurityGroupsEnabled(false);
    starting = true;
    EXPECT_EQ(console.client->RefreshTree(), BREVANE_E_NOTREADY);
    starting = false;
    EXPECT_EQ(console.client->RefreshTree(), S_OK);
    // RefreshTree just raises a flag for the main thread. The test plays that thread: it reads and
    // clears the flag in one step, then calls RefreshConsoles, which sends the event.
    EXPECT_TRUE(GetBVDBMgr().RefreshTreeFlag.exchange(false));
    EXPECT_EQ(brevane.RefreshConsoles(), S_OK);
    EXPECT_EQ(console.sink->WaitFor(1), std::vector<std::string>{"RefreshTree"});
}

}  // namespace
