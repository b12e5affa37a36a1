/*
 * Builds a list of adapters from three kernel sources: getifaddrs for addresses and masks, an
 * rtnetlink dump for leased addresses, and /proc/net/route for default gateways. Load joins them
 * by interface name and index, and GetAdapters runs it on first use. The look-ups go through
 * FindAdapter, so they share that cached list, while GetMtu also asks the kernel for the current
 * value. Pointers from FindAdapter lead into the list and do not survive another Load.
 */
#include "IpAdapterInfo.h"

#include "IPAddress.h"
#include "platform/UniqueFd.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/route.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// The cast holds only for AF_INET addresses; Load checks the family of the entry's address before
// calling.
uint32_t AddressOf(const sockaddr* address)
{
    return reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
}

// The lifetime of an address the kernel keeps for good.
constexpr uint32_t kForever = 0xFFFFFFFF;

// Copies the value out because the bytes may not be aligned for T. There is no bounds check: the
// caller must know that offset plus sizeof(T) lies within bytes.
template <typename T>
T ReadAt(std::string_view bytes, size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// One RTM_NEWADDR message: the interface of a leased IPv4 address, or 0.
unsigned LeasedInterface(std::string_view message)
{
    constexpr size_t kHeader = NLMSG_LENGTH(sizeof(ifaddrmsg));
    if (message.size() < kHeader) return 0;
    const auto address = ReadAt<ifaddrmsg>(message, NLMSG_HDRLEN);
    if (address.ifa_family != AF_INET) return 0;
    // The message header has room for only eight flag bits; an IFA_FLAGS attribute carries the
    // full 32 and replaces them below.
    uint32_t flags = address.ifa_flags;
    bool limited = false;
    for (size_t at = NLMSG_ALIGN(kHeader); at + sizeof(rtattr) <= message.size();) {
        const auto attribute = ReadAt<rtattr>(message, at);
        // A length below the attribute header would keep the loop from advancing properly, and one
        // past the message would read outside it.
        if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > message.size() - at) break;
        const size_t payload = attribute.rta_len - RTA_LENGTH(0);
        if (attribute.rta_type == IFA_FLAGS && payload >= sizeof(uint32_t))
            flags = ReadAt<uint32_t>(message, at + RTA_LENGTH(0));
        if (attribute.rta_type == IFA_CACHEINFO && payload >= sizeof(ifa_cacheinfo))
            limited = ReadAt<ifa_cacheinfo>(message, at + RTA_LENGTH(0)).ifa_valid != kForever;
        // Attributes start on 4-byte boundaries: one with rta_len 5 moves the position on by 8.
        at += RTA_ALIGN(attribute.rta_len);
    }
    // Without an IFA_CACHEINFO attribute, limited stays false and the address does not count as
    // leased.
    return (flags & IFA_F_PERMANENT) == 0 && limited ? address.ifa_index : 0;
}

// The kernel's dump of IPv4 addresses, for the interfaces with a leased one.
std::set<unsigned> DumpLeasedInterfaces()
{
    std::set<unsigned> leased;
    const CUniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (socket.Get() < 0) return leased;
    // Bounds each wait for the kernel to two seconds; a timeout makes recv return -1, which ends
    // the loop with the interfaces found so far.
    const timeval limit{2, 0};
    setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    struct
    {
        nlmsghdr header;
        ifaddrmsg body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETADDR;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.body.ifa_family = AF_INET;
    if (send(socket.Get(), &request, sizeof request, 0) != static_cast<ssize_t>(sizeof request)) return leased;
    std::vector<char> buffer(32768);
    for (;;) {
        const ssize_t count = recv(socket.Get(), buffer.data(), buffer.size(), 0);
        // The dump may span several datagrams, so reading goes on until a chunk holds its end.
        if (count <= 0 || ReadLeasedAddresses(std::string_view(buffer.data(), size_t(count)), leased)) break;
    }
    return leased;
}

}  // namespace

bool ReadLeasedAddresses(std::string_view messages, std::set<unsigned>& leased)
{
    while (messages.size() >= NLMSG_HDRLEN) {
        const auto header = ReadAt<nlmsghdr>(messages, 0);
        // A length that cannot be right also ends the dump, since the start of the next message is
        // then unknown. A length of 0 would otherwise loop forever.
        if (header.nlmsg_len < NLMSG_HDRLEN || header.nlmsg_len > messages.size()) return true;
        if (header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR) return true;
        if (header.nlmsg_type == RTM_NEWADDR)
            if (const unsigned index = LeasedInterface(messages.substr(0, header.nlmsg_len))) leased.insert(index);
        // The last message may lack its padding, so the aligned step is capped at the bytes left.
        messages.remove_prefix(std::min<size_t>(NLMSG_ALIGN(header.nlmsg_len), messages.size()));
    }
    return false;
}

