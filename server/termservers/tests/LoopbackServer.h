#pragma once
// A server program a test starts on loopback: spawned in a process group of its own (servers that
// stop signal their group), waited for until its port answers, stopped and reaped at the end.
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/UniqueFd.h"
#include "testing/BuildPath.h"
#include "testing/TestTime.h"

extern char** environ;

inline bool LoopbackPortOpen(uint16_t port)
{
    CUniqueFd fd(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

class CLoopbackServer
{
public:
    CLoopbackServer() = default;
    CLoopbackServer(const CLoopbackServer&) = delete;
    CLoopbackServer& operator=(const CLoopbackServer&) = delete;
    ~CLoopbackServer() { Stop(); }

    // False when it cannot be started or its port does not answer within ten seconds.
    bool Start(const std::vector<std::string>& args, uint16_t port)
    {
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const int spawned = posix_spawnp(&m_pid, argv[0], nullptr, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        if (spawned != 0)
        {
            m_pid = -1;
            return false;
        }
        const auto end = std::chrono::steady_clock::now() + WaitBound(std::chrono::seconds(10));
        while (!LoopbackPortOpen(port) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return LoopbackPortOpen(port);
    }

    void Stop()
    {
        if (m_pid <= 0) return;
        kill(-m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

// impacket's SMB and RPC servers standing in for a terminal server on port 445, logging each call
// it answers to callsLog.
inline bool StartWinStationStandIn(CLoopbackServer& standIn, const std::string& callsLog)
{
    return standIn.Start({"/usr/bin/python3", "-B", std::string(TSHELPER_TESTS) + "/winstation_stand_in.py", callsLog},
                         445);
}
