#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "HelperBackend.h"
#include "LogFile.h"
#include "testing/BuildPath.h"
#include "testing/ScratchDir.h"
#include "testing/TestTime.h"
#include "TSAPI.h"
#include "WMIServer.h"

namespace
{
using Clock = std::chrono::steady_clock;

// A call deadline no broken or aborted call may come near, however loaded the machine: a call
// that ends within half of it ended for its own reason, not by the deadline.
constexpr int kFarDeadlineMs = 60000;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char* const kLoad =
    R"({"op": "load", "reply": {"ok": true, "provided": ["WTSEnumerateSessionsA", "WTSFreeMemory",
    "WTSQuerySessionInformationA", "WTSLogoffSession", "WTSDisconnectSession", "WTSOpenServerA", "WTSCloseServer",
    "WTSEnumerateProcessesA", "WTSSendMessageA", "WTSEnumerateServersA", "WTSTerminateProcess"]}})";

// Runs the real helper on a script of answers in place of the servers.
class HelperBackendTest : public ::testing::Test
{
protected:
    void Script(const std::string& entries)
    {
        const std::string path = scratch.File("script.json");
        std::ofstream(path) << "[" << kLoad << "," << entries << "]";
        setenv("BREVANE_TSHELPER_SCRIPT", path.c_str(), 1);
    }
    std::string Marker(const std::string& name) { return scratch.File(name); }
    void TearDown() override { unsetenv("BREVANE_TSHELPER_SCRIPT"); }

    static bool Gone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

    CScratchDir scratch;
};

TEST_F(HelperBackendTest, HangFailsAfterTheDeadlineAndTheNextCallStartsAnewHelper)
{
    Script(R"({"op": "wmi.connect", "action": "hang", "once": ")" + Marker("hang") + R"("},
              {"op": "wmi.connect", "reply": {"hr": 0, "handle": 7}},
              {"op": "wmi.blanket", "reply": {"hr": 0, "level": 6}},
              {"op": "wmi.secure", "reply": {"hr": 0}})");
    // The deadline also bounds the new helper's start, which a busy machine slows.
    const auto deadline = TestTime(std::chrono::seconds(10));
    auto backend = std::make_shared<CHelperBackend>(TSHELPER, static_cast<int>(deadline.count()));
    WMIServer wmi(backend, "ts1", "", "admin", "pw");
    const auto start = Clock::now();
    EXPECT_EQ(wmi.Connect(), RPC_E_SERVER_UNAVAILABLE);
    EXPECT_GE(Clock::now() - start, deadline);
    EXPECT_EQ(backend->Process().Pid(), -1);
    const uint64_t generation = backend->Process().Generation();
    EXPECT_EQ(wmi.Connect(), S_OK);
    EXPECT_EQ(backend->Process().Generation(), generation + 1);
}

TEST_F(HelperBackendTest, BrokenHelpersFailCleanly)
{
    struct Case
    {
        const char* name;
        const char* action;
    };
    const Case cases[] = {{"crash", "crash"}, {"17 MiB frame", "huge"}, {"garbage", "garbage"}};
    for (const Case& c : cases)
    {
        Script(std::string(R"({"op": "wts.open", "action": ")") + c.action + R"("})");
        auto backend = std::make_shared<CHelperBackend>(TSHELPER, kFarDeadlineMs);
        TermServBackend ports{backend, backend, backend, [] {}};
        CTSAPI api(ports, "ts1", "", "");
        const auto start = Clock::now();
        EXPECT_FALSE(api.OpenServer()) << c.name;
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kFarDeadlineMs / 2)) << c.name;
        EXPECT_EQ(api.GetLastError(), kWin32RpcServerUnavailable) << c.name;
        EXPECT_EQ(backend->Process().Pid(), -1) << c.name;
    }
}

TEST_F(HelperBackendTest, HandlesOfAKilledHelperAreStale)
{
    Script(R"({"op": "wts.open", "reply": {"ok": true, "handle": 3}},
              {"op": "wts.sessions", "action": "crash"})");
    auto backend = std::make_shared<CHelperBackend>(TSHELPER, 5000);
    CTSAPI api({backend, backend, backend, [] {}}, "ts1", "", "");
    ASSERT_TRUE(api.OpenServer());
    WTSSessionList sessions;
    EXPECT_FALSE(api.EnumerateSessions(sessions, true));
    EXPECT_EQ(api.GetLastError(), kWin32RpcServerUnavailable);
    EXPECT_FALSE(api.EnumerateSessions(sessions, true));
    EXPECT_EQ(api.GetLastError(), kWin32InvalidHandle);
}

