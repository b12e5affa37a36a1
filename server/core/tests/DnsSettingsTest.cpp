/*
 * Checks which domain and name servers are read from resolv.conf texts, and that a file that does
 * not exist gives empty settings.
 */
#include "DnsSettings.h"

#include "testing/ScratchDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(DnsSettings, DomainElseFirstSearchWordAndNameServersJoined)
{
    struct Case
    {
        const char* text;
        const char* domain;
        const char* nameServers;
    };
    // Of two search words the first becomes the domain, a domain line wins over the search line
    // after it, and commented lines count for nothing. Name servers keep their file order.
    const Case cases[] = {
        {"nameserver 10.0.0.1\nnameserver 10.0.0.2\n", "", "10.0.0.1;10.0.0.2"},
        {"search plant.example corp.example\nnameserver ::1\n", "plant.example", "::1"},
        {"domain site.example\nsearch plant.example\n", "site.example", ""},
        {"# nameserver 1.1.1.1\n; domain x\noptions ndots:2\n", "", ""},
        {"nameserver\tfe80::1%eth0\n\nnameserver 192.0.2.7  # primary\n", "", "fe80::1%eth0;192.0.2.7"},
    };
    CScratchDir dir;
    for (const Case& c : cases) {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before it is read.
        std::ofstream(dir.File("resolv.conf")) << c.text;
        const DnsSettings dns = ReadDnsSettingsFile(dir.File("resolv.conf"));
        EXPECT_EQ(dns.domain, c.domain) << c.text;
        EXPECT_EQ(dns.nameServers, c.nameServers) << c.text;
    }
    const DnsSettings none = ReadDnsSettingsFile(dir.File("missing"));
    EXPECT_TRUE(none.domain.empty() && none.nameServers.empty());
}

}  // namespace
