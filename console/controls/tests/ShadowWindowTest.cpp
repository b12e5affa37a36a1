// The shadow window: its `TerminalCommands` rows through a scripted server, and its viewer
// against an RFB server in this process (a known picture, the keys it receives, the outcome of
// the authentication).
#include "ControlsIds.h"
#include "DataTable.h"
#include "ScriptedServer.h"
#include "TestVncServer.h"
#include "TransportCall.h"
#include "VNCOptions.h"
#include "VNCWindow.h"
#include "testing/TempSettings.h"
#include "testing/TestTime.h"

#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// A table of one row and one integer column.
std::string OneValue(const char* column, int64_t value)
{
    // Column type 3 holds integers here, while the text columns in these tests use type 1.
    CDataTable table;
    table.AddColumn(column, 3);
    table.AddRows(1);
    table.SetInt64At(0, 0, value);
    return QuotedTable(table);
}

// A count of 0 lets the window queue its command; a count of 1 tells it that such a command is
// already pending, so no "execute" reply has to follow.
std::string CountReply(int64_t count) { return "0 retcode=0 results=" + OneValue("count()", count); }

// The reply to an "execute" call carries "result=", where a query's carries "results=". The id
// given here is the one the window uses later: 55 for "AskShadow" comes back in kReadAsk and
// kDeleteAsk.
std::string InsertReply(int64_t id) { return "0 result=" + OneValue("CommandId", id); }

// The "AskShadow" row as the poll reads it; none without an answer state.
std::string AskRowReply(std::optional<std::pair<int, std::string>> answer)
{
    // The columns are there even without an answer, so a vanished row arrives as a good reply with
    // zero rows and not as an error.
    CDataTable table;
    table.AddColumn("id", 3);
    table.AddColumn("TermId", 3);
    table.AddColumn("Answered", 2);
    table.AddColumn("Answer", 1);
    if (answer) {
        table.AddRows(1);
        table.SetInt64(0, "id", 55);
        table.SetInt64(0, "TermId", 12);
        // Answered 0 with an empty text means the user has not decided yet; with 1 the text is the
        // decision.
        table.SetInt64(0, "Answered", answer->first);
        table.SetString(0, "Answer", answer->second);
    }
    return "0 retcode=0 results=" + QuotedTable(table);
}

// The calls made: statements as they are, queued commands as "queue <function> <parameter> <wait>".
std::vector<std::string> Commands(CScriptedTransport& transport)
{
    // Each call returns only what was sent since the previous one, because the record is emptied
    // at the end. An assertion therefore covers exactly the steps between two calls of this
    // function.
    std::vector<std::string> lines;
    const std::string insert = "execute(\"InsertTerminalCommands\", ";
    for (const std::string& call : transport.Calls()) {
        if (call.starts_with("SqlQuery(\"")) {
            // The opening SqlQuery(" is 10 characters long, and rfind gives the place of the
            // closing quote with its two zeros. For SqlQuery("ABC", 0, 0) that is 13, so 13 - 10 =
            // 3 characters are kept. Searching from the end leaves quotes inside the statement
            // alone.
            lines.push_back(call.substr(10, call.rfind("\", 0, 0)") - 10));
        } else if (call.starts_with(insert)) {
            std::string bytes;
            // What remains after cutting the prefix and the final bracket is one quoted value.
            // COutValue turns it back into the raw bytes, from which the table is read.
            COutValue("input", &bytes).Parse(call.substr(insert.size(), call.size() - insert.size() - 1));
            CDataTable input;
            input.FromBuffer(bytes);
            // Only the first row is read, as the window queues one command per call. A request for
            // permission becomes "queue AskShadow '' 1", a start "queue StartShadow 'WARN' 0".
            lines.push_back("queue " + input.GetString(0, "CmdFunction") + " '" + input.GetString(0, "Parameter") + "' " +
                            std::to_string(input.GetInt(0, "WaitForAnswer")));
        } else {
            // Other calls are kept as they are, so an unexpected one makes a comparison fail
            // instead of going unnoticed.
            lines.push_back(call);
        }
    }
    transport.ClearCalls();
    return lines;
}

