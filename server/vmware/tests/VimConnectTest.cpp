// Login, session and transport limits of the vCenter client against the test vCenter.
#include "LogFile.h"
#include "VimTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/UniqueFd.h"
#include "testing/TestTime.h"

using namespace std::chrono;

namespace
{
// Each test runs a real client against the simulator, switches a fault on through a control
// operation where it needs one, and then checks the client's result together with its last error
// code or text.
class VimConnectTest : public VimSimulatorTest
{
};

// Runs under ThreadSanitizer too (make tsan picks suites named ...Wait...).
class VimAbortWaitTest : public VimSimulatorTest
{
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}

TEST_F(VimConnectTest, LoginKeepsASessionUntilLogoutOrTheServerEndsIt)
{
    auto server = Login();
    ASSERT_TRUE(server);
    EXPECT_EQ(server->IsConnected(), 1);
    EXPECT_NE(server->GetSessionText(), "");

    // The session ends on the server's side without a call from the client, so the 0 that follows
    // cannot come from the remembered login alone.
    m_sim.Control(R"({"op": "end_sessions"})");
    EXPECT_EQ(server->IsConnected(), 0);
    EXPECT_EQ(server->GetSessionText(), "");

    ASSERT_GT(server->Connect(m_sim.Address(), "vcuser", "vcpass"), 0);
    server->Disconnect();
    EXPECT_EQ(server->IsConnected(), 0);
    // The simulator's list of calls shows that Disconnect really logged out at the server and did
    // not just forget the session locally.
    EXPECT_NE(m_sim.Control(R"({"op": "calls"})").find("\"Logout\""), std::string::npos);
}

TEST_F(VimConnectTest, RefusedLoginsGiveZeroWithTheFaultText)
{
    auto server = CreateVimServer();
    ASSERT_TRUE(server);
    EXPECT_EQ(server->Connect(m_sim.Address(), "vcuser", "wrong"), 0);
    EXPECT_EQ(server->GetLastErrorCode(), VIM_FAULT);
    EXPECT_EQ(server->GetLastErrorText(), "Cannot complete login due to an incorrect user name or password.");

    m_sim.Control(R"({"op": "refuse_logins"})");
    // The password is right this time; the refusal comes from the simulator's switch, so a valid
    // login that is turned down must also leave no session.
    EXPECT_EQ(server->Connect(m_sim.Address(), "vcuser", "vcpass"), 0);
    EXPECT_EQ(server->IsConnected(), 0);
}

TEST_F(VimConnectTest, AddressesOtherThanAHostOrIpLiteralBuildNoUrl)
{
    const std::string port = std::to_string(m_sim.SoapPort());
    // Each address breaks one rule: plain http, a query, a user name, a path other than /sdk, a
    // blank in the host, no host, port 0, an unclosed bracket, a host label with hyphens at its
    // ends, and a line break. The one with "#" ends in /sdk as text although its path is /evil, so
    // a check of the ending alone would let it through.
    for (const std::string& address : std::vector<std::string>{"http://127.0.0.1:" + port + "/sdk", "https://127.0.0.1:" + port + "/sdk?x=1", "https://user@127.0.0.1:" + port + "/sdk",
          "https://127.0.0.1:" + port + "/evil#/sdk", "https://a b/sdk", "https:///sdk", "https://127.0.0.1:0/sdk",
          "https://[::1/sdk", "https://-bad-.example/sdk", "https://127.0.0.1:" + port + "/sdk\r\nX: y"}) {
        SCOPED_TRACE(address);
        auto server = CreateVimServer();
        EXPECT_EQ(server->Connect(address, "vcuser", "vcpass"), 0);
        EXPECT_EQ(server->GetLastErrorCode(), VIM_INVALID_ADDRESS);
        EXPECT_EQ(server->GetLastErrorText(), "Invalid vCenter address");
    }
    // The empty list shows that the addresses were turned down before any request was sent, even
    // those that name the simulator's own port.
    EXPECT_EQ(m_sim.Control(R"({"op": "calls"})"), R"({"calls": []})");
}

TEST_F(VimConnectTest, UnknownCertificatesAreRefused)
{
    // Drops the fixture's settings first, so that the ones made next, which name no CA file, are
    // those the client reads.
    m_settings.reset();
    // The time-out only catches a hang; a busy machine's handshake may take seconds.
    CTempSettings noCaFile("VCenterConnectTimeout=" + std::to_string(TestTimeSeconds(30)));
    auto server = CreateVimServer();
    EXPECT_EQ(server->Connect(m_sim.Address(), "vcuser", "vcpass"), 0);
    EXPECT_EQ(server->GetLastErrorCode(), VIM_TLS_FAILED) << server->GetLastErrorText();
}

TEST_F(VimConnectTest, CheckingOffLogsAWarningAtEachLogin)
{
    const std::string log = m_scratch.File("vim.log");
    // Set before the login so that the first warning is caught too.
    GetLogFile().SetFileNamePattern(log);
    UseSettings("VCenterVerifyTLS=0\nVCenterCAFile=");
    auto server = Login();
    server->Connect(m_sim.Address(), "vcuser", "vcpass");
    GetLogFile().Close();
    const std::string text = ReadFile(log);
    const std::string warning = "is not checked (VCenterVerifyTLS is 0)";
    const size_t first = text.find(warning);
    ASSERT_NE(first, std::string::npos) << text;
    // The search goes on past the first match, because the warning has to appear once for each of
    // the two logins.
    EXPECT_NE(text.find(warning, first + 1), std::string::npos);
}

TEST_F(VimConnectTest, NoPasswordReachesTheLog)
{
    const std::string log = m_scratch.File("vim.log");
    GetLogFile().SetFileNamePattern(log);
    // Turns on every kind of log line, since a password could slip into any of them. The log
    // object is shared by the whole program, so the mask is set back to 0 below.
    GetLogFile().SetEnabledMask(0xFFFFFFFF);
    UseSettings("VCenterVerifyTLS=0");
    auto server = CreateVimServer();
    // A refused login and a successful one take different paths, and neither may write its
    // password.
    server->Connect(m_sim.Address(), "vcuser", "s3cret-Pa55");
    server->Connect(m_sim.Address(), "vcuser", "vcpass");
    server->Disconnect();
    GetLogFile().Close();
    GetLogFile().SetEnabledMask(0);
    const std::string text = ReadFile(log);
    // Without this check an empty log would pass the two searches below and prove nothing.
    EXPECT_NE(text, "");
    EXPECT_EQ(text.find("s3cret-Pa55"), std::string::npos);
    EXPECT_EQ(text.find("vcpass"), std::string::npos);
}

TEST_F(VimConnectTest, UnreachableServerFailsWithinTheConnectTimeout)
{
    // A listener whose queue is full drops further connection attempts unanswered.
    CUniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(listener.Get(), 0), 0);
    // The port was left at 0 for the kernel to choose; this call puts the chosen one into the
    // address that the fillers and the client connect to.
    ASSERT_EQ(getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<CUniqueFd> fillers;
    for (int i = 0; i < 3; ++i) {
        // Non-blocking, because a connection that finds the queue full would otherwise hold up the
        // test itself. The descriptors stay in the vector so that the connections remain open and
        // keep the queue full.
        fillers.emplace_back(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        connect(fillers.back().Get(), reinterpret_cast<sockaddr*>(&address), length);
    }
    // Until the accept queue is full (for a listener the kernel reports its length as tcpi_unacked
    // and its limit as tcpi_sacked).
    const auto full = [&listener] {
        tcp_info info{};
        socklen_t size = sizeof info;
        // The comparison is strict because Linux admits one connection more than the limit: with a
        // limit of 0 the queue is full at one waiting connection, 1 > 0.
        return getsockopt(listener.Get(), IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_unacked > info.tcpi_sacked;
    };
    const auto filling = steady_clock::now() + WaitBound(seconds(10));
    while (!full() && steady_clock::now() < filling) std::this_thread::sleep_for(milliseconds(5));
    ASSERT_TRUE(full());
    UseSettings("VCenterConnectTimeout=1");
    auto server = CreateVimServer();
    const auto start = steady_clock::now();
    EXPECT_EQ(server->Connect("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/sdk", "vcuser", "vcpass"), 0);
    // Well short of the kernel's own connect time-out of about two minutes.
    EXPECT_LT(steady_clock::now() - start, WaitBound(seconds(4)));
    EXPECT_EQ(server->GetLastErrorCode(), VIM_TIMEOUT) << server->GetLastErrorText();
}

TEST_F(VimConnectTest, AHangingCallEndsAtTheRequestTimeout)
{
    // Long enough for the login on a busy machine.
    UseSettings("VCenterRequestTimeout=" + std::to_string(TestTimeSeconds(20)));
    auto server = Login();
    // Switched on only after the login, so that GetInventory is the call that meets it.
    m_sim.Control(R"({"op": "hang", "method": "RetrievePropertiesEx", "seconds": 120})");
    const auto start = steady_clock::now();
    EXPECT_THROW(server->GetInventory(), CVimError);
    // At its time-out, not at the answer two minutes on.
    EXPECT_LT(steady_clock::now() - start, seconds(120));
}

TEST_F(VimAbortWaitTest, AbortFromAnotherThreadEndsTheRunningCallAndLaterOnes)
{
    auto server = Login();
    m_sim.Control(R"({"op": "hang", "method": "RetrievePropertiesEx", "seconds": 120})");
    // The abort comes once the call hangs in the test vCenter.
    const auto retrievals = [this] {
        const std::string calls = m_sim.Control(R"({"op": "calls"})");
        const std::string method = "\"RetrievePropertiesEx\"";
        size_t count = 0;
        for (size_t at = calls.find(method); at != std::string::npos; at = calls.find(method, at + 1)) ++count;
        return count;
    };
    // The count is taken before the call under test, so that earlier retrievals are not mistaken
    // for the hanging one.
    const size_t before = retrievals();
    std::atomic<steady_clock::rep> abortedAt{0};
    std::thread aborter([&] {
        // If the call is never seen, the abort still comes after this bound, so the main thread is
        // not left waiting out the hang.
        const auto end = steady_clock::now() + WaitBound(seconds(20));
        while (retrievals() == before && steady_clock::now() < end) std::this_thread::sleep_for(milliseconds(10));
        // Noted before Abort is called, so the time measured below includes the abort itself. It
        // is kept as a plain tick count, which an atomic can hold, and turned back into a time
        // point after the join.
        abortedAt = steady_clock::now().time_since_epoch().count();
        server->Abort();
    });
    try {
        server->GetInventory();
        ADD_FAILURE() << "the call was not aborted";
    } catch (const CVimError& error) {
        EXPECT_EQ(error.Code(), VIM_ABORTED);
    }
    // Taken before the join, so that waiting for the other thread does not count as part of the
    // call.
    const auto ended = steady_clock::now();
    aborter.join();
    // The code says the abort ended it; the bound only catches a hang.
    EXPECT_LT(ended - steady_clock::time_point(steady_clock::duration(abortedAt.load())), WaitBound(seconds(2)));
    // The abort is lasting: a later call fails with the same code. This one reports it through a
    // null result and the last error, whereas GetInventory throws.
    EXPECT_EQ(server->RenameObject("VirtualMachine", "vm-10", "x"), nullptr);
    EXPECT_EQ(server->GetLastErrorCode(), VIM_ABORTED);
}

TEST_F(VimConnectTest, RepliesOverTheLimitAreRefused)
{
    auto server = Login();
    // The size is 100 * 1024 * 1024 bytes, or 100 MiB.
    m_sim.Control(R"({"op": "big", "method": "RetrievePropertiesEx", "bytes": 104857600})");
    try {
        server->GetInventory();
        ADD_FAILURE() << "the reply was accepted";
    } catch (const CVimError& error) {
        EXPECT_EQ(error.Code(), VIM_REPLY_TOO_LARGE);
    }
    // The refusal costs only that one call; the same client can read the inventory straight
    // afterwards without a new login.
    EXPECT_TRUE(server->GetInventory());
}
