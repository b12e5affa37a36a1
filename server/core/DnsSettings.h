#pragma once
// The machine's DNS settings as the resolver sees them in /etc/resolv.conf.
#include <string>

struct DnsSettings
{
    // The "domain" line, else the first word of the "search" line; empty without either.
    std::string domain;
    // The addresses of the "nameserver" lines, in order, joined by ";".
    std::string nameServers;
};

// Empty settings when the file cannot be read.
DnsSettings ReadDnsSettingsFile(const std::string& path);