// These statements are compared character by character, the double blanks of the reads included.
// 12 is the terminal id the tests set, and 55 the id InsertReply gives to "AskShadow".
const char* const kCountAsk = "SELECT count() FROM TerminalCommands WHERE [TermId]=12 AND [CmdFunction]='AskShadow'";
const char* const kCountStart = "SELECT count() FROM TerminalCommands WHERE [TermId]=12 AND [CmdFunction]='StartShadow'";
const char* const kReadAsk = "SELECT  *  FROM TerminalCommands WHERE [TermId]=12 AND [id]=55";
const char* const kDeleteAsk = "DELETE FROM TerminalCommands WHERE [TermId]=12 AND [id]=55";

// Joins the scripted server to a real window for terminal 12. Database calls are answered from the
// script, and the window's polls and restarts run on the manual clock, but the viewer session runs
// on its own thread in real time. Hence the two kinds of waiting in the tests: clock.Advance for
// the former, qWaitFor for the latter.
class ShadowWindowTest : public ScriptedServerTest
{
protected:
    ShadowWindowTest()
    {
        // The pane has to be shown: Qt reports a child widget as visible only while its ancestors
        // are, and WaitForViewer relies on isVisible.
        pane.resize(320, 240);
        pane.show();
        window.SetTerminalId(12);
        window.SetServer(&server);
        window.SetTitle("Press 4");
    }
    // Ends a session that is still trying, so no thread outlives the test.
    ~ShadowWindowTest() override
    {
        // Stopping a running session queues "EndShadow", so its reply must be scripted before
        // Stop. The server and the transport are members of the base class and still exist at this
        // point.
        if (window.GetSession() && window.GetSession()->IsRunning()) {
            script.Answer("execute", InsertReply(99));
            window.Stop();
        }
    }
    // The replies have to be scripted before this call, because the window sends its first
    // statements from within Start. The defaults go straight to "StartShadow" without asking the
    // user.
    void Start(const std::string& commandLine, const std::string& mode = "WARN", bool ask = false)
    {
        window.SetCommandLine(commandLine);
        window.SetMode(mode);
        window.SetAskFirst(ask);
        window.Start();
    }
    // qWaitFor keeps the event loop running, so a notice from the session's thread can reach the
    // window while the test waits. The text must match in full.
    bool WaitForMessage(const std::string& text, int milliseconds = 5000)
    {
        return QTest::qWaitFor([&] { return window.GetMessage() == text; }, WaitBoundMs(milliseconds));
    }
    // The session's thread has ended and its notice has come.
    bool WaitForEnd(const std::string& text)
    {
        // Needs a session, as the pointer is used unchecked; after a refused address there is
        // none. If the thread does not end in time, the second wait is skipped.
        return QTest::qWaitFor([&] { return !window.GetSession()->IsRunning(); }, WaitBoundMs(5000)) && WaitForMessage(text);
    }
    // The viewer shows once its picture came.
    CVNCViewer* WaitForViewer()
    {
        // The pointer is fetched anew on each poll, since the viewer does not exist until the
        // connection has got far enough. A viewer that exists but is still hidden at the end
        // counts as none.
        CVNCViewer* viewer = nullptr;
        (void)QTest::qWaitFor([&] {
            viewer = window.GetSession() ? window.GetSession()->GetViewer() : nullptr;
            return viewer && viewer->isVisible();
        }, WaitBoundMs(10000));
        return viewer && viewer->isVisible() ? viewer : nullptr;
    }
    // Takes a free port and starts no server on it, so the connection attempts fail.
    std::string ClosedPort() const { return "127.0.0.1:" + std::to_string(CTestVncServer::FreePort()); }

    // The base class is constructed first, so its transport is already set when this reference is
    // bound. The pane likewise comes before the window that gets its address, and is destroyed
    // after it.
    CScriptedTransport& script = *transport;
    QWidget pane;
    CVNCWindow window{QRect(0, 0, 320, 240), &pane, 111};
};

