#pragma once
// The real brevane executable with three console accounts, as `make run` serves them: root in a
// group with every right, daemon in a group with "Connect" (0x3) only and nobody in no group with
// rights. The groups come from the server's own BrevanePermissions rows, mapped to the Linux
// groups root and daemon by [GroupAliases]. For the process tests of server_core (they define
// BREVANE_EXE and see its tests folder); tests link libcrypt.
#include "BrevaneClient.h"
#include "SampleTermcap.h"
#include "ServerProcess.h"
#include "testing/RpcTestServer.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CAccountsServer
{
public:
    using Clock = CServerProcess::Clock;
    enum class Account
    {
        Admin,
        Connect,
        NoRights,
    };

    // Settings lines after the harness's own (a later line of the same name wins).
    explicit CAccountsServer(std::string settings = "") : m_settings(std::move(settings)) {}

    // Starts the server, waits until it serves and its rights are loaded, and logs the three
    // accounts on.
    ::testing::AssertionResult Start(std::chrono::seconds limit = std::chrono::seconds(90))
    {
        const auto end = Clock::now() + TestTime(limit);
        WriteTestPamService(m_pam);
        m_process.WriteSettings("PamConfigDir=" + m_pam.File("") + "\n" + m_settings +
                                "\n[GroupAliases]\nCorviskline Administrators=root\nCorviskline Users=daemon\n");
        if (!WriteSampleTermcap(File("termcap.db"))) return ::testing::AssertionFailure() << "termcap.db not written";
        m_process.Start({"--config", m_process.Settings()});
        m_port = m_process.ConsolePort(end);
        if (m_port <= 0) return ::testing::AssertionFailure() << "no console port\n" << m_process.Output();
        for (Account account : {Account::Admin, Account::Connect, Account::NoRights}) {
            auto client = LogOn(account, end);
            if (!client) return ::testing::AssertionFailure() << "logon failed\n" << m_process.Output();
            m_clients.push_back(std::move(client));
        }
        // The rights reader loads the groups' rows after the start.
        while (Permissions(Account::Connect) != std::vector<std::string>{"Connect", "Read", "Write"}) {
            if (Clock::now() >= end)
                return ::testing::AssertionFailure() << "rights not loaded\n" << m_process.LogText();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ::testing::AssertionSuccess();
    }

    CBrevaneClient& Client(Account account) { return *m_clients.at(size_t(account)); }
    CBrevaneClient& Admin() { return Client(Account::Admin); }
    CBrevaneClient& Connect() { return Client(Account::Connect); }
    CBrevaneClient& NoRights() { return Client(Account::NoRights); }

    // A further session of the account, served; null on failure.
    std::unique_ptr<CBrevaneClient> LogOn(Account account,
                                          Clock::time_point end = Clock::now() + TestTime(std::chrono::seconds(30)))
    {
        static const char* const users[] = {"root", "daemon", "nobody"};
        static const char* const passwords[] = {kRootPassword, kDaemonPassword, kNobodyPassword};
        auto client = Connected();
        if (!client || client->Logon(users[size_t(account)], passwords[size_t(account)]) != S_OK) return nullptr;
        return WaitUntilServing(*client, end) == S_OK ? std::move(client) : nullptr;
    }

    // A client connected to the console port and not logged on; null when it cannot connect.
    std::unique_ptr<CBrevaneClient> Connected()
    {
        CBrevaneClientOptions options;
        options.knownServersFile = File("known-servers");
        options.acceptNewCertificate = [](const std::string&, const std::string&) { return true; };
        auto client = std::make_unique<CBrevaneClient>(options);
        if (client->Connect("127.0.0.1:" + std::to_string(m_port)) != S_OK) return nullptr;
        return client;
    }

    std::vector<std::string> Permissions(Account account)
    {
        std::vector<std::string> names;
        Client(account).GetPermissions(names);
        return names;
    }

    // A statement of the account on the configuration (or history) database: its retcode, or the
    // HRESULT when the call itself was refused; the rows into `rows` when given.
    int32_t Sql(Account account, const std::string& statement, CDataTable* rows = nullptr, bool history = false)
    {
        std::string results;
        int32_t retcode = -1;
        CBrevaneClient& client = Client(account);
        const HRESULT hr = history ? client.HistorySqlQuery(statement, 0, 1, results, retcode)
                                   : client.SqlQuery(statement, 0, 1, results, retcode);
        if (hr != S_OK) return int32_t(hr);
        if (rows) rows->FromBuffer(results);
        return retcode;
    }
    // The first cell of an administrator's query; "<none>" without rows, "<error N>" on failure.
    std::string Value(const std::string& statement, bool history = false)
    {
        CDataTable rows;
        const int32_t rc = Sql(Account::Admin, statement, &rows, history);
        if (rc != 0) return "<error " + std::to_string(rc) + ">";
        return rows.GetRowCount() > 0 && rows.GetColumnCount() > 0 ? rows.GetStringAt(0, 0) : "<none>";
    }

    // The server still runs, serves an administrator session of its own (logged on at the first
    // check, kept after it: an account holds a few sessions in use at most), and both database
    // files pass SQLite's integrity check.
    ::testing::AssertionResult StillServes()
    {
        if (!m_probe) m_probe = LogOn(Account::Admin);
        if (!m_probe) return ::testing::AssertionFailure() << "no new session served\n" << m_process.Output();
        std::string results;
        int32_t retcode = -1;
        if (m_probe->SqlQuery("select count(*) from Terminals", 0, 1, results, retcode) != S_OK || retcode != 0)
            return ::testing::AssertionFailure() << "a query is not served (" << retcode << ")";
        for (const char* file : {"Corviskline.db", "CKHistory.db"}) {
            const std::string check = IntegrityCheck(File(file));
            if (check != "ok") return ::testing::AssertionFailure() << file << ": " << check;
        }
        return ::testing::AssertionSuccess();
    }

    std::string File(const std::string& name) const { return m_dir.File(name); }
    // The PAM service file the server reads at each logon.
    std::string PamService() const { return m_pam.File("brevane"); }
    CServerProcess& Process() { return m_process; }

private:
    // The running server may hold a write lock for a moment: a busy answer is asked again.
    static std::string IntegrityCheck(const std::string& file)
    {
        std::string answer;
        for (int attempt = 0; attempt < 100; ++attempt) {
            answer = QueryScalar(file, "pragma integrity_check");
            if (answer.find("locked") == std::string::npos && answer.find("busy") == std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return answer;
    }

    const std::string m_settings;
    CScratchDir m_dir;
    CScratchDir m_pam;
    CServerProcess m_process{m_dir};
    int m_port = 0;
    std::vector<std::unique_ptr<CBrevaneClient>> m_clients;
    std::unique_ptr<CBrevaneClient> m_probe;
};
