#pragma once
// One monitor session's handlers over a real configuration database, fed message by message, its
// replies read at the terminal's end of a loopback TCP connection.
#include "ConfigDatabase.h"
#include "platform/UniqueFd.h"
#include "TerminalMonitorThread.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <memory>
#include <optional>
#include <string>

namespace monitor_tests {

struct MonitorReply
{
    uint16_t code = 0;
    uint16_t flags = 0;
    std::string payload;
};

class MonitorHandlerTest : public ConfigDatabase
{
protected:
    void SetUp() override
    {
        ConfigDatabase::SetUp();
        services.db = &config;
        Connect();
    }
    void TearDown() override
    {
        // Slots taken by a test's sessions go back to the process-wide pool.
        for (const auto& session : sessions) session->ReleaseWorkSlot();
        sessions.clear();
        ConfigDatabase::TearDown();
    }
    CTerminalMonitorThread& Session(int64_t terminalId)
    {
        sessions.push_back(std::make_unique<CTerminalMonitorThread>(services, nullptr, -1));
        CTerminalMonitorThread& session = *sessions.back();
        session.terminalId = terminalId;
        session.mac = "00:1a:2b:00:00:" + std::to_string(10 + sessions.size());
        session.terminalName = "Press " + std::to_string(terminalId);
        session.LoadTerminalProperties();
        return session;
    }
    void Send(CTerminalMonitorThread& session, uint16_t code, uint16_t flags, const std::string& payload = {})
    {
        TerminalMonitorMsg30 message;
        message.SetHeader(code, flags, static_cast<uint32_t>(payload.size()));
        message.PutBytes(payload.data(), 0, static_cast<int>(payload.size()));
        session.DispatchMessage(*server, message);
    }
    // The next message at the terminal's end; none within 5 s (or the end of the connection) fails.
    MonitorReply Receive()
    {
        pollfd ready{client->GetHandle(), POLLIN, 0};
        EXPECT_EQ(poll(&ready, 1, 5000), 1) << "no reply";
        TerminalMonitorMsg30 message;
        EXPECT_EQ(client->Receive(message), 1);
        const auto* payload = reinterpret_cast<const char*>(message.GetPayload());
        return {message.GetCode(), message.GetFlags(), std::string(payload, message.GetLength())};
    }
    // The reply to the message, or none: a build-number request after it shows that nothing came
    // in between.
    std::optional<MonitorReply> Exchange(CTerminalMonitorThread& session, uint16_t code, uint16_t flags,
                                         const std::string& payload = {})
    {
        Send(session, code, flags, payload);
        Send(session, 26, 1);
        MonitorReply reply = Receive();
        if (reply.code == 26 && reply.payload == "4102") return std::nullopt;
        EXPECT_EQ(Receive().code, 26);
        return reply;
    }

    MonitorServices services;
    std::vector<std::unique_ptr<CTerminalMonitorThread>> sessions;
    std::unique_ptr<TerminalMonitorSocket> server;
    std::unique_ptr<TerminalMonitorSocket> client;

private:
    void Connect()
    {
        CUniqueFd listener(socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ASSERT_EQ(bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), length), 0);
        ASSERT_EQ(listen(listener.Get(), 1), 0);
        ASSERT_EQ(getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
        client = std::make_unique<TerminalMonitorSocket>(socket(AF_INET, SOCK_STREAM, 0));
        ASSERT_EQ(connect(client->GetHandle(), reinterpret_cast<sockaddr*>(&address), length), 0);
        server = std::make_unique<TerminalMonitorSocket>(accept(listener.Get(), nullptr, nullptr));
        ASSERT_GE(server->GetHandle(), 0);
    }
};

}  // namespace monitor_tests
