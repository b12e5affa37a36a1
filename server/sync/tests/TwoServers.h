/*
 * Builds complete servers inside a test process and links them over TCP, so a test can act on each
 * side and read its tables. TestServer starts its databases, then makes its file installer, then
 * the manager, which reaches them through the callbacks and pointers in its environment.
 * MasterListener accepts on a TestServer's address and gives each connection to that server's
 * manager on a new thread. It keeps a reference to the server, so it must be destroyed first.
 */
#pragma once
// Two servers of their own in one process: each with its databases, install folder, installers and
// synchronisation manager, joined by the real link over sockets on 127.0.0.x.
#include "LinkFixture.h"
#include "ServerFiles.h"
#include "SynchronizeBrevaneMgr.h"
#include "testing/IdleServerManager.h"
#include "testing/TestTime.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// One server of its own: databases in its folder, which is also its install folder, its
// installers and its synchronisation manager.
struct TestServer
{
    explicit TestServer(const char* ownAddress, std::function<std::chrono::steady_clock::time_point()> checkClock = {})
        : address(ownAddress)
    {
        config.SetDatabaseFile(folder.File("Corviskline.db"));
        history.SetDatabaseFile(folder.File("CKHistory.db"));
        if (!config.StartThread() || !history.StartThread()) throw std::runtime_error("databases");
        files = std::make_unique<CServerFiles>(Install(), config);
        files->SetServerManager(&restoreHooks);
        core.files = files.get();
        // The callbacks capture this, so the manager depends on the object staying where it is;
        // the unique_ptr members and the declared destructor keep it from being copied or moved.
        SyncManagerEnvironment environment{core};
        environment.config = [this] { return &config; };
        environment.history = [this]() -> CDBThread* { return &history; };
        environment.installDirectory = [this] { return Install(); };
        environment.checkClock = std::move(checkClock);
        manager = std::make_unique<CSynchronizeBrevaneMgr>(std::move(environment));
        // Clearing the table first leaves exactly one row, with AutoSync 1, whatever the new
        // database already held.
        Exec("Delete from BrevaneConfig");
        Exec("Insert into BrevaneConfig (AutoSync, NameServer) values (1, '')");
    }
    ~TestServer()
    {
        // The manager goes first: its callbacks hand out pointers to config and history, so it
        // must be gone before either database stops.
        manager->StopAllThreads();
        manager.reset();
        history.Stop(0);
        config.Stop(0);
    }
    std::string Install() const { return folder.File(""); }
    void Exec(const std::string& sql)
    {
        CBrevaneQuery query;
        query.SetSql(sql);
        if (query.ExecuteOn(config, nullptr) != 0) throw std::runtime_error(sql + ": " + query.GetErrorText());
    }
    // Columns are joined by a bar, so a row of 7 and abc reads 7|abc; no rows give an empty
    // vector.
    std::vector<std::string> Rows(const std::string& sql)
    {
        CBrevaneQuery query;
        query.SetSql(sql);
        CDataTable result;
        query.ExecuteOn(config, &result);
        std::vector<std::string> rows;
        for (int64_t row = 0; row < result.GetRowCount(); ++row)
        {
            std::string line;
            for (int64_t column = 0; column < result.GetColumnCount(); ++column)
                line += (column ? "|" : "") + result.GetStringAt(row, column);
            rows.push_back(line);
        }
        return rows;
    }
    std::string Property(const std::string& name)
    {
        const auto rows = Rows("Select Value from ServerProperties where Property='" + name + "'");
        return rows.empty() ? "" : rows.front();
    }

    std::string address;
    CScratchDir folder;
    CDBThread config;
    CHistoryDBThread history;
    RecordingServerCore core;
    IdleServerManager restoreHooks;
    std::unique_ptr<CServerFiles> files;
    std::unique_ptr<CSynchronizeBrevaneMgr> manager;
};

// The master's listener: each connection's opening code, then its link on a thread of its own, as
// the 2031 connection thread runs it.
class MasterListener
{
public:
    explicit MasterListener(TestServer& server) : m_server(server), m_listener(server.address)
    {
        m_thread = std::thread([this] {
            while (!m_stop)
            {
                const int fd = m_listener.Accept(200);
                if (fd < 0) continue;
                int32_t code = 0;
                // MSG_WAITALL asks for all four bytes, and the code is compared in host byte
                // order: on a little-endian machine 256 arrives as 00 01 00 00. A short read or
                // another code drops the connection before a session thread exists.
                if (recv(fd, &code, sizeof code, MSG_WAITALL) != sizeof code || code != 256)
                {
                    close(fd);
                    continue;
                }
                sockaddr_in peer{};
                socklen_t size = sizeof peer;
                getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size);
                char text[INET_ADDRSTRLEN] = {};
                inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
                m_sessions.emplace_back([this, fd, peerAddress = std::string(text)] {
                    m_server.manager->RunIncomingLink(m_server.config, fd, peerAddress, m_server.address,
                                                      [this] { return m_stop.load(); });
                    close(fd);
                });
            }
        });
    }
    ~MasterListener()
    {
        // The accept thread is joined first because it alone adds to m_sessions; after that the
        // vector cannot grow while it is walked. The sessions see the same flag through the
        // callback given to RunIncomingLink.
        m_stop = true;
        m_thread.join();
        for (std::thread& session : m_sessions) session.join();
    }
    uint16_t Port() const { return m_listener.Port(); }

private:
    TestServer& m_server;
    syncpeer::CPeerListener m_listener;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<std::thread> m_sessions;
};
