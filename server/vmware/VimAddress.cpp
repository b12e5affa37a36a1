#include "VimAddress.h"

#include <arpa/inet.h>

#include <cctype>

static bool IsHostName(const std::string& host)
{
    if (host.empty() || host.size() > 253) return false;
    size_t labelStart = 0;
    for (size_t i = 0; i <= host.size(); ++i) {
        if (i < host.size() && host[i] != '.') {
            const unsigned char c = static_cast<unsigned char>(host[i]);
            if (!std::isalnum(c) && c != '-') return false;
            continue;
        }
        const size_t length = i - labelStart;
        if (length == 0 || length > 63 || host[labelStart] == '-' || host[i - 1] == '-') return false;
        labelStart = i + 1;
    }
    return true;
}

static bool IsPort(const std::string& port)
{
    if (port.empty() || port.size() > 5) return false;
    for (const char c : port)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    const int value = std::stoi(port);
    return value > 0 && value <= 65535;
}

bool IsValidVimAddress(const std::string& address)
{
    const std::string scheme = "https://", path = "/sdk";
    if (address.size() <= scheme.size() + path.size() || !address.starts_with(scheme) || !address.ends_with(path))
        return false;
    std::string authority = address.substr(scheme.size(), address.size() - scheme.size() - path.size());
    std::string host = authority;
    if (authority.starts_with("[")) {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        host = authority.substr(1, close - 1);
        const std::string rest = authority.substr(close + 1);
        if (!rest.empty() && (rest[0] != ':' || !IsPort(rest.substr(1)))) return false;
        in6_addr ipv6{};
        return inet_pton(AF_INET6, host.c_str(), &ipv6) == 1;
    }
    const size_t colon = authority.find(':');
    if (colon != std::string::npos) {
        if (!IsPort(authority.substr(colon + 1))) return false;
        host = authority.substr(0, colon);
    }
    in_addr ipv4{};
    return inet_pton(AF_INET, host.c_str(), &ipv4) == 1 || IsHostName(host);
}
