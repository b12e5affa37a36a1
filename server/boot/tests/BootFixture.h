/*
 * Runs real boot dialogues over a local socket, with the simulator as the terminal and the
 * production session functions behind the listener. SetUp fills the services before it starts the
 * listener, then hands the port it got to the simulator. Tests change the database through the
 * base class and call Boot, or BootLater when they must act while a terminal waits. TearDown ends
 * the listener before it closes the logs and the database its sessions use.
 */
#pragma once
// A 2031 listener on 127.0.0.1 with both boot sessions installed over the seeded configuration
// database, short holds, and the simulator's boot dialogue as the terminal.
#include "BootDialogue.h"
#include "ConfigurationFixture.h"
#include "ListenerFixture.h"
#include "MessageBootSession.h"
#include "RawBootSession.h"
#include "testing/TestTime.h"

#include <future>

// Stands in for the machine's own name, so the expected status texts and selection lists are the
// same on every machine.
inline constexpr const char* kBootHost = "BOOTHOST";

class BootFixture : public ConfigurationFixture
{
protected:
    void SetUp() override
    {
        ConfigurationFixture::SetUp();
        RecordBootLogs(folder);
        // The starting point of each test: unknown terminals are admitted without a password,
        // replacement is offered and nothing is created automatically. Tests change single
        // settings from here.
        Exec("Update BrevaneConfig set AllowUnknown=1, AutoCreate=0, Replacement=1, UnknownPassword='', "
             "AutoCreateMask='Auto'");
        boot.server = &server;
        boot.slots = &slots;
        boot.hostName = [] { return std::string(kBootHost); };
        // Holds of 40 ms let a waiting session go round several times within a test.
        boot.timings = {.holdMs = 40, .wrongPasswordDelayMs = 10, .machineAnswerMs = 300, .rawSelectionRetryMs = 10};
        // Both callbacks reach into this fixture, so it has to outlive the listener that calls
        // them.
        sessions.messageBoot = [this](const ConnectionPeer& peer, const std::string& protocol) {
            return AuthorizeMessageTerminal(boot, peer, protocol);
        };
        sessions.rawBoot = [this](const ConnectionPeer& peer) { return AuthorizeRawTerminal(boot, peer); };
        TerminalListenerOptions options;
        options.bindAddress = "127.0.0.1";
        options.port = 0;
        listener = std::make_unique<AuthListenThread>(listenerServices, sessions, slots);
        listener->Start(options);
        // Port 0 lets the system choose a free port. The number is known only once the listener is
        // up, so it is polled for, for at most ten seconds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (listener->GetPort() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_NE(listener->GetPort(), 0);
        simulator.port = static_cast<uint16_t>(listener->GetPort());
        simulator.receiveTimeoutMs = 10000;
    }
    void TearDown() override
    {
        // Ending the listener must also end its sessions. A slot still busy here would mean a
        // session that goes on using the logs and database closed below.
        listener.reset();
        EXPECT_EQ(slots.CountBusy(), 0u);
        SetEventLogWriter(nullptr);
        GetLogFile().Close();
        ConfigurationFixture::TearDown();
    }

    // A terminal record: a Tree row under the parent and one attribute row each, in order.
    void AddRecord(int64_t id, int64_t parent, const std::vector<std::pair<std::string, std::string>>& attributes)
    {
        Exec("Insert or replace into Tree (TerminalId, ParentId) values (" + std::to_string(id) + ", " +
             std::to_string(parent) + ")");
        for (const auto& [attribute, value] : attributes)
        {
            CBrevaneQuery query;
            // Bound variables let a value contain quotes without breaking the statement.
            query.SetSql("Insert into Terminals (TerminalId, Attribute, Value) values (?, ?, ?)");
            query.AddVariable("", id);
            query.AddVariable("", attribute);
            query.AddVariable("", value);
            ASSERT_EQ(query.Execute(config), 0) << attribute;
        }
        // The server works from trees held in memory, so a new Tree row has no effect on groups
        // until they are rebuilt.
        GetServerGroupTrees().Rebuild(Select("select * from tree"), CDataTable(), CDataTable());
    }

    termsim::BootScript Terminal(const std::string& mac, bool message = true)
    {
        termsim::BootScript script;
        script.mac = mac;
        script.messageProtocol = message;
        script.protocolText = message ? "v03.10" : "r2.0";
        return script;
    }
    termsim::BootResult Boot(const termsim::BootScript& script) { return termsim::RunBootDialogue(simulator, script); }
    // Boots on a thread of its own, for tests that change the database while the terminal waits.
    std::future<termsim::BootResult> BootLater(const termsim::BootScript& script)
    {
        // The script is copied because callers pass temporaries. The returned future waits in its
        // destructor, so even a test that fails early stays until the dialogue has ended.
        return std::async(std::launch::async, [this, script] { return Boot(script); });
    }

    // Lines with TIME replaced, as the golden files hold them.
    static std::vector<std::string> WithoutTime(std::vector<std::string> lines)
    {
        for (std::string& line : lines)
            if (line.rfind("TIME=\"", 0) == 0) line = "TIME=\"<TIME>\"";
        return lines;
    }
    bool LogContains(const std::string& text) { return BootLogText(folder).find(text) != std::string::npos; }
    static std::vector<std::string> EventLog()
    {
        // Session threads may still be adding entries, so the caller gets a copy taken under the
        // lock.
        std::lock_guard lock(g_eventLogMutex);
        return g_eventLog;
    }
    int UnknownRows(const std::string& mac)
    {
        return std::stoi(Value("select count(*) from UnknownTerminals where Mac='" + mac + "'"));
    }

    // The listener is declared after the services, sessions and slots it refers to, and so is
    // destroyed before them.
    BootSessionServices boot;
    RecordingBootServices listenerServices{config};
    ConnectionSessions sessions;
    ThreadDataArray slots;
    std::unique_ptr<AuthListenThread> listener;
    termsim::SimOptions simulator;
};