std::vector<std::string> ReadDefaultGateways(std::istream& routes, const std::string& interfaceName)
{
    std::vector<std::string> gateways;
    std::string line;
    std::getline(routes, line);  // column titles
    while (std::getline(routes, line))
    {
        std::istringstream fields(line);
        std::string name;
        std::string destination;
        std::string gateway;
        unsigned flags = 0;
        // Only the flags are read as hexadecimal numbers; destination and gateway stay text. Lines
        // with fewer than four fields are skipped.
        if (!(fields >> name >> destination >> gateway >> std::hex >> flags)) continue;
        if (name != interfaceName || destination != "00000000") continue;
        // Both bits are needed: a default route without RTF_GATEWAY goes straight out of the
        // interface and has no gateway address to report.
        if ((flags & (RTF_UP | RTF_GATEWAY)) != (RTF_UP | RTF_GATEWAY)) continue;
        // The kernel prints the address as the 32-bit word it holds in network byte order.
        gateways.push_back(FormatIPv4(static_cast<uint32_t>(std::stoul(gateway, nullptr, 16))));
    }
    return gateways;
}

bool CIpAdapterInfo::Load()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, freeifaddrs);
    // Cleared only after getifaddrs has succeeded, so a failed reload keeps the earlier adapters.
    m_adapters.clear();
    const std::set<unsigned> leased = DumpLeasedInterfaces();
    // The list has one entry per address, so an interface with two IPv4 addresses comes up twice
    // and is merged into one adapter by name.
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        // "eth0:1" is an address label of eth0.
        std::string name = entry->ifa_name;
        name = name.substr(0, name.find(':'));
        auto adapter = std::find_if(m_adapters.begin(), m_adapters.end(), [&](const CIpAdapter& a) { return a.name == name; });
        if (adapter == m_adapters.end())
        {
            // Inserting can move the vector's elements, so the iterator is taken anew from the
            // call.
            adapter = m_adapters.insert(m_adapters.end(), CIpAdapter{});
            adapter->name = name;
            adapter->index = if_nametoindex(name.c_str());
            // Index 0, which if_nametoindex gives on failure, is never in the leased set, so such
            // an adapter counts as not leased.
            adapter->dhcpEnabled = leased.count(adapter->index) != 0;
            std::ifstream routes("/proc/net/route");
            adapter->gateways = ReadDefaultGateways(routes, name);
        }
        const uint32_t mask = entry->ifa_netmask ? AddressOf(entry->ifa_netmask) : 0;
        adapter->addresses.push_back({FormatIPv4(AddressOf(entry->ifa_addr)), FormatIPv4(mask)});
    }
    m_loaded = true;
    return true;
}

const std::vector<CIpAdapter>& CIpAdapterInfo::GetAdapters()
{
    // Load sets the flag only on success, so after a failure the next call tries again.
    if (!m_loaded) Load();
    return m_adapters;
}

const CIpAdapter* CIpAdapterInfo::FindAdapter(uint32_t address)
{
    for (const CIpAdapter& adapter : GetAdapters())
        for (const CIpAdapter::Address& entry : adapter.addresses)
            if (inet_addr(entry.address.c_str()) == address) return &adapter;
    return nullptr;
}

const CIpAdapter* CIpAdapterInfo::FindAdapter(const std::string& dotted)
{
    return FindAdapter(inet_addr(dotted.c_str()));
}

std::string CIpAdapterInfo::GetSubnetMask(const sockaddr_in& address)
{
    // An adapter can hold several addresses with different masks, so its entries are searched
    // again for the mask paired with this one.
    if (const CIpAdapter* adapter = FindAdapter(address))
        for (const CIpAdapter::Address& entry : adapter->addresses)
            if (inet_addr(entry.address.c_str()) == address.sin_addr.s_addr) return entry.mask;
    return {};
}

std::string CIpAdapterInfo::GetGateway(const sockaddr_in& address)
{
    const CIpAdapter* adapter = FindAdapter(address);
    return adapter && !adapter->gateways.empty() ? adapter->gateways.front() : std::string();
}

bool CIpAdapterInfo::IsDhcpEnabled(const sockaddr_in& address)
{
    const CIpAdapter* adapter = FindAdapter(address);
    return adapter && adapter->dhcpEnabled;
}

int CIpAdapterInfo::GetMtu(uint32_t address)
{
    const CIpAdapter* adapter = FindAdapter(address);
    ifreq request{};
    // The name is fetched afresh from the index, so a renamed interface still works and a removed
    // one gives -1.
    if (!adapter || !if_indextoname(adapter->index, request.ifr_name)) return -1;
    // The socket carries no traffic; the ioctl merely needs a descriptor to reach the network
    // layer.
    const CUniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.Get() < 0) return -1;
    if (ioctl(socket.Get(), SIOCGIFMTU, &request) != 0) return -1;
    return request.ifr_mtu;
}
