#include "FakeBrevane.h"
#include "LogFile.h"
#include "RawStub.h"
#include "RpcSessions.h"
#include "testing/RpcTestServer.h"
#include "testing/StreamEnds.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

class NullSink final : public IBrevaneEvents30
{
public:
    HRESULT DBChanged(const std::vector<std::string>&) override { return S_OK; }
    HRESULT RefreshTree(int32_t) override { return S_OK; }
    HRESULT DisplayMessage(const std::string&, const std::string&, int32_t, int32_t) override { return S_OK; }
};

class RpcServerTest : public ::testing::Test
{
protected:
    CFakeBrevane brevane;
    CEventSinkList sinks;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(RpcServerTest, LogonGivesASessionWhoseCallsRunAsTheAccount)
{
    CRpcTestServer server(brevane, sinks);
    struct Case
    {
        const char* user;
        const char* password;
        const char* caller;
    } cases[] = {{"root", kRootPassword, "root/0"}, {"nobody", kNobodyPassword, "nobody/65534"}};
    for (const auto& c : cases) {
        auto client = server.LogOn(c.user, c.password);
        std::string name;
        EXPECT_EQ(client->GetComUserName(name), S_OK);
        EXPECT_EQ(name, c.caller);
        int32_t version = 0;
        EXPECT_EQ(client->Version(version), S_OK);
        EXPECT_EQ(version, 13);
    }
}

TEST_F(RpcServerTest, RefusedLogonsGiveNoSessionAndAreLoggedWithoutThePassword)
{
    CScratchDir logDir;
    GetLogFile().SetFileNamePattern(logDir.File("rpc.log"));
    GetLogFile().Close();
    CRpcTestServer server(brevane, sinks);
    struct Case
    {
        std::string user;
        std::string password;
        HRESULT expected;
    } cases[] = {
        {"nobody", "Wrong-Password-77", E_ACCESSDENIED},
        {"root", kNobodyPassword, E_ACCESSDENIED},
        {"no-such-user-x", "Wrong-Password-77", E_ACCESSDENIED},
        {"nobody", "", E_ACCESSDENIED},
        {"", "Wrong-Password-77", E_INVALIDARG},
        {std::string(257, 'a'), "Wrong-Password-77", E_INVALIDARG},
        {"nobody", std::string(1025, 'p'), E_INVALIDARG},
        {"nob\nody", "Wrong-Password-77", E_INVALIDARG},
        {"nobody", std::string("Wrong-Password-77\0x", 19), E_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user.substr(0, 20));
        auto client = server.Connect();
        EXPECT_EQ(client->Logon(c.user, c.password), c.expected);
        int32_t version = 0;
        EXPECT_EQ(client->Version(version), E_ACCESSDENIED);
        EXPECT_EQ(version, 0);
    }
    GetLogFile().Close();
    const std::string log = ReadAll(logDir.File("rpc.log"));
    EXPECT_NE(log.find("Logon of \"nobody\" from ipv4:127.0.0.1:"), std::string::npos) << log;
    EXPECT_NE(log.find("Logon of \"nob?ody\""), std::string::npos) << log;
    EXPECT_EQ(log.find("Wrong-Password"), std::string::npos);
    EXPECT_EQ(log.find(kNobodyPassword), std::string::npos);
}

TEST_F(RpcServerTest, ForgedMissingAndExpiredTokensAreRefused)
{
    CRpcTestServer server(brevane, sinks, [](CRpcServerOptions& o) {
        o.sessionIdleLimit = [] { return std::chrono::duration_cast<std::chrono::seconds>(TestTime(std::chrono::seconds(1))); };
    });
    const auto stub = RawStub(server.Address(), server.File("brevane-rpc.crt"));
    for (const char* token : {"", "00", "forged-token-0123456789abcdef"}) {
        grpc::ClientContext context;
        if (*token) context.AddMetadata("brevane-session", token);
        brevane::VersionReply reply;
        EXPECT_EQ(stub->Version(&context, brevane::Empty(), &reply).error_code(), grpc::StatusCode::UNAUTHENTICATED);
        EXPECT_FALSE(reply.has_version());
    }

    auto client = server.LogOn("nobody", kNobodyPassword);
    int32_t version = 0;
    EXPECT_EQ(client->Version(version), S_OK);
    std::this_thread::sleep_for(TestTime(std::chrono::milliseconds(1100)));
    version = 0;
    EXPECT_EQ(client->Version(version), E_ACCESSDENIED);
    EXPECT_EQ(version, 0);
}

TEST(RpcSessionsTest, UseKeepsATokenAliveAndIdleOnesGo)
{
    auto now = std::chrono::steady_clock::time_point();
    auto limit = std::chrono::seconds(10);
    CRpcSessions sessions([&] { return limit; }, [&] { return now; });
    const std::string a = sessions.Create({"root", 0}).token;
    const std::string b = sessions.Create({"nobody", 65534}).token;
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, b);
    for (int i = 0; i < 3; ++i) {
        now += std::chrono::seconds(8);
        ASSERT_TRUE(sessions.Find(a));
    }
    EXPECT_EQ(sessions.Find(a)->userName, "root");
    EXPECT_FALSE(sessions.Find(b));
    EXPECT_FALSE(sessions.Find(a.substr(0, 63)));
    // A changed limit holds for the sessions there are.
    now += std::chrono::seconds(6);
    limit = std::chrono::seconds(5);
    EXPECT_FALSE(sessions.Find(a));
}

