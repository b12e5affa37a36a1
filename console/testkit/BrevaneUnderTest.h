#pragma once
// The real brevane in a scratch install folder, started through the server's own test helpers:
// console port and terminal ports on 127.0.0.1 and free ports, the sample terminal capabilities,
// a private PAM service (root and nobody with the test passwords).
#include "ServerProcess.h"
#include "testing/RpcTestServer.h"

#include <string>

class CBrevaneUnderTest
{
public:
    // "EnableSecurityGroups=0" gives both accounts every right.
    explicit CBrevaneUnderTest(const std::string& settings = "EnableSecurityGroups=0\n");
    ~CBrevaneUnderTest();
    CBrevaneUnderTest(const CBrevaneUnderTest&) = delete;
    CBrevaneUnderTest& operator=(const CBrevaneUnderTest&) = delete;

    // Starts with the settings and waits until the console port serves; false when it never did.
    bool Start(const std::string& settings);
    // SIGTERM and the exit code, or none when it did not stop in time.
    std::optional<int> Stop();
    int GetPort() const { return m_port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::string File(const std::string& name) const { return m_dir.File(name); }
    std::string Output() const { return m_process.Output(); }

private:
    bool WaitUntilServing(CServerProcess::Clock::time_point end) const;

    CScratchDir m_dir;
    CScratchDir m_pam;
    CServerProcess m_process{m_dir};
    int m_port = -1;
};