// Without a suffix the port is 5900. A number from 1 to 99 is a display and is added to 5900, so
// ":5" gives 5905 and ":99" gives 5999; from 100 to 65535 it is the port itself. "::1" has more
// than one colon and is read as a host without a port.
TEST(VNCOptionsTest, TheCommandLineGivesOptionsHostAndPort)
{
    const struct
    {
        const char* line;
        bool valid;
        bool viewOnly, normalCursor, autoScale;
        const char* host;
        int port;
    } cases[] = {
        {"-viewonly -normalcursor 10.0.0.5", true, true, true, false, "10.0.0.5", 5900},
        {"-autoscale 10.0.0.5:5", true, false, false, true, "10.0.0.5", 5905},
        {"10.0.0.5:99", true, false, false, false, "10.0.0.5", 5999},
        {"10.0.0.5:100", true, false, false, false, "10.0.0.5", 100},
        {"press4:5901", true, false, false, false, "press4", 5901},
        {"::1", true, false, false, false, "::1", 5900},
        {"", false, false, false, false, "", 0},
        {"-viewonly -normalcursor ", false, false, false, false, "", 0},
        {"10.0.0.5 -passwd x", false, false, false, false, "", 0},           // an address with a blank
        {"-viewonly -via 10.0.0.5", false, false, false, false, "", 0},      // an address with a leading "-"
        {"10.0.0.5:0", false, false, false, false, "", 0},
        {"10.0.0.5:65536", false, false, false, false, "", 0},
        {"10.0.0.5:-1", false, false, false, false, "", 0},
        {"10.0.0.5:59x", false, false, false, false, "", 0},
        {":5900", false, false, false, false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto options = ParseVNCCommandLine(c.line);
        // A wrong verdict ends the test here, so the options below are read only when they exist.
        // The empty host and port 0 in the refused rows are fillers that are not compared.
        ASSERT_EQ(options.has_value(), c.valid);
        if (!options) continue;
        EXPECT_EQ(options->viewOnly, c.viewOnly);
        EXPECT_EQ(options->normalCursor, c.normalCursor);
        EXPECT_EQ(options->autoScale, c.autoScale);
        EXPECT_EQ(options->host, c.host);
        EXPECT_EQ(options->port, c.port);
    }
}

// One line each for a blank in the address, an address with a leading "-" and a port above 65535.
TEST_F(ShadowWindowTest, AnAddressTheViewerCannotUseStartsNothing)
{
    for (const char* line : {"-viewonly -normalcursor 10.0.0.5 x:5900", "-viewonly -normalcursor -10.0.0.5", "10.0.0.5:70000"}) {
        SCOPED_TRACE(line);
        Start(line);
        EXPECT_EQ(window.GetMessage(), "Client connection aborted.");
        EXPECT_EQ(window.GetSession(), nullptr);
        // The address is checked before the server is asked anything, so the terminal gets no
        // "StartShadow" for a viewer that cannot connect. No reply is scripted for that reason.
        EXPECT_TRUE(Commands(script).empty());
    }
}

TEST_F(ShadowWindowTest, TheModeIsTheParameterOfStartShadow)
{
    for (const auto& [mode, queued] : {std::pair{"WARN", "WARN"}, {"SILENT", "SILENT"}}) {
        SCOPED_TRACE(mode);
        // The count of 0 says that no "StartShadow" is pending, so the insert follows and takes
        // the second reply.
        script.Answer("SqlQuery", CountReply(0));
        script.Answer("execute", InsertReply(60));
        Start(ClosedPort(), mode);
        EXPECT_EQ(Commands(script), (std::vector<std::string>{kCountStart, std::string("queue StartShadow '") + queued + "' 0"}));
        // The same window is started again in the next round, so the session of this one must be
        // over first.
        EXPECT_TRUE(WaitForEnd("Client connection aborted."));
    }
    // A pending "StartShadow" is not queued twice.
    script.Answer("SqlQuery", CountReply(1));
    Start(ClosedPort(), "WARN");
    // The count of 1 suppresses only the command: the viewer still tries to connect, which the
    // wait for its end confirms.
    EXPECT_EQ(Commands(script), (std::vector<std::string>{kCountStart}));
    EXPECT_TRUE(WaitForEnd("Client connection aborted."));
}

// In the table, no answer stands for a row that has vanished, a null message for one that is not
// checked at once, and "after" lists the calls made in the second in which the answer is read. The
// comparison is case-sensitive: "yes" refuses.
TEST_F(ShadowWindowTest, AskFirstWaitsForTheTerminalsExactYes)
{
    const struct
    {
        const char* name;
        std::optional<std::pair<int, std::string>> answer;
        const char* message;
        std::vector<std::string> after;
    } cases[] = {
        {"YES starts the shadow", std::pair{1, "YES"}, nullptr, {kReadAsk, kCountStart, "queue StartShadow 'WARN' 0", kDeleteAsk}},
        {"yes is a refusal", std::pair{1, "yes"}, "User has denied permission to shadow", {kReadAsk, kDeleteAsk}},
        {"a vanished row", std::nullopt, "Permission to shadow has been denied", {kReadAsk}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own window, because one that has asked stays active and would carry
        // that state into the next case.
        CVNCWindow asking(QRect(0, 0, 320, 240), &pane, 111);
        asking.SetTerminalId(12);
        asking.SetServer(&server);
        asking.SetCommandLine(ClosedPort());
        asking.SetMode("WARN");
        asking.SetAskFirst(true);
        // The first reply says that no other request is pending; the second gives the new request
        // the id 55, which the poll then reads.
        script.Answer("SqlQuery", CountReply(0));
        script.Answer("execute", InsertReply(55));
        asking.Start();
        EXPECT_EQ(asking.GetMessage(), "Please Wait. Asking permission to shadow");
        EXPECT_EQ(Commands(script), (std::vector<std::string>{kCountAsk, "queue AskShadow '' 1"}));
        // Unanswered, the poll goes on every second.
        script.Answer("SqlQuery", AskRowReply(std::pair{0, ""}), 2);
        // Polls fall due at 1000 and 2000 ms, and each uses up one of the two unanswered replies.
        clock.Advance(2000);
        EXPECT_EQ(Commands(script), (std::vector<std::string>{kReadAsk, kReadAsk}));
        script.Answer("SqlQuery", AskRowReply(c.answer));
        // After a YES the window counts and queues "StartShadow" before it deletes the request.
        // Both replies must therefore be scripted ahead of the one for the DELETE.
        if (c.answer && c.answer->second == "YES") {
            script.Answer("SqlQuery", CountReply(0));
            script.Answer("execute", InsertReply(56));
        }
        // A vanished row leaves nothing to delete, so that case makes no further call and needs no
        // reply.
        if (c.answer) script.Answer("SqlQuery", "0 retcode=0");
        clock.Advance(1000);
        EXPECT_EQ(Commands(script), c.after);
        if (c.message) {
            EXPECT_EQ(asking.GetMessage(), c.message);
        }
        // The poll has ended; a window that asked counts as active from now on.
        clock.Advance(3000);
        EXPECT_TRUE(Commands(script).empty());
        EXPECT_TRUE(asking.IsShadowActive());
        // Only the YES case has a session. Its thread must end before the window goes out of scope
        // at the end of the round.
        if (asking.GetSession()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !asking.GetSession()->IsRunning(); }, WaitBoundMs(5000)));
            EXPECT_TRUE(QTest::qWaitFor([&] { return asking.GetMessage() == "Client connection aborted."; }, WaitBoundMs(5000)));
        }
    }
}