TEST_F(RpcServerTest, AnAccountsLogonPastItsBoundEndsOnlyASessionOutOfUseAndSaysWhy)
{
    using namespace std::chrono_literals;
    struct Case
    {
        const char* name;
        // How long one of the account's consoles made no call while the others kept calling.
        std::chrono::minutes unusedFor;
        // That console closed its event stream, and then called again or not.
        bool closesStream;
        bool callsAgain;
        // Why that console's session was ended, or null when it stays.
        const char* why;
    } cases[] = {
        {"every console in use", 0min, false, false, nullptr},
        {"one console quiet, but within the window", CRpcSessions::kInUseWindow - 1min, false, false, nullptr},
        {"one console quiet past the window", CRpcSessions::kInUseWindow + 1min, false, false, "it had made no call for"},
        {"one console closed", 0min, true, false, "its event stream had closed"},
        {"one console closed its event stream and called again", 0min, true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int64_t> shiftMinutes{0};
        CEventSinkList streams;
        CRpcTestServer server(brevane, streams, [&](CRpcServerOptions& o) {
            o.sessionClock = [&] { return std::chrono::steady_clock::now() + std::chrono::minutes(shiftMinutes.load()); };
        });
        auto other = server.LogOn("root", kRootPassword);
        CStreamEnds ends;
        std::vector<std::unique_ptr<CBrevaneClient>> consoles;
        for (size_t i = 0; i < CRpcSessions::kMaxAccountSessions; ++i) consoles.push_back(server.LogOn("daemon", kDaemonPassword));
        const size_t quiet = 3;
        int32_t cookie = 0;
        ASSERT_EQ(consoles[quiet]->Advise(std::make_shared<NullSink>(), cookie, ends.Callback()), S_OK);
        if (c.closesStream) {
            ASSERT_EQ(consoles[quiet]->Unadvise(cookie), S_OK);
            // The server has let the stream go once its slot is free.
            const auto bound = std::chrono::steady_clock::now() + WaitBound(30s);
            while (streams.GetLiveCount() != 0 && std::chrono::steady_clock::now() < bound)
                std::this_thread::sleep_for(10ms);
            ASSERT_EQ(streams.GetLiveCount(), 0u);
        }
        shiftMinutes += c.unusedFor.count();
        int32_t version = 0;
        for (size_t i = 0; i < consoles.size(); ++i) {
            if (i == quiet && !c.callsAgain) continue;
            ASSERT_EQ(consoles[i]->Version(version), S_OK);
        }

        auto late = server.Connect();
        const HRESULT logon = late->Logon("daemon", kDaemonPassword);
        if (c.why) {
            EXPECT_EQ(logon, S_OK);
            EXPECT_EQ(late->Version(version), S_OK);
        } else {
            EXPECT_EQ(logon, E_FAIL);
            EXPECT_NE(late->GetLastErrorText().find("\"daemon\" has 16 consoles logged on and in use"), std::string::npos)
                << late->GetLastErrorText();
        }
        // The consoles in use go on; the quiet one either goes on or hears why it cannot, at once
        // on its event stream when it still has one, and at its next call.
        for (size_t i = 0; i < consoles.size(); ++i) {
            SCOPED_TRACE(i);
            if (i != quiet || !c.why) {
                EXPECT_EQ(consoles[i]->Version(version), S_OK);
                continue;
            }
            const std::string why = std::string("This console's session was ended: ") + c.why;
            if (!c.closesStream) {
                ASSERT_EQ(ends.WaitFor(1, WaitBound(30s)), 1);
                EXPECT_EQ(ends.LastResult(), E_ACCESSDENIED);
                EXPECT_NE(ends.LastReason().find(why), std::string::npos) << ends.LastReason();
            }
            EXPECT_EQ(consoles[i]->Version(version), E_ACCESSDENIED);
            EXPECT_NE(consoles[i]->GetLastErrorText().find(why), std::string::npos) << consoles[i]->GetLastErrorText();
        }
        EXPECT_EQ(other->Version(version), S_OK) << "another account's session stays";
        // The account is full again, of consoles in use: the next logon is refused.
        EXPECT_EQ(server.Connect()->Logon("daemon", kDaemonPassword), E_FAIL);
    }
}

TEST_F(RpcServerTest, RepliesCarryOutValuesOnlyWhenTheMethodRan)
{
    CRpcTestServer server(brevane, sinks);
    auto client = server.LogOn("nobody", kNobodyPassword);

    std::vector<std::string> tables = {"kept"};
    EXPECT_EQ(client->LoadTableList(tables, 0), BREVANE_S_ACCESSDENIED);
    EXPECT_EQ(client->LoadHistoryTableList(tables, 0), BREVANE_E_NOTREADY);
    EXPECT_EQ(tables, std::vector<std::string>{"kept"});

    std::string results;
    int32_t retcode = 0;
    EXPECT_EQ(client->SqlQuery("select 1", 1, 255, results, retcode), S_OK);
    EXPECT_EQ(results, "select 1|1|255");
    EXPECT_EQ(retcode, 101);

    // An uncaught fault answers a server fault and the server goes on.
    results = "kept";
    EXPECT_EQ(client->SqlQuery("fault", 0, 0, results, retcode), RPC_E_SERVERFAULT);
    EXPECT_EQ(results, "kept");
    int32_t version = 0;
    EXPECT_EQ(client->Version(version), S_OK);
    EXPECT_EQ(client->EvalTcl("set a 1", 0, results, retcode), E_NOTIMPL);
}

TEST_F(RpcServerTest, TextsEndAtTheirFirstZeroByteWhileDataKeepsEveryByte)
{
    CRpcTestServer server(brevane, sinks);
    auto client = server.LogOn("nobody", kNobodyPassword);
    int32_t cookie = 0;
    ASSERT_EQ(client->Advise(std::make_shared<NullSink>(), cookie), S_OK);
    EXPECT_EQ(client->RegisterForCallbacks(std::string("Term\0inals", 10), cookie), S_OK);
    EXPECT_EQ(brevane.lastTable, "Term");
    uint8_t status = 0;
    EXPECT_EQ(client->upload(1, 0, std::string("a\0b\0c", 5), status), S_OK);
    EXPECT_EQ(status, 5);
}

TEST_F(RpcServerTest, ByteParametersAbove255AreRefused)
{
    CRpcTestServer server(brevane, sinks);
    const auto stub = RawStub(server.Address(), server.File("brevane-rpc.crt"));
    brevane::LogonRequest logon;
    logon.set_user("nobody");
    logon.set_password(kNobodyPassword);
    brevane::LogonReply session;
    grpc::ClientContext logonContext;
    ASSERT_TRUE(stub->Logon(&logonContext, logon, &session).ok());
    ASSERT_TRUE(session.has_token());

    for (auto [usetransaction, flags] : {std::pair{256u, 0u}, {0u, 256u}, {0xFFFFFFFFu, 0u}}) {
        grpc::ClientContext context;
        context.AddMetadata("brevane-session", session.token());
        brevane::SqlQueryRequest request;
        request.set_query("select 1");
        request.set_usetransaction(usetransaction);
        request.set_flags(flags);
        brevane::SqlQueryReply reply;
        ASSERT_TRUE(stub->SqlQuery(&context, request, &reply).ok());
        EXPECT_EQ(reply.hresult(), E_INVALIDARG);
        EXPECT_FALSE(reply.has_results());
    }
}

TEST_F(RpcServerTest, OversizedMessagesAreRefusedAndTheConnectionStays)
{
    CRpcTestServer server(brevane, sinks, [](CRpcServerOptions& o) { o.maxMessageBytes = 64 * 1024; });
    auto client = server.LogOn("nobody", kNobodyPassword);
    std::string results;
    int32_t retcode = 0;
    EXPECT_EQ(client->SqlQuery(std::string(100 * 1024, 'x'), 0, 0, results, retcode), E_OUTOFMEMORY);
    int32_t version = 0;
    EXPECT_EQ(client->Version(version), S_OK);
}

TEST_F(RpcServerTest, ASecondServerOnTheSamePortRefusesToStartAndTheFirstServesOn)
{
    CRpcTestServer first(brevane, sinks);
    CRpcServerOptions options = first.Options();
    options.port = first.Server().GetPort();
    CRpcServer second(brevane, sinks);
    std::string error;
    EXPECT_FALSE(second.Start(options, error));
    EXPECT_NE(error.find("port " + std::to_string(options.port) + " is in use"), std::string::npos) << error;
    EXPECT_EQ(second.GetPort(), 0);
    for (int i = 0; i < 4; ++i) {
        auto client = first.LogOn("nobody", kNobodyPassword);
        int32_t version = 0;
        EXPECT_EQ(client->Version(version), S_OK);
    }
}

TEST_F(RpcServerTest, ALostServerGivesConnectionLost)
{
    auto server = std::make_unique<CRpcTestServer>(brevane, sinks);
    auto client = server->LogOn("nobody", kNobodyPassword);
    server.reset();
    int32_t version = 0;
    EXPECT_EQ(client->Version(version), BREVANE_E_CONNECTIONLOST);
}

}  // namespace