TEST_F(HelperBackendTest, AnswersAreDecoded)
{
    // "RDP" and "Console" as UTF-16LE; the count claims more entries than there are.
    Script(R"({"op": "wts.open", "reply": {"ok": true, "handle": 3}},
              {"op": "wts.sessions", "reply": {"ok": true, "count": 9, "sessions": [
                  {"id": 0, "station": "43006f006e0073006f006c006500", "state": 0},
                  {"id": 4, "station": "52004400500000005800", "state": 4}]}},
              {"op": "wts.query", "reply": {"ok": true, "value": "6100"}},
              {"op": "wts.query", "reply": {"ok": false, "error": 7}})");
    auto backend = std::make_shared<CHelperBackend>(TSHELPER, 5000);
    std::vector<WtsSessionEntry> sessions;
    uint32_t error = 0;
    const WtsHandle handle = backend->OpenServer("ts1", error);
    ASSERT_NE(handle, 0);
    ASSERT_TRUE(backend->EnumerateSessions(handle, sessions, error));
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].stationName, "Console");
    EXPECT_EQ(sessions[1].stationName, "RDP");
    EXPECT_EQ(sessions[1].state, 4);
    std::vector<uint8_t> value;
    EXPECT_TRUE(backend->QuerySessionInformation(handle, 4, 5, value, error));
    EXPECT_EQ(value, (std::vector<uint8_t>{0x61, 0}));
    EXPECT_FALSE(backend->QuerySessionInformation(handle, 4, 5, value, error));
    EXPECT_EQ(error, 7u);
}

TEST_F(HelperBackendTest, PasswordTravelsOnlyThroughThePipe)
{
    const std::string password = "s3cret-Pa55";
    Script(R"({"op": "net.add", "expect": {"user": "CORP\\admin", "password": ")" + password +
           R"("}, "reply": {"error": 0}}, {"op": "wts.open", "action": "hang", "once": ")" + Marker("opening") +
           R"("})");
    const std::string logPattern = scratch.File("helper.log");
    GetLogFile().SetFileNamePattern(logPattern);
    const uint32_t mask = GetLogFile().GetEnabledMask();
    GetLogFile().SetEnabledMask(0xFFFFFFFF);
    auto backend = std::make_shared<CHelperBackend>(TSHELPER, kFarDeadlineMs);
    CTSAPI api({backend, backend, backend, [backend] { backend->Process().Abort(); }}, "ts1", "CORP", "admin",
               password);
    EXPECT_EQ(api.ConnectShares(), 0u);

    std::thread opener([&] { api.OpenServer(); });
    // The helper marks the open it then hangs in.
    const auto opening = Clock::now() + std::chrono::milliseconds(kFarDeadlineMs / 2);
    while (!std::filesystem::exists(Marker("opening")) && Clock::now() < opening)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const pid_t pid = backend->Process().Pid();
    ASSERT_GT(pid, 0);
    std::string cmdline;
    std::string environ;
    cmdline = ReadAll("/proc/" + std::to_string(pid) + "/cmdline");
    environ = ReadAll("/proc/" + std::to_string(pid) + "/environ");
    ASSERT_FALSE(cmdline.empty());
    // An abort ends the blocked call at once.
    const auto start = Clock::now();
    backend->Process().Abort();
    opener.join();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kFarDeadlineMs / 2));
    EXPECT_TRUE(Gone(pid));
    EXPECT_EQ(cmdline.find(password), std::string::npos);
    EXPECT_EQ(environ.find(password), std::string::npos);
    EXPECT_EQ(ReadAll(logPattern).find(password), std::string::npos);
    GetLogFile().SetEnabledMask(mask);
    GetLogFile().Close();
}

TEST_F(HelperBackendTest, MissingHelperProvidesNothing)
{
    CTSAPI api(MakeHelperBackend(scratch.File("no-such-helper"), 1000), "ts1", "", "");
    EXPECT_FALSE(api.OpenServer());
    EXPECT_EQ(api.GetLastError(), kWin32ModuleNotFound);
}

TEST_F(HelperBackendTest, DomainServerListHasNoRoute)
{
    Script("{}");
    CTSAPI api(MakeHelperBackend(TSHELPER, 5000));
    ASSERT_TRUE(api.OpenServer());
    WTSServerList servers;
    EXPECT_FALSE(api.EnumerateServers("PLANT", servers));
    EXPECT_EQ(api.GetLastError(), kWin32NotSupported);
    EXPECT_TRUE(servers.empty());
}
}  // namespace
