#pragma once
// The TCP 2031 listener: accepts terminals and partner servers, gives each connection a slot and a
// thread of its own (ConnectionThread), and keeps listening through failures: a port it cannot
// bind, a failed wait or accept is logged once and tried again after 1 s, doubling up to 60 s.
#include "BootServices.h"
#include "ConnectionSessions.h"
#include "ConnectionThread.h"
#include "TerminalListenerOptions.h"
#include "ThreadDataArray.h"
#include "platform/Event.h"
#include "platform/UniqueFd.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class AuthListenThread
{
public:
    AuthListenThread(CBootServices& services, ConnectionSessions sessions, ThreadDataArray& slots = GetThreadDataArray());
    ~AuthListenThread();
    AuthListenThread(const AuthListenThread&) = delete;
    AuthListenThread& operator=(const AuthListenThread&) = delete;

    // Starts the listener thread once.
    void Start(const TerminalListenerOptions& options);
    // Stops listening, shuts the busy connections down so that their sessions end, and returns once
    // every connection thread has ended. The server's stop flag does the first two by itself.
    void Stop();

    // The port bound, 0 while not listening.
    int GetPort() const { return m_port; }
    int CountConnections();

private:
    void Run();
    bool Stopping() const;
    // Socket, bind and listen; false (logged once per kind) when one failed.
    bool OpenListener();
    void CloseListener();
    // Waits out the back-off or a stop; the next back-off doubles up to 60 s.
    void BackOff();
    void Accept();
    void Serve(int socket);
    void StartConnection(CUniqueFd socket);
    void ConnectionEnded();
    // One event-log entry per kind of failure until the listener works again.
    void ReportOnce(unsigned kind, const std::string& text);
    // At most one log line per kind every 10 s.
    void LogLimited(size_t kind, const std::string& text);

    CBootServices& m_services;
    const ConnectionSessions m_sessions;
    ThreadDataArray& m_slots;
    const ConnectionEnvironment m_environment;
    TerminalListenerOptions m_options;

    std::thread m_thread;
    CEvent m_wake{true};
    std::atomic<bool> m_stop{false};
    CUniqueFd m_listener;
    std::atomic<int> m_port{0};
    std::chrono::milliseconds m_backOff;
    unsigned m_reported = 0;
    std::chrono::steady_clock::time_point m_lastLogged[3]{};

    std::mutex m_connectionsMutex;
    std::condition_variable m_connectionsEnded;
    int m_connections = 0;
};
