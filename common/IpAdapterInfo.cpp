#include "IpAdapterInfo.h"

#include "IPAddress.h"
#include "platform/UniqueFd.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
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

uint32_t AddressOf(const sockaddr* address)
{
    return reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
}

}  // namespace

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
        if (!(fields >> name >> destination >> gateway >> std::hex >> flags)) continue;
        if (name != interfaceName || destination != "00000000") continue;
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
    m_adapters.clear();
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        // "eth0:1" is an address label of eth0.
        std::string name = entry->ifa_name;
        name = name.substr(0, name.find(':'));
        auto adapter = std::find_if(m_adapters.begin(), m_adapters.end(), [&](const CIpAdapter& a) { return a.name == name; });
        if (adapter == m_adapters.end())
        {
            adapter = m_adapters.insert(m_adapters.end(), CIpAdapter{});
            adapter->name = name;
            adapter->index = if_nametoindex(name.c_str());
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
    char name[IF_NAMESIZE] = {};
    if (!adapter || !if_indextoname(adapter->index, name)) return -1;
    const CUniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.Get() < 0) return -1;
    ifreq request{};
    std::strncpy(request.ifr_name, name, IF_NAMESIZE - 1);
    if (ioctl(socket.Get(), SIOCGIFMTU, &request) != 0) return -1;
    return request.ifr_mtu;
}