TEST_F(ShadowWindowTest, AnotherConsolesPendingRequestIsWaitedForThenAsked)
{
    // The count is 1 at the start and again after one second, so nothing is queued. After two
    // seconds it is 0 and "AskShadow" goes out; the third second reads the answer.
    script.Answer("SqlQuery", CountReply(1));
    Start(ClosedPort(), "WARN", true);
    EXPECT_EQ(Commands(script), (std::vector<std::string>{kCountAsk}));
    script.Answer("SqlQuery", CountReply(1));
    clock.Advance(1000);
    // The window shows the same text while it waits for the other request as after queueing its
    // own.
    EXPECT_EQ(window.GetMessage(), "Please Wait. Asking permission to shadow");
    script.Answer("SqlQuery", CountReply(0));
    script.Answer("execute", InsertReply(55));
    clock.Advance(1000);
    // The first count was already taken out of the record above, so these are the two from the
    // poll and then the request.
    EXPECT_EQ(Commands(script), (std::vector<std::string>{kCountAsk, kCountAsk, "queue AskShadow '' 1"}));
    script.Answer("SqlQuery", AskRowReply(std::pair{1, "NO"}));
    script.Answer("SqlQuery", "0 retcode=0");
    clock.Advance(1000);
    EXPECT_EQ(Commands(script), (std::vector<std::string>{kReadAsk, kDeleteAsk}));
    EXPECT_EQ(window.GetMessage(), "User has denied permission to shadow");
}

