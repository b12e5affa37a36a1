/*
 * Drives a CServer through connect, keep-alive, queries, stream end and shutdown with a scripted
 * transport in place of a real server. The tests check the calls that reach the transport, the
 * state left in the server and the messages sent to the tree view. Order matters: a test takes a
 * transport from the factory and scripts its answers first, and the server's next Connect then
 * uses that transport. Connected() does all this and discards what the connect recorded, so later
 * checks see only the step under test. Waits go through the manual clock, whose paused time the
 * tests can read back.
 */
#include "ComSqlQuery.h"
#include "CoreIds.h"
#include "ManualClock.h"
#include "MessageRecorder.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "Server.h"

#include <gtest/gtest.h>

namespace {

class ServerTest : public ::testing::Test
{
protected:
    // A transport that lets the next connect of "alpha" through.
    CScriptedTransport& Connectable(int32_t cookie = 7)
    {
        // Must run before Connect: the server gets the transport handed out here, which the
        // connect test confirms by comparing pointers.
        CScriptedTransport& transport = factory.Next();
        transport.Answer("Open(\"alpha\")", "0");
        // The password appears in call texts as ***, so a script matches any password and a
        // failing test does not print it.
        transport.Answer("Logon(\"PLANT\\\\admin\", \"***\")", "0");
        transport.Answer("Version", "0 version=13");
        transport.Answer("Events", "0 cookie=" + std::to_string(cookie));
        transport.Answer("GetComUserName", "0 username=\"PLANT\\\\admin\"");
        // A count of -1 lets the answer serve any number of calls. Some tests end without an
        // Unadvise, so a fixed count would not suit them all.
        transport.Answer("Unadvise", "0", -1);
        return transport;
    }
    CScriptedTransport& Connected(CServer& server)
    {
        // Connects with the default script, then empties both recordings. Without that, the five
        // connect calls and the 1131 message would show up in the caller's own comparisons.
        CScriptedTransport& transport = Connectable();
        EXPECT_EQ(server.Connect("PLANT\\admin", "secret"), S_OK);
        EXPECT_TRUE(server.IsConnected());
        transport.ClearCalls();
        tree.Take();
        return transport;
    }

