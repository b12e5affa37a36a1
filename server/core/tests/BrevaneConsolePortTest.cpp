/*
 * Drives the built server executable through its console port as a console would, from logon to an
 * orderly stop. Each test fills a scratch install folder, starts the server on it, learns the
 * port, connects clients and waits out the "not ready" answers before the work it is about. The
 * calls then cover SQL, a stored procedure, file transfers, change events and, under confinement,
 * scripts, a terminal's boot and TFTP. Settings and the sample termcap file have to be in place
 * before the start. Each test that runs ends with SIGTERM and expects exit status 0.
 */
#include "BootDialogue.h"
#include "ConsoleSink.h"
#include "SampleTermcap.h"
#include "ServerProcess.h"
#include "testing/RpcTestServer.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace {

using namespace std::chrono_literals;

// The real executable in the foreground, as `make run` starts it, with the settings given.
class BrevaneConsolePort : public ::testing::Test
{
protected:
    // Kept apart from the start, so that a test can still add files or change their owner between
    // the two.
    void PrepareServer(const std::string& settings)
    {
        WriteTestPamService(pam);
        server.WriteSettings("PamConfigDir=" + pam.File("") + "\n" + settings);
        ASSERT_TRUE(WriteSampleTermcap(dir.File("termcap.db")));
    }
    void StartServer(const std::string& settings = "")
    {
        PrepareServer(settings);
        server.Start({"--config", server.Settings()});
    }

    std::unique_ptr<CBrevaneClient> Connect(int port)
    {
        // No person is there to confirm a certificate, so the callback accepts what the server
        // shows, and the list of known servers lives in the scratch folder.
        CBrevaneClientOptions options;
        options.knownServersFile = dir.File("known-servers");
        options.acceptNewCertificate = [](const std::string&, const std::string&) { return true; };
        auto client = std::make_unique<CBrevaneClient>(options);
        // EXPECT, because ASSERT cannot be used in a function that returns a value. A client that
        // failed to connect is still returned.
        EXPECT_EQ(client->Connect("127.0.0.1:" + std::to_string(port)), S_OK) << client->GetLastErrorText();
        return client;
    }

    // Until the server manager has started, the object answers "not ready".
    HRESULT WaitUntilServing(CBrevaneClient& client, int32_t& version)
    {
        // This start value lets the loop run at all. Any answer other than "not ready", errors
        // included, ends the wait and goes to the caller; at the deadline the caller gets
        // BREVANE_E_NOTREADY.
        HRESULT hr = BREVANE_E_NOTREADY;
        while (hr == BREVANE_E_NOTREADY && CServerProcess::Clock::now() < end) {
            hr = client.Version(version);
            if (hr == BREVANE_E_NOTREADY) std::this_thread::sleep_for(20ms);
        }
        return hr;
    }

    // Members are destroyed in reverse order, so the folders, declared first, outlive the server
    // that works in them.
    CScratchDir dir;
    CScratchDir pam;
    CServerProcess server{dir};
    // Fixed when the fixture is built: waiting for the port and waiting for readiness draw on the
    // same 60 seconds, scaled by TestTime.
    const CServerProcess::Clock::time_point end = CServerProcess::Clock::now() + TestTime(60s);
};

TEST_F(BrevaneConsolePort, TheClientLogsOnToTheRunningServerAndGetsItsVersion)
{
    StartServer();
    const int port = server.ConsolePort(end);
    ASSERT_GT(port, 0) << server.Output();
    auto client = Connect(port);
    ASSERT_EQ(client->Logon("nobody", kNobodyPassword), S_OK) << client->GetLastErrorText() << server.Output();
    int32_t version = 0;
    EXPECT_EQ(WaitUntilServing(*client, version), S_OK);
    EXPECT_EQ(version, 13);

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(30s), std::optional<int>(0)) << server.Output();
    // The client was still connected when the server stopped, and its next call has to report the
    // loss.
    EXPECT_EQ(client->Version(version), BREVANE_E_CONNECTIONLOST);
    EXPECT_TRUE(std::filesystem::exists(dir.File("brevane-rpc.key")));
}

