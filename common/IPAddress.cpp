/*
 * Resolves a host to its official name, aliases and IPv4 addresses through the re-entrant resolver
 * calls and answers questions from the stored result. Resolve empties the three members first and
 * refills them only on success, so a failed look-up leaves nothing of the previous host behind.
 * Addresses stay in network byte order and become text in FormatIPv4.
 */
#include "IPAddress.h"

#include "StringEx.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// gethostbyname_r / gethostbyaddr_r with a buffer that grows until the answer fits.
template <typename Lookup>
const hostent* LookUp(hostent& entry, std::vector<char>& buffer, Lookup lookup)
{
    buffer.resize(1024);
    for (;;)
    {
        hostent* result = nullptr;
        int error = 0;
        const int rc = lookup(&entry, buffer.data(), buffer.size(), &result, &error);
        // ERANGE means the buffer was too small. It doubles from 1 KiB up to 1 MiB; past that the
        // look-up counts as failed.
        if (rc == ERANGE && buffer.size() < 1 << 20)
        {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return rc == 0 ? result : nullptr;
    }
}

}  // namespace

std::string FormatIPv4(uint32_t address)
{
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

void CIPAddress::Resolve(const std::string& host)
{
    m_hostName.clear();
    m_addresses.RemoveAll();
    m_aliases.clear();
    std::string name = host;
    if (name.empty())
    {
        char local[HOST_NAME_MAX + 1] = {};
        // The zeroed array's last byte is held back, so even a truncated name is terminated.
        if (gethostname(local, sizeof local - 1) == 0) name = local;
    }
    // The result points into entry and buffer, so both must live until the names and addresses are
    // copied out below.
    hostent entry{};
    std::vector<char> buffer;
    const hostent* found = LookUp(entry, buffer, [&](hostent* e, char* b, size_t n, hostent** r, int* err) {
        return gethostbyname_r(name.c_str(), e, b, n, r, err);
    });
    in_addr address{};
    if (!found && inet_pton(AF_INET, name.c_str(), &address) == 1)
    {
        found = LookUp(entry, buffer, [&](hostent* e, char* b, size_t n, hostent** r, int* err) {
            return gethostbyaddr_r(&address, sizeof address, AF_INET, e, b, n, r, err);
        });
    }
    if (!found || found->h_addrtype != AF_INET) return;
    for (char** a = found->h_addr_list; *a; ++a)
    {
        uint32_t value = 0;
        std::memcpy(&value, *a, sizeof value);
        m_addresses.Add(value);
    }
    m_hostName = found->h_name ? found->h_name : "";
    for (char** alias = found->h_aliases; alias && *alias; ++alias) m_aliases.Add(*alias);
}

std::string CIPAddress::GetAddressText() const
{
    return m_addresses.IsEmpty() ? std::string() : FormatIPv4(m_addresses[0]);
}

void CIPAddress::GetAddressTexts(CStringArrayEx& texts) const
{
    texts.clear();
    for (const uint32_t address : m_addresses) texts.Add(FormatIPv4(address));
}

bool CIPAddress::HasAddress(const std::string& dotted) const
{
    return m_addresses.Find(inet_addr(dotted.c_str())) >= 0;
}

bool CIPAddress::HasAlias(const std::string& name) const
{
    return m_aliases.FindNoCase(name) >= 0;
}
