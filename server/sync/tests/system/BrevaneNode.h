#pragma once
// One real brevane process of a system test: its own install folder, settings that bind its
// terminal (partner-link), console and TFTP ports to its own loopback address, the sample
// terminal-capability file, a private PAM service, and a root console logged on to it.
#include "DataTable.h"
#include "SampleTermcap.h"
#include "ServerProcess.h"
#include "testing/RpcTestServer.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CBrevaneNode
{
public:
    using Clock = CServerProcess::Clock;

    // address: 127.0.0.x of this server; linkPort: its terminal port, which its partners connect
    // to (they all share one number, "SyncPeerPort").
    CBrevaneNode(std::string address, uint16_t linkPort) : m_address(std::move(address)), m_linkPort(linkPort)
    {
        WriteTestPamService(m_pam);
    }

    const std::string& Address() const { return m_address; }
    uint16_t LinkPort() const { return m_linkPort; }
    std::string File(const std::string& name) const { return m_dir.File(name); }
    CServerProcess& Process() { return m_process; }
    // Settings lines after the harness's own; a line here wins over the harness's line of that name.
    void SetExtraSettings(std::string lines) { m_extraSettings = std::move(lines); }

    // Starts the server in the foreground, logs a root console on once the console answers, and
    // waits until its terminal (partner-link) port listens: the console answers as soon as the
    // server manager has started, the listener opens a moment later. A second start after Stop
    // keeps the install folder.
    ::testing::AssertionResult Start(std::chrono::seconds limit = std::chrono::seconds(60))
    {
        const std::string link = std::to_string(m_linkPort);
        m_process.WriteSettings("TerminalPort=" + link + "\nSyncPeerPort=" + link + "\nPamConfigDir=" + m_pam.File("") +
                                    "\nEnableSecurityGroups=0\nLogOutput=6\n" + m_extraSettings,
                                m_address);
        if (!std::filesystem::exists(File("termcap.db")) && !WriteSampleTermcap(File("termcap.db")))
            return ::testing::AssertionFailure() << "termcap.db not written";
        std::filesystem::remove(File("stdout.txt"));
        m_console.reset();
        const size_t listenedBefore = Listened();
        m_process.Start({"--config", m_process.Settings()});
        const auto end = Clock::now() + TestTime(limit);
        const int port = WaitForConsolePort(end);
        if (port <= 0) return ::testing::AssertionFailure() << m_address << ": no console port\n" << m_process.Output();
        m_consolePort = port;
        m_console = Connect("root", end);
        if (!m_console) return ::testing::AssertionFailure() << m_address << ": console not served\n" << m_process.Output();
        while (Listened() <= listenedBefore) {
            if (Clock::now() >= end) return ::testing::AssertionFailure() << m_address << ": terminal port not open\n" << LogTail();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ::testing::AssertionSuccess();
    }

    // SIGTERM and the wait for the exit: the exit code (nothing when it did not end in time).
    std::optional<int> Stop(std::chrono::seconds limit = std::chrono::seconds(30))
    {
        m_console.reset();
        const auto asked = Clock::now();
        m_process.Signal(SIGTERM);
        const std::optional<int> code = m_process.Wait(limit);
        m_lastStop = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
        return code;
    }
    // How long the last Stop waited.
    std::chrono::milliseconds LastStopTook() const { return m_lastStop; }

    int ConsolePort() const { return m_consolePort; }
    CBrevaneClient& Console() { return *m_console; }
    // Another console, logged on as root or nobody and served; null on failure.
    std::unique_ptr<CBrevaneClient> Connect(const std::string& user,
                                            Clock::time_point end = Clock::now() + TestTime(std::chrono::seconds(30)))
    {
        CBrevaneClientOptions options;
        options.knownServersFile = File("known-servers");
        options.acceptNewCertificate = [](const std::string&, const std::string&) { return true; };
        auto client = std::make_unique<CBrevaneClient>(options);
        if (client->Connect(m_address + ":" + std::to_string(m_consolePort)) != S_OK) return nullptr;
        if (client->Logon(user, user == "root" ? kRootPassword : kNobodyPassword) != S_OK) return nullptr;
        return WaitUntilServing(*client, end) == S_OK ? std::move(client) : nullptr;
    }

    // A statement on the configuration database through the root console, as a console sends it
    // (a slave forwards it to its master; flags kRunHereOnly keep it on this server): its return
    // code (0 on success), the rows into `rows` when given.
    static constexpr uint8_t kRunHereOnly = 0x01;
    int32_t Sql(const std::string& statement, CDataTable* rows = nullptr, uint8_t flags = 0)
    {
        std::string results;
        int32_t retcode = -1;
        if (m_console->SqlQuery(statement, 0, flags, results, retcode) != S_OK) return -1;
        if (rows && rows->FromBuffer(results) != 0) return -1;
        return retcode;
    }
    // Every row of a query on this server's own database, cells joined by '|'; one "<error ...>"
    // line when it failed.
    std::vector<std::string> Rows(const std::string& query)
    {
        CDataTable table;
        const int32_t rc = Sql(query, &table, kRunHereOnly);
        if (rc != 0) return {"<error " + std::to_string(rc) + ">"};
        std::vector<std::string> rows;
        for (int64_t row = 0; row < table.GetRowCount(); ++row) {
            std::string line;
            for (int64_t column = 0; column < table.GetColumnCount(); ++column)
                line += (column ? "|" : "") + table.GetStringAt(row, column);
            rows.push_back(line);
        }
        return rows;
    }
    // The first cell of a query on this server's own database; "<none>" without rows.
    std::string Value(const std::string& query)
    {
        const std::vector<std::string> rows = Rows(query);
        return rows.empty() ? "<none>" : rows.front().substr(0, rows.front().find('|'));
    }
    // The first cell of a query on this server's own history database; "<none>" without rows,
    // "<error>" when it failed.
    std::string HistoryValue(const std::string& query)
    {
        std::string results;
        int32_t retcode = -1;
        CDataTable table;
        if (m_console->HistorySqlQuery(query, 0, kRunHereOnly, results, retcode) != S_OK || retcode != 0 ||
            table.FromBuffer(results) != 0)
            return "<error>";
        return table.GetRowCount() > 0 ? table.GetStringAt(0, 0) : "<none>";
    }
    // A row of this server's ServerProperties.
    std::string Property(const std::string& name)
    {
        return Value("select Value from ServerProperties where Property = '" + name + "'");
    }

    // The server's log files, and their last lines (for failure messages).
    std::string LogText() const { return m_process.LogText(); }
    std::string LogTail(size_t lines = 40) const
    {
        const std::string text = LogText();
        size_t start = text.size();
        for (size_t seen = 0; seen <= lines && start > 0; ++seen) {
            const size_t newline = text.rfind('\n', start - 1);
            if (newline == std::string::npos) return text;
            start = newline;
        }
        return text.substr(start);
    }
    std::string Output() const { return m_process.Output(); }

private:
    // How often the log says the terminal port was opened.
    size_t Listened() const
    {
        const std::string text = LogText();
        const std::string line = "Listening for terminals on " + m_address + " port ";
        size_t count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
        return count;
    }
    int WaitForConsolePort(Clock::time_point end) const
    {
        const std::string listening = "Console RPC listening on " + m_address + " port ";
        for (;;) {
            const std::string output = m_process.Output();
            const size_t at = output.find(listening);
            if (at != std::string::npos) return std::stoi(output.substr(at + listening.size()));
            if (Clock::now() >= end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    const std::string m_address;
    const uint16_t m_linkPort;
    CScratchDir m_dir;
    CScratchDir m_pam;
    CServerProcess m_process{m_dir};
    std::string m_extraSettings;
    int m_consolePort = -1;
    std::unique_ptr<CBrevaneClient> m_console;
    std::chrono::milliseconds m_lastStop{0};
};
