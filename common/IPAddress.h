#pragma once
// The result of a host look-up: official name, aliases and IPv4 addresses (network byte order).
#include "StringArrayEx.h"
#include "UIntArrayEx.h"

#include <cstdint>
#include <string>

class CIPAddress
{
public:
    // A host name (empty: this computer), else a dotted IPv4 address looked up in reverse. An
    // unknown name leaves every list empty.
    void Resolve(const std::string& host);

    const std::string& GetHostName() const { return m_hostName; }
    const CStringArrayEx& GetAliases() const { return m_aliases; }
    // The first address as a dotted text; empty without addresses.
    std::string GetAddressText() const;
    void GetAddressTexts(CStringArrayEx& texts) const;
    void GetAddresses(CUIntArrayEx& addresses) const { addresses.Copy(m_addresses); }
    bool HasAddress(const std::string& dotted) const;
    bool HasAlias(const std::string& name) const;

private:
    std::string m_hostName;
    CStringArrayEx m_aliases;
    CUIntArrayEx m_addresses;
};

// An IPv4 address in network byte order as "%u.%u.%u.%u".
std::string FormatIPv4(uint32_t address);
