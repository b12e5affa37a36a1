#pragma once
// Wakes the monitor sessions whose terminals have unsent commands when TerminalCommands changes.
// One thread reads which terminals those are, once per change for all sessions, so that a session
// whose terminal got no command is neither woken nor reads the database.
#include "platform/Event.h"
#include "SessionWake.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CDBThread;

class CTerminalCommandNotices
{
public:
    using WatchTable = std::function<void(const std::shared_ptr<CEvent>&, const std::string& table)>;

    // A session's place on the list, for as long as the session holds it.
    struct Listener
    {
        // Set when the terminal has unsent commands after a change; the session also waits on
        // it for its socket.
        std::shared_ptr<CSessionWake> event = std::make_shared<CSessionWake>();
        // Kept current by the session; -1 until the terminal is known.
        std::atomic<int64_t> terminalId{-1};
    };

    CTerminalCommandNotices(CDBThread& db, const WatchTable& watchTable);
    ~CTerminalCommandNotices();
    CTerminalCommandNotices(const CTerminalCommandNotices&) = delete;
    CTerminalCommandNotices& operator=(const CTerminalCommandNotices&) = delete;

    std::shared_ptr<Listener> Listen();

private:
    void Run(const std::stop_token& stop);
    void WakeListeners();

    CDBThread& m_db;
    std::shared_ptr<CEvent> m_changed = std::make_shared<CEvent>(false);
    std::mutex m_mutex;
    std::vector<std::weak_ptr<Listener>> m_listeners;
    std::jthread m_thread;
};
