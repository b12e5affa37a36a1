#pragma once
// The machine's network adapters with their IPv4 addresses, masks and default gateways, for
// finding the adapter, mask, gateway and MTU that belong to a local address.
#include <netinet/in.h>

#include <cstdint>
#include <istream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct CIpAdapter
{
    struct Address
    {
        std::string address;  // dotted
        std::string mask;     // dotted
    };
    std::string name;
    unsigned index = 0;
    std::vector<Address> addresses;
    std::vector<std::string> gateways;  // dotted, default routes first to last
    // An IPv4 address of it was leased: the kernel holds it for a limited time, not for good.
    bool dhcpEnabled = false;
};

class CIpAdapterInfo
{
public:
    // Reads the adapters once; false when the interface list cannot be read (every look-up then
    // finds nothing).
    bool Load();
    const std::vector<CIpAdapter>& GetAdapters();

    // The first adapter that has the address (network byte order), or null.
    const CIpAdapter* FindAdapter(uint32_t address);
    const CIpAdapter* FindAdapter(const sockaddr_in& address) { return FindAdapter(address.sin_addr.s_addr); }
    const CIpAdapter* FindAdapter(const std::string& dotted);

    // Empty when no adapter owns the address.
    std::string GetSubnetMask(const sockaddr_in& address);
    std::string GetGateway(const sockaddr_in& address);
    bool IsDhcpEnabled(const sockaddr_in& address);
    // The MTU of the owning adapter's interface; -1 when no adapter owns the address or the
    // interface is gone.
    int GetMtu(uint32_t address);
    int GetMtu(const sockaddr_in& address) { return GetMtu(address.sin_addr.s_addr); }

private:
    bool m_loaded = false;
    std::vector<CIpAdapter> m_adapters;
};

// Adds to `leased` the interface index of every IPv4 address in a chunk of the kernel's address
// dump (rtnetlink RTM_NEWADDR messages) that is not permanent and has a finite lifetime. True once
// the dump's end (or an error) was in the chunk.
bool ReadLeasedAddresses(std::string_view messages, std::set<unsigned>& leased);

// The gateways of the default routes of one interface in a /proc/net/route listing, dotted.
std::vector<std::string> ReadDefaultGateways(std::istream& routes, const std::string& interfaceName);
