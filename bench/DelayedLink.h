#pragma once
// Two network namespaces, a master's and a slave's, joined only through a third one in between by
// two veth pairs; there every frame waits a fixed time before it goes on, both ways: a partner link
// across a wide network. The private addresses exist inside these namespaces only. The frames are
// held by the benchmark itself, since the kernel need not have the netem queue discipline.
#include "NetnsLab.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Frames read from one device, each written to another once it has waited the delay.
class CFrameDelay
{
public:
    CFrameDelay(int from, int to, std::chrono::nanoseconds delay)
        : m_from(from), m_to(to), m_stop(eventfd(0, EFD_CLOEXEC)), m_delay(delay)
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~CFrameDelay()
    {
        const uint64_t one = 1;
        if (write(m_stop.Get(), &one, sizeof one) != sizeof one) std::abort();
        m_thread.join();
    }
    CFrameDelay(const CFrameDelay&) = delete;
    CFrameDelay& operator=(const CFrameDelay&) = delete;

private:
    using Clock = std::chrono::steady_clock;
    struct Frame
    {
        Clock::time_point due;
        std::vector<uint8_t> bytes;
    };
    // A segmentation-offloaded frame with its header; larger ones are dropped as cut.
    static constexpr size_t kLargestFrame = 256 * 1024;

    void Run()
    {
        std::deque<Frame> held;
        std::vector<uint8_t> buffer(kLargestFrame);
        for (;;) {
            const Clock::time_point now = Clock::now();
            while (!held.empty() && held.front().due <= now) {
                // A frame the device refuses is lost, as on a wire.
                (void)send(m_to, held.front().bytes.data(), held.front().bytes.size(), MSG_DONTWAIT);
                held.pop_front();
            }
            timespec wait{};
            if (!held.empty()) {
                const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(held.front().due - now);
                wait.tv_sec = static_cast<time_t>(left.count() / 1000000000);
                wait.tv_nsec = static_cast<long>(left.count() % 1000000000);
            }
            pollfd watched[2] = {{m_from, POLLIN, 0}, {m_stop.Get(), POLLIN, 0}};
            if (ppoll(watched, 2, held.empty() ? nullptr : &wait, nullptr) < 0 && errno != EINTR) return;
            if (watched[1].revents) return;
            for (ssize_t n; (n = recv(m_from, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC)) > 0;)
                if (static_cast<size_t>(n) <= buffer.size())
                    held.push_back({Clock::now() + m_delay, std::vector<uint8_t>(buffer.begin(), buffer.begin() + n)});
        }
    }

    int m_from;
    int m_to;
    CUniqueFd m_stop;
    std::chrono::nanoseconds m_delay;
    std::thread m_thread;
};

class CDelayedLink
{
public:
    static constexpr const char* kMasterAddress = "10.46.0.1";
    static constexpr const char* kSlaveAddress = "10.46.0.2";

    // Empty when the link stands, else why it could not be made.
    std::string Build(std::chrono::nanoseconds delay)
    {
        for (const CNamespaceHolder* holder : {&m_middle, &m_master, &m_slave})
            if (!holder->Error().empty()) return holder->Error();
        const std::string ip = IpTool();
        if (ip.empty()) return "the delayed link needs iproute2's ip";
        const std::string master = std::to_string(m_master.Pid());
        const std::string slave = std::to_string(m_slave.Pid());
        const std::vector<std::pair<const CNamespaceHolder*, std::string>> commands = {
            {&m_middle, "link add dm type veth peer name m0 netns " + master},
            {&m_middle, "link add ds type veth peer name s0 netns " + slave},
            // Every frame is the delay's to pass on, whatever hardware address it names.
            {&m_middle, "link set dm promisc on addrgenmode none up"},
            {&m_middle, "link set ds promisc on addrgenmode none up"},
            {&m_master, "link set lo up"},
            {&m_master, std::string("address add ") + kMasterAddress + "/24 dev m0"},
            {&m_master, "link set m0 addrgenmode none up"},
            {&m_slave, "link set lo up"},
            {&m_slave, std::string("address add ") + kSlaveAddress + "/24 dev s0"},
            {&m_slave, "link set s0 addrgenmode none up"}};
        for (const auto& [where, arguments] : commands) {
            int status = -1;
            RunIn(*where, [&] { status = std::system((ip + " " + arguments).c_str()); });
            if (status != 0) return "ip " + arguments + " failed";
        }
        std::string error;
        RunIn(m_middle, [&] {
            m_masterEnd = OpenDevice("dm", error);
            m_slaveEnd = OpenDevice("ds", error);
        });
        if (!error.empty()) return error;
        m_delays.push_back(std::make_unique<CFrameDelay>(m_masterEnd.Get(), m_slaveEnd.Get(), delay));
        m_delays.push_back(std::make_unique<CFrameDelay>(m_slaveEnd.Get(), m_masterEnd.Get(), delay));
        return {};
    }

    // Work on a thread inside the master's or the slave's namespace: the sockets it makes, and the
    // threads it starts, live there.
    void RunOnMasterSide(const std::function<void()>& work) { RunIn(m_master, work); }
    void RunOnSlaveSide(const std::function<void()>& work) { RunIn(m_slave, work); }

private:
    static void RunIn(const CNamespaceHolder& where, const std::function<void()>& work)
    {
        std::thread([&] {
            if (setns(where.Fd(), CLONE_NEWNET) == 0) work();
        }).join();
    }

    // A raw socket on the device that keeps each frame's offload header, so that a large segment
    // goes on as it came, with room for a window's worth of frames.
    static CUniqueFd OpenDevice(const char* device, std::string& error)
    {
        CUniqueFd fd(socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL)));
        const int on = 1;
        const int room = 64 << 20;
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(ETH_P_ALL);
        address.sll_ifindex = static_cast<int>(if_nametoindex(device));
        if (fd.Get() < 0 || setsockopt(fd.Get(), SOL_PACKET, PACKET_VNET_HDR, &on, sizeof on) != 0 ||
            setsockopt(fd.Get(), SOL_PACKET, PACKET_IGNORE_OUTGOING, &on, sizeof on) != 0 ||
            setsockopt(fd.Get(), SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0 ||
            setsockopt(fd.Get(), SOL_SOCKET, SO_SNDBUFFORCE, &room, sizeof room) != 0 ||
            bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            error = std::string("the frame socket on ") + device + ": " + strerror(errno);
        return fd;
    }

    CNamespaceHolder m_middle;
    CNamespaceHolder m_master;
    CNamespaceHolder m_slave;
    // The middle's ends of the master's and the slave's veth pairs.
    CUniqueFd m_masterEnd;
    CUniqueFd m_slaveEnd;
    std::vector<std::unique_ptr<CFrameDelay>> m_delays;
};