TEST_F(ShadowWindowTest, AClosedPortIsTriedThreeTimesThenAgainEveryTwoSeconds)
{
    script.Answer("SqlQuery", CountReply(0));
    script.Answer("execute", InsertReply(60));
    // The tries are paced in real time on the session's thread, which the manual clock does not
    // move. Three tries have two pauses between them, hence at least 2 x 250 = 500 ms.
    const auto started = std::chrono::steady_clock::now();
    Start(ClosedPort());
    ASSERT_TRUE(WaitForMessage("Client connection aborted."));
    // Three tries, 250 ms apart.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    EXPECT_FALSE(window.IsShadowActive());
    // The serial tells one session from the next, so a changed number proves a restart.
    const int first = window.GetSession()->GetSerial();
    Commands(script);
    script.Answer("SqlQuery", CountReply(1));
    // One millisecond short of the interval nothing may happen; the next one completes 2000 ms and
    // starts the new session.
    clock.Advance(1999);
    EXPECT_EQ(window.GetSession()->GetSerial(), first);
    clock.Advance(1);
    EXPECT_NE(window.GetSession()->GetSerial(), first);
    EXPECT_EQ(Commands(script), (std::vector<std::string>{kCountStart}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.GetSession()->IsRunning(); }, WaitBoundMs(5000)));
    // Stopped after the viewer ended: no "EndShadow", still "Connection Terminated"; no restart.
    window.Stop();
    EXPECT_TRUE(Commands(script).empty());
    EXPECT_EQ(window.GetMessage(), "Connection Terminated");
    // Two whole intervals pass, so a restart timer left running would show up as another count.
    clock.Advance(4000);
    EXPECT_TRUE(Commands(script).empty());
}

TEST_F(ShadowWindowTest, TheViewerShowsTheTerminalsPictureAndSendsInputOnlyWhenInteractive)
{
    // The three colour bytes differ, so red and blue exchanged on the way would not pass the pixel
    // check.
    CTestVncServer terminal(64, 48, 0x3366CC);
    script.Answer("SqlQuery", CountReply(0));
    script.Answer("execute", InsertReply(60));
    Start("-viewonly -normalcursor 127.0.0.1:" + std::to_string(terminal.Port()));
    CVNCViewer* viewer = WaitForViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(window.IsShadowActive());
    EXPECT_FALSE(viewer->IsInteractive());
    // The colour needs a wait of its own: the viewer appears as soon as the size is known, with a
    // grey ground until pixels arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->grab().toImage().pixel(10, 10) == qRgb(0x33, 0x66, 0xCC); }, WaitBoundMs(10000)));

    // View only: nothing goes out.
    window.SysCommand(113, 0);
    QTest::keyClick(viewer, Qt::Key_A);
    QTest::mouseClick(viewer, Qt::LeftButton);
    // Switches the viewer from view only to interactive while it is connected; the same command
    // 113 that had no effect before now sends keys.
    window.SysCommand(115, 1);
    EXPECT_TRUE(viewer->IsInteractive());
    window.SysCommand(113, 0);
    window.SysCommand(117, 0);
    // The first six entries come from command 113, three keys released in reverse order; the last
    // four from 117, two keys released in the order they were pressed.
    const std::vector<std::string> expected = {"down 0xffe3", "down 0xffe9", "down 0xffff", "up 0xffff", "up 0xffe9", "up 0xffe3",
                                               "down 0xffe9", "down 0xff09", "up 0xffe9", "up 0xff09"};
    // The keys arrive over a socket, so they are waited for. Anything sent during the view-only
    // part would stand at the front of the list and fail the comparison.
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal.Keys().size() >= expected.size(); }, WaitBoundMs(5000)));
    EXPECT_EQ(terminal.Keys(), expected);

    // The shadow print goes through the printer dialog.
    const fs::path pdf = fs::temp_directory_path() / "shadow.pdf";
    // The answer to the dialog has to be in place before the command opens it.
    prompts.ExpectPrinter(pdf.string());
    window.SysCommand(127, 0);
    // file_size throws when the file does not exist, so a print that wrote nothing at all fails as
    // well.
    EXPECT_GT(fs::file_size(pdf), 0u);
    fs::remove(pdf);

    // Stopping a running shadow queues "EndShadow" and takes the viewer away.
    script.Answer("execute", InsertReply(61));
    // Drops the start's count and insert, so that the comparison below sees only what Stop sends.
    Commands(script);
    window.Stop();
    EXPECT_EQ(Commands(script), (std::vector<std::string>{"queue EndShadow '' 0"}));
    EXPECT_EQ(window.GetMessage(), "Connection Terminated");
    EXPECT_EQ(window.GetSession()->GetViewer(), nullptr);
}

