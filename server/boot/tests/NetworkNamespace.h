#pragma once
// Puts the calling thread, and the threads and processes it starts from then on, into a network
// namespace of its own for multicast tests: lo up with multicast, a route for 239.0.0.0/8 on lo, and
// an interface of MTU 1500 with the address 10.77.0.1 (a dummy, or a veth pair where the kernel has
// no dummy). The thread goes back to its own namespace at the end. Needs CAP_SYS_ADMIN; otherwise
// Error() says why and nothing changed.
#include "ChildProcess.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sched.h>

#include <cstring>
#include <string>

class CNetworkNamespace
{
public:
    static constexpr const char* kMtuAddress = "10.77.0.1";

    CNetworkNamespace() : m_original(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC))
    {
        if (m_original.Get() < 0 || unshare(CLONE_NEWNET) != 0) {
            m_error = std::string("no network namespace can be made here: ") + std::strerror(errno);
            return;
        }
        m_inside = true;
        const bool interface = Ip({"link", "add", "tftp0", "mtu", "1500", "type", "dummy"}) ||
                               Ip({"link", "add", "tftp0", "mtu", "1500", "type", "veth", "peer", "name", "tftp1"});
        if (!Ip({"link", "set", "lo", "up"}) || !Ip({"link", "set", "lo", "multicast", "on"}) ||
            !Ip({"route", "add", "239.0.0.0/8", "dev", "lo"}) || !interface ||
            !Ip({"addr", "add", std::string(kMtuAddress) + "/24", "dev", "tftp0"}) ||
            !Ip({"link", "set", "tftp0", "up"}))
            m_error = "the namespace's interfaces cannot be set up (is iproute2 installed?)";
        Ip({"link", "set", "tftp1", "up"});
    }
    ~CNetworkNamespace()
    {
        if (m_inside) setns(m_original.Get(), CLONE_NEWNET);
    }
    CNetworkNamespace(const CNetworkNamespace&) = delete;
    CNetworkNamespace& operator=(const CNetworkNamespace&) = delete;

    // Empty when the namespace is ready.
    const std::string& Error() const { return m_error; }

private:
    static bool Ip(std::vector<std::string> args)
    {
        args.insert(args.begin(), "ip");
        return RunChild(args, 10) == 0;
    }

    CUniqueFd m_original;
    bool m_inside = false;
    std::string m_error;
};
