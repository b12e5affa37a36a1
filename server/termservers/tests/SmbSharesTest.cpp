// Share log-ons through the real helper against a real smbd. The server runs in a private network
// namespace made by the test command (run-in-netns.sh), so it can own port 445 on loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "HelperBackend.h"
#include "LoopbackServer.h"
#include "TSAPI.h"
#include "testing/BuildPath.h"
#include "testing/ScratchDir.h"

namespace
{
// Runs the words through a shell, each in single quotes, so an argument must not contain a single
// quote. The input goes to the program's stdin, and pclose ends it and waits. The result is a wait
// status, not an exit code: 0 is a normal exit with 0, while exit code 1 shows as 256 on Linux.
int RunWithInput(const std::vector<std::string>& args, const std::string& input = "")
{
    std::string command;
    for (const std::string& arg : args) command += "'" + arg + "' ";
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe) return -1;
    fwrite(input.data(), 1, input.size(), pipe);
    return pclose(pipe);
}

class SmbShares : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so nothing tries to
        // take port 445 outside the namespace.
        if (!getenv("BREVANE_PRIVATE_NETNS")) GTEST_SKIP() << "needs the private network namespace of run-in-netns.sh";
        for (const char* dir : {"private", "lock", "state", "cache", "pid", "ncalrpc", "c"})
            std::filesystem::create_directory(scratch.File(dir));
        const std::string conf = scratch.File("smb.conf");
        std::ofstream(conf) << "[global]\n  smb ports = 445\n  interfaces = 127.0.0.1\n  bind interfaces only = yes\n"
                            << "  private dir = " << scratch.File("private") << "\n  lock directory = "
                            << scratch.File("lock") << "\n  state directory = " << scratch.File("state")
                            << "\n  cache directory = " << scratch.File("cache")
                            << "\n  pid directory = " << scratch.File("pid")
                            << "\n  ncalrpc dir = " << scratch.File("ncalrpc")
                            << "\n  passdb backend = tdbsam:" << scratch.File("private/passdb.tdb")
                            << "\n  log file = " << scratch.File("smbd.log")
                            << "\n  server role = standalone server\n  disable netbios = yes\n  map to guest = never\n"
                            << "  load printers = no\n  printcap name = /dev/null\n"
                            << "[c$]\n  path = " << scratch.File("c") << "\n  read only = yes\n"
                            << "[refused]\n  path = " << scratch.File("c") << "\n  valid users = root\n";
        std::random_device random;
        password = "Pw-" + std::to_string(random()) + std::to_string(random());
        // Adds the account to the passdb named in the configuration before smbd starts with it.
        // With -s the tool reads the new password and its repeat from stdin, hence the two lines.
        ASSERT_EQ(RunWithInput({"smbpasswd", "-c", conf, "-a", "-s", "nobody"}, password + "\n" + password + "\n"), 0);
        // Its own process group: smbd signals its group when it stops.
        ASSERT_TRUE(smbd.Start({"smbd", "--foreground", "--no-process-group", "--configfile=" + conf}, 445));
    }

    uint32_t Connect(const std::string& user, const std::string& pass)
    {
        CTSAPI api(MakeHelperBackend(TSHELPER, 30000), "127.0.0.1", user, pass);
        return api.ConnectShares();
    }

    // Members are destroyed in reverse order, so smbd goes before the scratch directory that holds
    // its files.
    CScratchDir scratch;
    std::string password;
    CLoopbackServer smbd;
};

TEST_F(SmbShares, LogOnCodes)
{
    EXPECT_EQ(Connect("nobody", password), 0u);
    EXPECT_EQ(Connect("", ""), 0u);
    EXPECT_EQ(Connect("nobody", "wrong"), kWin32LogonFailure);

    auto backend = MakeHelperBackend(TSHELPER, 30000);
    // One backend takes these calls in turn: the refused ones must not spoil the later c$ log-on,
    // and the cancel needs that log-on to have something to remove.
    EXPECT_EQ(backend.shares->AddConnection("\\\\127.0.0.1\\missing", std::string("nobody"), password),
              kWin32BadNetName);
    EXPECT_EQ(backend.shares->AddConnection("\\\\127.0.0.1\\refused", std::string("nobody"), password),
              kWin32AccessDenied);
    EXPECT_EQ(backend.shares->AddConnection("\\\\127.0.0.1\\c$", std::string("nobody"), password), 0u);
    EXPECT_EQ(backend.shares->CancelConnection("\\\\127.0.0.1\\c$"), 0u);
    EXPECT_EQ(backend.shares->AddConnection("\\\\127.0.0.2\\ipc$", std::nullopt, std::nullopt), kWin32BadNetPath);
}
// smbd has no terminal services: opening the server's WinStation pipe fails cleanly, over the share
// log-on's session, over an anonymous one and with no server at all, and the helper keeps answering.
TEST_F(SmbShares, WinStationPipeAbsent)
{
    for (const std::string user : {"nobody", ""})
    {
        SCOPED_TRACE(user);
        CTSAPI api(MakeHelperBackend(TSHELPER, 30000), "127.0.0.1", user, user.empty() ? "" : password);
        EXPECT_FALSE(api.OpenServer());
        EXPECT_EQ(api.GetLastError(), kWin32RpcServerUnavailable);
        EXPECT_EQ(api.ConnectShares(), 0u);
    }
    auto backend = MakeHelperBackend(TSHELPER, 30000);
    for (const char* server : {"127.0.0.1", "127.0.0.2"})
    {
        uint32_t error = 0;
        // error starts at 0, so the expected code must come from the call itself.
        EXPECT_EQ(backend.wts->OpenServer(server, error), 0) << server;
        EXPECT_EQ(error, kWin32RpcServerUnavailable) << server;
    }
    EXPECT_EQ(backend.shares->AddConnection("\\\\127.0.0.1\\ipc$", std::nullopt, std::nullopt), 0u);
}
}  // namespace