// The same server password meets a matching setting, a different one and none. Without a setting
// the viewer gives up before it sends a response, so the server records no authentication at all.
TEST_F(ShadowWindowTest, TheResponseUsesTheShadowPasswordSetting)
{
    const struct
    {
        const char* name;
        const char* setting;
        std::vector<std::string> authentications;
        bool shown;
    } cases[] = {
        {"the setting's password", "ShadowPassword=plantpwd", {"accepted"}, true},
        {"a wrong one", "ShadowPassword=otherpwd", {"refused"}, false},
        {"none without the setting", "LogOutput=0", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path config = fs::temp_directory_path() / "shadow.conf";
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the variable points to it.
        std::ofstream(config) << "[Corviskline]\n" << c.setting << "\n";
        setenv("BREVANE_CONFIG", config.c_str(), 1);
        ASSERT_TRUE(WaitForSettingsFile());
        CTestVncServer terminal(32, 32, 0x00FF00, "plantpwd");
        // With a "StartShadow" already pending only the count is asked, which keeps the script to
        // one reply per connection.
        script.Answer("SqlQuery", CountReply(1));
        Start("127.0.0.1:" + std::to_string(terminal.Port()));
        if (c.shown) {
            ASSERT_NE(WaitForViewer(), nullptr);
            // Only the connection that succeeded is still running and queues "EndShadow"; the
            // others have ended by themselves and need no reply.
            script.Answer("execute", InsertReply(61));
            window.Stop();
        } else {
            EXPECT_TRUE(WaitForEnd("Client connection aborted."));
        }
        EXPECT_EQ(terminal.Authentications(), c.authentications);
        Commands(script);
        unsetenv("BREVANE_CONFIG");
        fs::remove(config);
    }
}

// A socket that takes one connection and answers with the bytes given, then nothing more.
class CRawTerminal
{
public:
    // The listener does not block, so accept4 returns at once when nobody has connected yet and
    // the poll in Accept can go on serving the event loop.
    CRawTerminal() : m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0))
    {
        // The port stays 0, which lets the system choose a free one. getsockname then overwrites
        // the address with the chosen port.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), length);
        ::listen(m_listener.Get(), 1);
        ::getsockname(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    int Port() const { return m_port; }
    // False when nobody connects in time or not all bytes could be written. An empty string is
    // valid: the connection is taken and stays silent. The client socket remains open until the
    // object goes, so the viewer sees a pause and not a closed connection.
    bool Accept(const std::string& bytes)
    {
        if (!QTest::qWaitFor([&] {
                m_client.Reset(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
                return m_client.Get() >= 0;
            }, WaitBoundMs(5000)))
            return false;
        return ::write(m_client.Get(), bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }

private:
    CUniqueFd m_listener;
    CUniqueFd m_client;
    int m_port = 0;
};

// Version 3.8, no authentication, and the server's first message for a picture of the size.
std::string Greeting(uint16_t width, uint16_t height)
{
    // Everything is sent in one go without reading the viewer's side of the handshake; the viewer
    // takes each part from the stream when it gets there.
    std::string bytes = "RFB 003.008\n";
    // The explicit lengths here and below matter, because zero bytes would otherwise end the
    // literals early. The four zeros report that the security step passed.
    bytes += std::string("\x01\x01", 2) + std::string(4, '\0');
    // Numbers go out with the high byte first: a width of 400 is 0x0190 and becomes 0x01, 0x90.
    bytes += char(width >> 8);
    bytes += char(width & 0xFF);
    bytes += char(height >> 8);
    bytes += char(height & 0xFF);
    bytes += std::string("\x20\x18\x00\x01\x00\xff\x00\xff\x00\xff\x10\x08\x00\x00\x00\x00", 16);
    // A name length of zero, so no name follows.
    bytes += std::string(4, '\0');
    return bytes;
}

TEST_F(ShadowWindowTest, ABadStreamEndsTheConnectionWithItsMessage)
{
    // The first two streams fail in the greeting, before there is a picture, and count as aborted.
    // The last two follow a valid 4 x 4 greeting with a bad message and count as terminated. The
    // clipboard message only announces its length, and the rectangle is 100 x 100.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"a picture too large to hold", Greeting(0xFFFF, 0xFFFF), "Client connection aborted."},
        {"an empty picture", Greeting(0, 10), "Client connection aborted."},
        {"a clipboard text of 4 GiB", Greeting(4, 4) + std::string("\x03\x00\x00\x00\xff\xff\xff\xff", 8), "Client connection terminated"},
        {"a rectangle outside the picture", Greeting(4, 4) + std::string("\x00\x00\x00\x01\x00\x00\x00\x00\x00\x64\x00\x64\x00\x00\x00\x00", 16),
         "Client connection terminated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRawTerminal terminal;
        script.Answer("SqlQuery", CountReply(1));
        Start("127.0.0.1:" + std::to_string(terminal.Port()));
        ASSERT_TRUE(terminal.Accept(c.bytes));
        EXPECT_TRUE(WaitForMessage(c.message));
        Commands(script);
    }
}

TEST_F(ShadowWindowTest, TheFirstPictureAsksToWaitAndAnOldSchemeIsNamed)
{
    CRawTerminal terminal;
    script.Answer("SqlQuery", CountReply(1));
    Start("127.0.0.1:" + std::to_string(terminal.Port()));
    // Only the size is sent and no pixels, so the viewer stays in the state before its first
    // update.
    ASSERT_TRUE(terminal.Accept(Greeting(400, 200)));
    CVNCViewer* viewer = WaitForViewer();
    ASSERT_NE(viewer, nullptr);
    const QImage first = viewer->grab().toImage();
    // This point lies in the bottom-right quarter, clear of the wait text, and shows the plain
    // ground.
    EXPECT_EQ(first.pixel(300, 150), qRgb(0xCC, 0xCC, 0xCC));
    bool text = false;
    // Looks through the top-left 200 x 100 pixels for one in the exact text colour and stops at
    // the first. The wording itself is not checked.
    for (int y = 0; y < 100 && !text; ++y)
        for (int x = 0; x < 200 && !text; ++x) text = first.pixel(x, y) == qRgb(0x00, 0x00, 0x40);
    EXPECT_TRUE(text) << "the wait text stands in the top-left quarter";
    script.Answer("execute", InsertReply(61));
    window.Stop();

    // VNC authentication asked by a 3.2 server.
    CRawTerminal old;
    script.Answer("SqlQuery", CountReply(1));
    Start("127.0.0.1:" + std::to_string(old.Port()));
    // In this old version the server names the scheme itself, as a four-byte number, instead of
    // offering a list; the challenge of 16 bytes follows.
    ASSERT_TRUE(old.Accept("RFB 003.002\n" + std::string("\x00\x00\x00\x02", 4) + std::string(16, 'c')));
    EXPECT_TRUE(WaitForMessage("Sorry - this server uses an older authentication scheme which is no longer supported."))
        << window.GetMessage();
    Commands(script);
}

TEST_F(ShadowWindowTest, ATerminalThatGoesAwayGetsNoEndShadow)
{
    CTestVncServer terminal(64, 48, 0x112233);
    script.Answer("SqlQuery", CountReply(1));
    Start("127.0.0.1:" + std::to_string(terminal.Port()));
    ASSERT_NE(WaitForViewer(), nullptr);
    // Still connected: nothing happens.
    window.OnTerminalState(3);
    // State 3 leaves the session alone; state 0 ends it just below.
    EXPECT_TRUE(window.GetSession()->IsRunning());
    window.OnTerminalState(0);
    EXPECT_TRUE(WaitForMessage("Client connection terminated"));
    EXPECT_EQ(window.GetSession()->GetViewer(), nullptr);
    // The count from the start is the only call: the session ends without an "EndShadow", and no
    // reply was scripted for one.
    EXPECT_EQ(Commands(script), (std::vector<std::string>{kCountStart}));
}

TEST_F(ShadowWindowTest, StopOnATerminalThatNeverAnswersReturnsWithinHalfASecond)
{
    CRawTerminal terminal;
    script.Answer("SqlQuery", CountReply(1));
    Start("127.0.0.1:" + std::to_string(terminal.Port()));
    // The connection stands but no version line ever comes, so the session is left waiting for its
    // first bytes.
    ASSERT_TRUE(terminal.Accept(""));
    ASSERT_TRUE(window.GetSession()->IsRunning());
    script.Answer("execute", InsertReply(61));
    const auto stopping = std::chrono::steady_clock::now();
    window.Stop();
    // Stop has to interrupt that wait; sitting out a network timeout would exceed the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::milliseconds(500));
    EXPECT_EQ(window.GetMessage(), "Connection Terminated");
}

}  // namespace
