/*
 * Checks host name resolution and what is reported about the machine's network adapters. Addresses
 * pass as text, as socket addresses or as plain integers in network byte order, and an address
 * that belongs to no adapter must give empty or negative answers rather than an error. The lease
 * test builds its own interfaces inside a separate network namespace, so the machine's settings
 * are not touched.
 */
#include "IPAddress.h"
#include "IpAdapterInfo.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace {

sockaddr_in SocketAddress(const char* dotted)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr(dotted);
    return address;
}

TEST(IPAddress, DottedAddressResolvesToItself)
{
    CIPAddress ip;
    ip.Resolve("192.168.1.2");
    EXPECT_EQ(ip.GetAddressText(), "192.168.1.2");
    EXPECT_TRUE(ip.HasAddress("192.168.1.2"));
    EXPECT_FALSE(ip.HasAddress("192.168.1.3"));
    CUIntArrayEx addresses;
    ip.GetAddresses(addresses);
    ASSERT_EQ(addresses.GetSize(), 1);
    EXPECT_EQ(addresses[0], inet_addr("192.168.1.2")) << "network byte order";
}

TEST(IPAddress, HostNameFromTheHostsFileReplacesThePreviousAnswer)
{
    CIPAddress ip;
    ip.Resolve("192.168.1.2");
    ip.Resolve("localhost");
    CStringArrayEx texts;
    // The output array must be emptied first; a leftover "stale" would fail the prefix check
    // below.
    texts.push_back("stale");
    ip.GetAddressTexts(texts);
    ASSERT_FALSE(texts.empty());
    for (const std::string& text : texts) EXPECT_EQ(text.substr(0, 4), "127.");
    EXPECT_FALSE(ip.HasAddress("192.168.1.2"));
    // The name may come back as the host name or as an alias, depending on the hosts file; aliases
    // are compared without regard to case.
    EXPECT_TRUE(ip.GetHostName() == "localhost" || ip.HasAlias("LOCALHOST")) << ip.GetHostName();
    EXPECT_FALSE(ip.HasAlias("no-such-alias"));
}

TEST(IpAdapterInfo, LoopbackAdapter)
{
    CIpAdapterInfo adapters;
    const CIpAdapter* loopback = adapters.FindAdapter("127.0.0.1");
    ASSERT_NE(loopback, nullptr);
    EXPECT_EQ(adapters.FindAdapter(SocketAddress("127.0.0.1")), loopback);
    EXPECT_GT(loopback->index, 0u);
    EXPECT_EQ(adapters.GetSubnetMask(SocketAddress("127.0.0.1")), "255.0.0.0");
    EXPECT_FALSE(adapters.IsDhcpEnabled(SocketAddress("127.0.0.1")));
    EXPECT_GE(adapters.GetMtu(inet_addr("127.0.0.1")), 576);
}

TEST(IpAdapterInfo, AddressOfNoAdapter)
{
    CIpAdapterInfo adapters;
    // Lies in a range reserved for documentation, so no adapter should carry it.
    const sockaddr_in foreign = SocketAddress("203.0.113.77");
    EXPECT_EQ(adapters.FindAdapter(foreign), nullptr);
    EXPECT_EQ(adapters.GetSubnetMask(foreign), "");
    EXPECT_EQ(adapters.GetGateway(foreign), "");
    EXPECT_FALSE(adapters.IsDhcpEnabled(foreign));
    EXPECT_EQ(adapters.GetMtu(foreign), -1);
}

TEST(IpAdapterInfo, DefaultGatewaysFromTheRouteTable)
{
    std::istringstream routes(
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
        "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
        "eth1\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
        "eth0\t00000000\t FEFFFFFF\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"
        "eth0\t00000000\t020200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");
    // The bytes are in reverse order: 010200C0 is 192.0.2.1. Left out are the first row, whose
    // destination is not zero, the eth1 row, and the row with flags 0001, which lacks the gateway
    // bit 2.
    EXPECT_EQ(ReadDefaultGateways(routes, "eth0"), (std::vector<std::string>{"192.0.2.1", "192.0.2.2"}));
}

// In a network namespace of its own: one interface with a leased address (a lifetime of ten
// minutes, as a DHCP client sets it) and one with a static address.
TEST(IpAdapterInfo, AnAddressWithALeaseMakesItsAdapterDhcpEnabled)
{
    std::string error;
    std::vector<std::pair<std::string, bool>> answers;
    std::thread inside([&] {
        // Only the calling thread moves to the new namespace, which is why a thread is used; the
        // commands it starts inherit that namespace.
        if (unshare(CLONE_NEWNET) != 0) {
            error = std::string("no network namespace can be made here: ") + std::strerror(errno);
            return;
        }
        const auto ip = [](const std::string& args) { return std::system(("ip " + args + " >/dev/null 2>&1").c_str()) == 0; };
        // A veth pair is the fallback where dummy interfaces cannot be made.
        for (const char* name : {"leased0", "static0"})
            if (!ip(std::string("link add ") + name + " type dummy") &&
                !ip(std::string("link add ") + name + " type veth peer name " + name + "p"))
                error = "no interface can be made here (is iproute2 installed?)";
        if (!ip("link set lo up") || !ip("addr add 10.61.0.5/24 dev leased0 valid_lft 600 preferred_lft 600") ||
            !ip("addr add 10.62.0.5/24 dev static0"))
            error = "the addresses cannot be set";
        if (!error.empty()) return;
        // Built on this thread and after the addresses are set, so that it sees the new
        // interfaces.
        CIpAdapterInfo adapters;
        for (const char* address : {"10.61.0.5", "10.62.0.5", "127.0.0.1", "10.63.0.5"})
            answers.emplace_back(address, adapters.IsDhcpEnabled(SocketAddress(address)));
    });
    inside.join();
    // Missing rights or tools skip the test instead of failing it. The join above makes error and
    // answers ready to read.
    if (!error.empty()) GTEST_SKIP() << error;
    EXPECT_EQ(answers, (std::vector<std::pair<std::string, bool>>{
                           {"10.61.0.5", true}, {"10.62.0.5", false}, {"127.0.0.1", false}, {"10.63.0.5", false}}));
}

}  // namespace