    CManualClock clock;
    CScriptedTransportFactory factory;
    CScriptedPrompts prompts;
    // Records what is sent to the tree view as "message:server name". Take() returns the entries
    // and empties the list, so each check covers only the time since the previous Take().
    CMessageRecorder tree{&TreeViewWindow()};
};

// A main frame that counts its busy marks.
class BusyFrame final : public QObject, public IBusyIndicator
{
public:
    // Registers itself as the main frame and unregisters in the destructor, so the global window
    // does not keep a pointer to a frame that has left its scope.
    BusyFrame() { MainFrameWindow().Set(this); }
    ~BusyFrame() override { MainFrameWindow().Clear(); }
    // Keeps the order as well as the number of marks: nested work reads "++--", two separate
    // pieces of work would read "+-+-".
    void SetBusy(bool busy) override { marks += busy ? "+" : "-"; }
    std::string marks;
};

TEST_F(ServerTest, AConnectOpensLogsOnWaitsForTheServerAndAdvises)
{
    // Declared before the server, so it is destroyed after it and can still take marks while the
    // server is torn down.
    BusyFrame frame;
    CServer server("alpha", true);
    EXPECT_TRUE(server.NoAutoConnect);
    CScriptedTransport& transport = Connectable();
    EXPECT_EQ(server.Connect("PLANT\\admin", "secret"), S_OK);
    // The order is part of the check: readiness is probed with Version after the logon and before
    // the event stream is requested, and the user name is asked for last.
    EXPECT_EQ(transport.Calls(), (std::vector<std::string>{"Open(\"alpha\")", "Logon(\"PLANT\\\\admin\", \"***\")",
                                                           "Version()", "Events()", "GetComUserName()"}));
    EXPECT_TRUE(server.IsConnected());
    EXPECT_FALSE(server.NoAutoConnect);
    EXPECT_EQ(server.Version, 13);
    EXPECT_EQ(server.Cookie, 7);
    EXPECT_EQ(server.ComUserName, "PLANT\\admin");
    // The user without the domain, as a later reconnect sends it.
    EXPECT_EQ(server.User, "admin");
    EXPECT_EQ(server.Password, "secret");
    EXPECT_EQ(server.Connection.GetInterface().get(), &transport);
    EXPECT_EQ(transport.GetCallTimeout(), 330000);
    EXPECT_EQ(tree.Take(), std::vector<std::string>{"1131:alpha"});
    // The connect and its user-name call, each marked busy while it ran.
    EXPECT_EQ(frame.marks, "++--");

    // A server outside the list tells no view.
    CServer passing("alpha", false);
    // Every connect takes its own transport from the factory, so the second server needs a fresh
    // script even though the first one is still connected.
    Connectable();
    EXPECT_EQ(passing.Connect("PLANT\\admin", "secret"), S_OK);
    EXPECT_TRUE(tree.Take().empty());
}

TEST_F(ServerTest, FailedConnectsLeaveTheServerWaitingForTheUser)
{
    CServer server("alpha", true);
    // No user: a server that answers gets the login dialog's code, with no logon tried.
    CScriptedTransport& answering = factory.Next();
    // A key without arguments answers any call of that method; a key with arguments, as in
    // Connectable(), answers only that exact call.
    answering.Answer("Open", "0");
    EXPECT_EQ(server.Connect("", ""), E_ACCESSDENIED);
    EXPECT_EQ(answering.Calls(), (std::vector<std::string>{"Open(\"alpha\")", "Close()"}));

    // With or without a user, an absent server gives its connect error, not the dialog's code.
    for (const std::string user : {"", "admin"}) {
        CScriptedTransport& unreachable = factory.Next();
        unreachable.Answer("Open", "0x800706ba");
        unreachable.SetLastErrorText("no connection to alpha:2032");
        EXPECT_EQ(server.Connect(user, "x"), RPC_E_SERVER_UNAVAILABLE);
        EXPECT_EQ(server.LastErrorText, "no connection to alpha:2032");
        EXPECT_TRUE(server.NoAutoConnect);
        // Connect's own failure is no failed call: the server is not marked gone.
        EXPECT_FALSE(server.ServerGone);
    }
    // A query without the connection fails without a text of its own; the connect's error stays.
    CComSqlQuery query;
    // The failed connect left no transport to send this through. The test pins that Query returns
    // false and leaves LastError and LastErrorText as the connect set them, so the user still sees
    // the real cause.
    query.SetSql("SELECT 1");
    CDataTable rows;
    EXPECT_FALSE(server.Query(query, rows));
    EXPECT_EQ(server.LastError, uint32_t(RPC_E_SERVER_UNAVAILABLE));
    EXPECT_EQ(server.LastErrorText, "no connection to alpha:2032");

    // Here the server is reached but refuses the logon. The opened connection must be closed
    // again, hence Close() as the last call.
    CScriptedTransport& refused = factory.Next();
    refused.Answer("Open", "0");
    refused.Answer("Logon", "0x80070005");
    EXPECT_EQ(server.Connect("admin", "wrong"), E_ACCESSDENIED);
    EXPECT_FALSE(server.IsConnected());
    EXPECT_EQ(refused.Calls().back(), "Close()");
    // Covers all the attempts above: none of them got connected, so the tree view was told
    // nothing.
    EXPECT_TRUE(tree.Take().empty());
}

TEST_F(ServerTest, AServerThatStaysNotReadyEndsTheConnectAfterTwentySeconds)
{
    CServer server("alpha", true);
    CScriptedTransport& transport = factory.Next();
    transport.Answer("Open", "0");
    transport.Answer("Logon", "0");
    transport.Answer("Version", "0x80000015", -1);
    // The result is a plain code, not the HRESULT from the transport: 21 is 0x15, the low 16 bits
    // of the scripted 0x80000015.
    EXPECT_EQ(server.Connect("admin", "x"), 21);
    EXPECT_EQ(server.LastErrorText, "The Brevane service is not ready");
    EXPECT_TRUE(server.NoAutoConnect);
    EXPECT_FALSE(server.IsConnected());
    // Probes 250 ms apart, through the console clock, until the 20 seconds are over.
    EXPECT_GT(clock.GetPausedMilliseconds(), 20000 - 250);
    EXPECT_LE(clock.GetPausedMilliseconds(), 20250);
    const auto calls = transport.Calls();
    // One probe comes before the first pause, hence the + 1: after 20000 ms of pauses, 20000 / 250
    // + 1 = 81 probes.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Version()"), clock.GetPausedMilliseconds() / 250 + 1);
    EXPECT_EQ(transport.GetCallTimeout(), 330000);
}

TEST_F(ServerTest, KeepAliveCallsOnTheTenthTickAndSurvivesACallThatMayNotBeMadeNow)
{
    CServer server("alpha", true);
    CScriptedTransport& transport = Connected(server);
    // Nine ticks only count. The tenth makes the Version call, so the interval between probes is
    // ten times that of the caller's timer.
    for (int tick = 0; tick < 9; ++tick) EXPECT_EQ(server.KeepAlive(), 0);
    EXPECT_TRUE(transport.Calls().empty());
    transport.Answer("Version", "0 version=13");
    EXPECT_EQ(server.KeepAlive(), 0);
    EXPECT_EQ(transport.Calls(), std::vector<std::string>{"Version()"});

    // This failure says that a call cannot go out at this moment, which tells nothing about the
    // server. Closing here would drop a working connection.
    transport.Answer("Version", "0x8001010d");
    for (int tick = 0; tick < 10; ++tick) server.KeepAlive();
    EXPECT_TRUE(server.IsConnected());

    // A lost connection: the keep-alive closes it.
    transport.Answer("Version", "0x800706be");
    for (int tick = 0; tick < 10; ++tick) server.KeepAlive();
    EXPECT_FALSE(server.IsConnected());
    EXPECT_EQ(tree.Take(), std::vector<std::string>{"1130:alpha"});
}

TEST_F(ServerTest, ACallWithoutASessionKeepsTheServersReason)
{
    const std::string why = "This console's session was ended: it had made no call for 10 minutes";
    // Two ways to find out that the session is gone: the probe of the tenth tick and an ordinary
    // query. Both must end in the same state.
    const std::function<void(CServer&)> calls[] = {
        [](CServer& server) {
            for (int tick = 0; tick < 10; ++tick) server.KeepAlive();
        },
        [](CServer& server) {
            CComSqlQuery query;
            query.SetSql("select 1");
            CDataTable rows;
            EXPECT_FALSE(server.Query(query, rows));
        },
    };
    for (const auto& call : calls) {
        CServer server("alpha", true);
        CScriptedTransport& transport = Connected(server);
        transport.SetLastErrorText(why);
        // Both methods are scripted because the loop does not know which one the entry will call;
        // the other answer stays unused.
        transport.Answer("Version", "0x80070005");
        transport.Answer("SqlQuery", "0x80070005");
        call(server);
        EXPECT_FALSE(server.IsConnected());
        EXPECT_EQ(server.LastErrorText, why);
        // Access denied needs a new logon by the user, so the automatic reconnect is held back,
        // unlike after a plain end of the stream.
        EXPECT_TRUE(server.NoAutoConnect);
    }
}

TEST_F(ServerTest, FailuresAreHandledOrCloseTheConnection)
{
    CServer server("alpha", true);
    CScriptedTransport& transport = Connected(server);

    // A refused right: the permission box, and the connection stays.
    transport.Answer("GetPermissions", "5");
    prompts.ExpectBox("You do not have permission to perform this action.", IDOK);
    CStringArrayEx permissions;
    EXPECT_FALSE(server.GetPermissions(permissions));
    EXPECT_TRUE(server.IsConnected());

    // A statement refused by the server's access check: its error text and the box.
    transport.Answer("SqlQuery", "0 retcode=23");
    transport.Answer("GetLastErrorMsg", "0 msg=\"not authorized\"");
    prompts.ExpectBox("permission", IDOK);
    CComSqlQuery query;
    query.SetSql("delete from Tree");
    EXPECT_FALSE(server.ExecuteQuery(query));
    EXPECT_TRUE(server.IsConnected());

    // The server unavailable: closed, kept from automatic reconnects, no Unadvise.
    transport.Answer("SqlQuery", "0x800706ba");
    CDataTable rows;
    EXPECT_FALSE(server.Query(query, rows));
    EXPECT_FALSE(server.IsConnected());
    EXPECT_TRUE(server.ServerGone);
    EXPECT_TRUE(server.NoAutoConnect);
    EXPECT_EQ(server.LastError, 0x800706BAu);
    const auto calls = transport.Calls();
    // Unadvise is scripted for any number of calls, so one made by mistake would be answered and
    // recorded; only this count would reveal it.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.starts_with("Unadvise"); }), 0);
    EXPECT_EQ(tree.Take(), std::vector<std::string>{"1130:alpha"});
}

TEST_F(ServerTest, TheEndOfTheEventStreamClosesTheConnectionAndAfterShutdownNothingIsCalled)
{
    CServer server("alpha", true);
    CScriptedTransport& transport = Connected(server);
    transport.EndStream();
    EXPECT_EQ(tree.Take(), std::vector<std::string>{"1130:alpha"});
    EXPECT_FALSE(server.IsConnected());
    // Closed as by a failed call: the connect timer may try again.
    EXPECT_FALSE(server.NoAutoConnect);
    EXPECT_FALSE(server.ServerGone);
    EXPECT_EQ(transport.Calls(), std::vector<std::string>{"Close()"});

    // The same server object can connect again after its stream ended, and takes a new transport
    // for it.
    CScriptedTransport& again = Connected(server);
    server.Shutdown();
    EXPECT_TRUE(server.Closing);
    // Removed from the list: no view hears of it.
    EXPECT_TRUE(tree.Take().empty());
    // Drops the calls Shutdown itself made, so that the final check sees only those made after it.
    again.ClearCalls();
    CStringArrayEx list;
    std::string text;
    uint32_t size = 0, last = 0;
    int32_t id = 0;
    uint8_t status = 0;
    CDataTable table;
    EXPECT_FALSE(server.GetPermissions(list));
    EXPECT_FALSE(server.GetComUserName(text));
    EXPECT_FALSE(server.RegisterForCallbacks("Terminals"));
    EXPECT_FALSE(server.UnregisterForCallbacks("Terminals"));
    EXPECT_FALSE(server.CollectData("ts1", "TerminalServerSessions", true));
    EXPECT_FALSE(server.Execute("TerminalDefaults", nullptr, &table));
    EXPECT_FALSE(server.UploadInit(text, 1, last, id));
    EXPECT_FALSE(server.Upload(1, 1, "x", status));
    EXPECT_FALSE(server.DownloadInit(text, size, last, id, false));
    EXPECT_FALSE(server.Download(1, 1, text, status));
    // Returns nothing to test, so the empty call list below is its only check.
    server.RefreshTree();
    EXPECT_TRUE(again.Calls().empty());
}

TEST_F(ServerTest, TheEndOfTheStreamShowsTheServersReasonAndAnEndedSessionWaitsForTheUser)
{
    const std::string ended = "This console's session was ended: it had made no call for 10 minutes";
    struct Case
    {
        // The code the stream ends with; it must turn up unchanged in LastError.
        HRESULT result;
        std::string reason;
        // The expected LastErrorText. A failed call shows the system's text with the server's
        // reason, if there is one, in parentheses; a denied session shows the reason alone.
        std::string shown;
        // Whether the connect timer may try again, which is the case when NoAutoConnect is 0.
        bool timerConnects;
    } cases[] = {
        {RPC_E_CALL_FAILED, "", "The remote procedure call failed.", true},
        {RPC_E_CALL_FAILED, "the server is stopping", "The remote procedure call failed. (the server is stopping)", true},
        {E_ACCESSDENIED, ended, ended, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        CServer server("alpha", true);
        CScriptedTransport& transport = Connected(server);
        transport.EndStream(c.result, c.reason);
        EXPECT_EQ(tree.Take(), std::vector<std::string>{"1130:alpha"});
        EXPECT_FALSE(server.IsConnected());
        EXPECT_EQ(server.LastError, uint32_t(c.result));
        EXPECT_EQ(server.LastErrorText, c.shown);
        EXPECT_EQ(server.NoAutoConnect == 0, c.timerConnects);
    }
}

TEST_F(ServerTest, MultipleQueriesFillOneTablePerStatementAndRefuseAnythingElse)
{
    CServer server("alpha", true);
    CScriptedTransport& transport = Connected(server);
    CDataTable first, second, third;
    // Column type 3 is filled through SetInt64 here; the string columns elsewhere use type 1.
    for (CDataTable* table : {&first, &second, &third}) table->AddColumn("n", 3);
    first.SetInt64(first.AddRows(1), "n", 1);
    second.SetInt64(second.AddRows(1), "n", 2);
    std::string two, three;
    CDataTableArray{&first, &second}.ToBuffer(two);
    CDataTableArray{&first, &second, &third}.ToBuffer(three);

    transport.Answer("SqlMultipleQueries", "0 retcode=0 results=" + QuoteText(two));
    CDataTable a, b;
    // The array holds pointers, so the results land in a and b themselves, in the order of the
    // statements.
    CDataTableArray tables{&a, &b};
    EXPECT_TRUE(server.SqlMultipleQueries({"select 1 as n", "select 2 as n"}, tables));
    EXPECT_EQ(b.GetInt64(0, "n"), 2);

    // Three tables answer two statements. Even with retcode 0 such a reply is refused and the
    // connection closed, since the tables can no longer be matched to the statements.
    transport.Answer("SqlMultipleQueries", "0 retcode=0 results=" + QuoteText(three));
    CDataTable c, d;
    CDataTableArray fewer{&c, &d};
    EXPECT_FALSE(server.SqlMultipleQueries({"select 1 as n", "select 2 as n"}, fewer));
    EXPECT_FALSE(server.IsConnected());
}

TEST_F(ServerTest, LoadTreesBuildsTheFourHierarchies)
{
    CServer server("alpha", true);
    CScriptedTransport& transport = Connected(server);
    // Hides the fixture's message recorder of the same name for the rest of this test.
    CDataTable tree;
    tree.AddColumn("ParentId", 3);
    tree.AddColumn("TerminalId", 3);
    // Parent 0 puts terminal 5 at the top level, and 6 goes below 5. That gives a two-level tree
    // whose parent link can be checked.
    for (const auto& [parent, id] : std::vector<std::pair<int, int>>{{0, 5}, {5, 6}}) {
        const int64_t row = tree.AddRows(1);
        tree.SetInt64(row, "ParentId", parent);
        tree.SetInt64(row, "TerminalId", id);
    }
    std::string bytes;
    tree.ToBuffer(bytes);
    transport.Answer("SqlQuery(\"SELECT ParentId, TerminalId FROM Tree\", 0, 0)", "0 retcode=0 results=" + QuoteText(bytes));
    // Serves the other three hierarchies with empty results; together with the exact query above
    // that makes four calls.
    transport.Answer("SqlQuery", "0 retcode=0", 3);
    server.LoadTrees();
    // ASSERT rather than EXPECT, because the next line dereferences the node.
    ASSERT_NE(server.TerminalTree.FindNode(6), nullptr);
    EXPECT_EQ(server.TerminalTree.FindNode(6)->GetParent()->GetId(), 5);
    EXPECT_EQ(server.UserTree.GetRoot()->GetChildCount(), 0);
    // Nothing left over proves that all four queries were sent, the terminal one with exactly the
    // scripted text.
    EXPECT_TRUE(transport.Unused().empty());
}

}  // namespace