TEST_F(BrevaneConsolePort, QueriesProceduresAndTransfersWorkEndToEnd)
{
    StartServer("EnableSecurityGroups=0\n");
    const int port = server.ConsolePort(end);
    ASSERT_GT(port, 0) << server.Output();
    auto client = Connect(port);
    ASSERT_EQ(client->Logon("root", kRootPassword), S_OK) << client->GetLastErrorText();
    int32_t version = 0;
    ASSERT_EQ(WaitUntilServing(*client, version), S_OK);

    std::string results;
    int32_t retcode = -1;
    // DISTINCT makes the answer 1 however many capability rows the model has, and 0 if the sample
    // termcap did not reach the database.
    EXPECT_EQ(client->SqlQuery("SELECT count(DISTINCT Model) FROM TerminalCapabilities WHERE Model = 'RK-40-100'", 0, 0, results,
                               retcode),
              S_OK);
    // A query has two results: the HRESULT of the call and the return code of the statement. The
    // latter starts at -1 here, so one that was never set fails.
    EXPECT_EQ(retcode, 0);
    CDataTable table;
    ASSERT_EQ(table.FromBuffer(results), 0);
    EXPECT_EQ(table.GetStringAt(0, 0), "1");

    std::string result;
    EXPECT_EQ(client->execute("TerminalDefaults", "", result), S_OK);
    // A procedure's result arrives as the same table bytes as a query's.
    ASSERT_EQ(table.FromBuffer(result), 0);
    EXPECT_GT(table.GetRowCount(), 10);

    const std::string content(30000, 'u');
    std::string name = "upload.bin";
    uint32_t lastblock = 0;
    int32_t id = -1;
    ASSERT_EQ(client->upload_init(name, uint32_t(content.size()), lastblock, id), S_OK);
    ASSERT_GE(id, 0);
    // Starts at a value the test does not expect, so a status left unset is noticed.
    uint8_t status = 9;
    EXPECT_EQ(client->upload(id, 1, content.substr(0, 20000), status), S_OK);
    // Blocks count from 1: the first carried 20000 of the 30000 bytes, this one the other 10000.
    // Status 1 then says the upload is complete.
    EXPECT_EQ(client->upload(id, 2, content.substr(20000), status), S_OK);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(CServerProcess::ReadText(dir.File("tmp/upload.bin")), content);

    name = "termcap.db";
    uint32_t size = 0;
    ASSERT_EQ(client->download_init(name, size, lastblock, id), S_OK);
    ASSERT_GE(id, 0);
    std::string downloaded;
    // The upload left 1 here, with which the loop below would not run once.
    status = 0;
    // Asks for blocks 1, 2, 3 and so on while the status stays 0. The check for 1 afterwards tells
    // a finished file from any other way to end.
    for (uint32_t block = 1; status == 0; ++block) {
        std::string data;
        ASSERT_EQ(client->download(id, block, data, status), S_OK);
        downloaded += data;
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(downloaded, CServerProcess::ReadText(dir.File("termcap.db")));

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(30s), std::optional<int>(0)) << server.Output();
}

TEST_F(BrevaneConsolePort, ChangesWrittenThroughTheConsolePortReachTheConsolesThatAskedForThem)
{
    StartServer("EnableSecurityGroups=0\n");
    const int port = server.ConsolePort(end);
    ASSERT_GT(port, 0) << server.Output();
    auto writer = Connect(port);
    ASSERT_EQ(writer->Logon("root", kRootPassword), S_OK);
    int32_t version = 0;
    ASSERT_EQ(WaitUntilServing(*writer, version), S_OK);

    // Two listeners besides the writer: one will ask for TerminalCommands, the other stays with
    // what consoles get without asking.
    auto commandsConsole = Connect(port);
    auto plainConsole = Connect(port);
    ASSERT_EQ(commandsConsole->Logon("nobody", kNobodyPassword), S_OK);
    ASSERT_EQ(plainConsole->Logon("nobody", kNobodyPassword), S_OK);
    auto commands = std::make_shared<ConsoleSink>();
    auto plain = std::make_shared<ConsoleSink>();
    int32_t commandsCookie = 0, plainCookie = 0;
    ASSERT_EQ(commandsConsole->Advise(commands, commandsCookie), S_OK);
    ASSERT_EQ(plainConsole->Advise(plain, plainCookie), S_OK);
    EXPECT_EQ(commandsConsole->RegisterForCallbacks("TerminalCommands", commandsCookie), S_OK);
    // The cookie was given to the other connection and must be refused. If this registration took
    // effect, the insert below would put a TerminalCommands event first in plain's list, where
    // UnknownUsers is expected.
    EXPECT_EQ(plainConsole->RegisterForCallbacks("TerminalCommands", commandsCookie), E_INVALIDARG);

    std::string results;
    int32_t retcode = -1;
    ASSERT_EQ(writer->SqlQuery("insert into TerminalCommands (TermId, CmdFunction) values (1, 'Reboot')", 0, 0,
                               results, retcode),
              S_OK);
    EXPECT_EQ(commands->WaitFor(1), std::vector<std::string>{"TerminalCommands"});

    // An unknown badge: the server deletes the row at once, and consoles still see the insert.
    ASSERT_EQ(writer->SqlQuery("insert into UnknownUsers (CardId) values ('4711')", 0, 0, results, retcode), S_OK);
    const auto seen = plain->WaitFor(1);
    ASSERT_FALSE(seen.empty());
    // Compares just the 12 letters of the table name, so the event may carry more text after it.
    EXPECT_EQ(seen[0].substr(0, 12), "UnknownUsers");
    CDataTable rows;
    // Deletion runs beside the insert's answer, so the count is polled: at most 100 times with
    // pauses of 50 ms, about five seconds plus the queries. The check after the loop decides.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(writer->SqlQuery("select count(*) from UnknownUsers", 0, 0, results, retcode), S_OK);
        rows.Clear();
        ASSERT_EQ(rows.FromBuffer(results), 0);
        if (rows.GetStringAt(0, 0) == "0") break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(rows.GetStringAt(0, 0), "0");

    // A tree refresh reaches every console within about a second.
    ASSERT_EQ(writer->RefreshTree(), S_OK);
    // Looks through the whole list, since the UnknownUsers event is already in it.
    const auto refreshed = [&] {
        const auto events = plain->Events();
        return std::find(events.begin(), events.end(), "RefreshTree") != events.end();
    };
    // Hides the fixture's end on purpose of this wait: the refresh gets its own bound, counted
    // from now.
    const auto end = CServerProcess::Clock::now() + WaitBound(3s);
    while (!refreshed() && CServerProcess::Clock::now() < end) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(refreshed());

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(30s), std::optional<int>(0)) << server.Output();
}

// A port of the kind that nothing on loopback holds at the moment.
uint16_t FreeLoopbackPort(int type)
{
    // TCP and UDP have separate port numbers, so the port must be tried with the type that will
    // use it. It is released again before returning, so the number is free but not reserved; 0
    // means failure.
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

// The confinement of the systemd unit, as far as a test can impose it without systemd: a mount
// namespace of its own with the root read-only and the install folder writable, no new
// privileges, no capabilities, an unprivileged account.
TEST_F(BrevaneConsolePort, UnderTheUnitsConfinementTheServerServesWritesItsFilesAndStops)
{
    // Making a mount namespace, giving files away and changing the account all need root, so other
    // runs skip the test.
    if (geteuid() != 0 || !std::filesystem::exists("/usr/bin/unshare") || !std::filesystem::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs root, unshare and setpriv to confine the server";
    const passwd* account = getpwnam("nobody");
    ASSERT_NE(account, nullptr);
    // The terminal-server helper answers from a script; its start leaves a marker.
    const std::string helperStarted = dir.File("helper-started");
    std::ofstream(dir.File("helper-script.json"))
        << R"([{"op": "load", "once": ")" << helperStarted << R"(", "reply": {"ok": true, "provided": []}}])";
    // The shell gets the install folder as $0 and the server's command line as $@. Binding the
    // folder onto itself makes it a mount of its own, which stays writable when the root is
    // remounted read-only; private propagation keeps both mounts from the host. The mounts come
    // first because setpriv gives up the rights they need. Each program replaces itself with the
    // next, so the process that was started becomes the server and SIGTERM reaches it directly.
    server.SetLauncher({"/usr/bin/env", "BREVANE_TSHELPER_SCRIPT=" + dir.File("helper-script.json"), "/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                        "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro / && exec setpriv --no-new-privs "
                        "--reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all --bounding-set=-all \"$@\"",
                        dir.File("")});
    // Terminals connect over TCP and TFTP runs over UDP, hence the two socket types.
    const uint16_t terminalPort = FreeLoopbackPort(SOCK_STREAM);
    const uint16_t tftpPort = FreeLoopbackPort(SOCK_DGRAM);
    ASSERT_TRUE(terminalPort && tftpPort);
    // The helper runs from the install folder: the account may not reach the build folder (a
    // clone in a private folder).
    const std::filesystem::path built = std::filesystem::path(BREVANE_EXE).parent_path();
    std::filesystem::copy(built / "brevane-tshelper", dir.File("brevane-tshelper"));
    std::filesystem::copy(built / "tshelper", dir.File("tshelper"), std::filesystem::copy_options::recursive);
    // The script's time limit only catches a hang: a busy machine starts the worker slowly.
    PrepareServer("EnableSecurityGroups=0\nTclTimeLimit=" + std::to_string(TestTimeSeconds(120)) +
                  "\nTerminalPort=" + std::to_string(terminalPort) +
                  "\nTftpPort=" + std::to_string(tftpPort) + "\nTermServHelper=" + dir.File("brevane-tshelper") + "\n");
    std::ofstream(dir.File("boot.txt")) << "served over TFTP\n";
    for (const CScratchDir* folder : {&dir, &pam}) {
        // The test wrote these files as root, but the server runs as nobody and must write here.
        // This has to follow the last file written and precede the start. The recursive walk
        // leaves out the folder itself, so it is changed separately.
        ASSERT_EQ(chown(folder->File("").c_str(), account->pw_uid, account->pw_gid), 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder->File("")))
            ASSERT_EQ(lchown(entry.path().c_str(), account->pw_uid, account->pw_gid), 0) << entry.path();
    }
    server.Start({"--config", server.Settings()});
    const int port = server.ConsolePort(end);
    ASSERT_GT(port, 0) << server.Output();
    auto client = Connect(port);
    ASSERT_EQ(client->Logon("root", kRootPassword), S_OK) << client->GetLastErrorText() << server.Output();
    int32_t version = 0;
    ASSERT_EQ(WaitUntilServing(*client, version), S_OK);

    // The script runs in the server's worker process.
    std::string results;
    int32_t retcode = -1;
    // 6 * 7 is worked out by Tcl, so "42" shows that the script ran and its result came back
    // through SQL.
    ASSERT_EQ(client->SqlQuery("select tclscript('expr {6 * 7}')", 0, 0, results, retcode), S_OK);
    EXPECT_EQ(retcode, 0);
    CDataTable table;
    ASSERT_EQ(table.FromBuffer(results), 0);
    EXPECT_EQ(table.GetStringAt(0, 0), "42");

    // A known terminal boots over 2031 and fetches a file over TFTP.
    const char* const mac = "02:cc:00:00:00:01";
    // Terminals holds one row per attribute, tied together by the id 500, which is also the node
    // in Tree. The model and MAC must match what the simulated terminal sends below.
    for (const std::string& statement :
         {std::string("insert into Tree (TerminalId, ParentId) values (500, 0)"),
          std::string("insert into Terminals (TerminalId, Attribute, Value) values (500, 'Name', 'Confined1'), "
                      "(500, 'Type', 'Terminal'), (500, 'Model', 'RK-40-100'), (500, 'MAC', '") + mac + "')"}) {
        ASSERT_EQ(client->SqlQuery(statement, 0, 0, results, retcode), S_OK);
        ASSERT_EQ(retcode, 0) << statement;
    }
    termsim::SimOptions terminal;
    // The free port from the settings, so a server already on the usual port does not disturb the
    // test.
    terminal.port = terminalPort;
    terminal.receiveTimeoutMs = 10000;
    termsim::BootScript boot;
    boot.mac = mac;
    boot.model = "RK-40-100";
    boot.protocolText = "v03.10";
    const termsim::BootResult booted = termsim::RunBootDialogue(terminal, boot);
    EXPECT_TRUE(booted.ok) << booted.error << server.Output();
    // A folder of its own, because the install folder holds the original boot.txt and the
    // comparison must read the fetched copy.
    CScratchDir downloads;
    const std::string fetch = "curl -sS --fail -o '" + downloads.File("boot.txt") + "' tftp://127.0.0.1:" +
                              std::to_string(tftpPort) + "/boot.txt";
    // Status 0 means curl itself succeeded; --fail and the comparison below guard against an empty
    // or wrong file.
    EXPECT_EQ(std::system(fetch.c_str()), 0);
    EXPECT_EQ(CServerProcess::ReadText(downloads.File("boot.txt")), "served over TFTP\n");

    // A terminal server's monitor starts the helper.
    ASSERT_EQ(client->SqlQuery("insert into TerminalServers (Name, HostName) values ('confined', '127.0.0.1')", 0, 0,
                               results, retcode),
              S_OK);
    EXPECT_EQ(retcode, 0);
    // The monitor starts at a housekeeping pass after the row; its own bound, not what is left of
    // the test's, which a busy machine's start and boot may have used up.
    const auto helperEnd = CServerProcess::Clock::now() + WaitBound(60s);
    while (!std::filesystem::exists(helperStarted) && CServerProcess::Clock::now() < helperEnd)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(std::filesystem::exists(helperStarted)) << server.Output();

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(30s), std::optional<int>(0)) << server.Output();
    // Checked only after the process has ended, when nothing writes to the files any more. SQLite
    // answers the single word "ok" if it finds no damage.
    for (const char* file : {"Corviskline.db", "CKHistory.db", "Corviskline.db.bak"})
        EXPECT_EQ(QueryScalar(dir.File(file), "pragma integrity_check"), "ok") << file;
}

}  // namespace
