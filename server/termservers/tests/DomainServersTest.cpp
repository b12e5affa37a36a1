// A domain's terminal servers read through the real helper from a real slapd holding a small
// directory of computer objects. slapd owns port 389 on loopback in the private network namespace
// of run-in-netns.sh; the domain "localhost" has no SRV record there, so its name locates it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "HelperBackend.h"
#include "LoopbackServer.h"
#include "TSAPI.h"
#include "testing/BuildPath.h"
#include "testing/ScratchDir.h"

namespace
{
constexpr const char* kReader = "cn=reader,dc=localhost";
constexpr const char* kPassword = "Reader-Pw-7";

class DomainServers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!getenv("BREVANE_PRIVATE_NETNS")) GTEST_SKIP() << "needs the private network namespace of run-in-netns.sh";
        std::filesystem::create_directory(scratch.File("db"));
        // The two directory attributes the search reads, with their directory's object identifiers.
        std::ofstream(scratch.File("ad.schema"))
            << "attributetype ( 1.2.840.113556.1.4.771 NAME 'servicePrincipalName' EQUALITY caseIgnoreMatch\n"
               "  SUBSTR caseIgnoreSubstringsMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 )\n"
               "objectclass ( 1.2.840.113556.1.3.30 NAME 'computer' SUP top STRUCTURAL MUST cn\n"
               "  MAY servicePrincipalName )\n";
        const std::string conf = scratch.File("slapd.conf");
        std::ofstream(conf) << "include /etc/ldap/schema/core.schema\ninclude /etc/ldap/schema/cosine.schema\n"
                            << "include " << scratch.File("ad.schema") << "\nmodulepath /usr/lib/ldap\n"
                            << "moduleload back_mdb\npidfile " << scratch.File("slapd.pid") << "\n"
                            << "database mdb\nsuffix \"dc=localhost\"\ndirectory " << scratch.File("db") << "\n";
        std::ofstream(scratch.File("data.ldif"))
            << "dn: dc=localhost\nobjectClass: dcObject\nobjectClass: organization\no: plant\ndc: localhost\n\n"
            << "dn: " << kReader << "\nobjectClass: organizationalRole\nobjectClass: simpleSecurityObject\n"
            << "cn: reader\nuserPassword: " << kPassword << "\n\n"
            << "dn: cn=TS1,dc=localhost\nobjectClass: computer\ncn: TS1\nservicePrincipalName: TERMSRV/TS1\n"
            << "servicePrincipalName: HOST/TS1\n\n"
            << "dn: cn=TS2,dc=localhost\nobjectClass: computer\ncn: TS2\nservicePrincipalName: TERMSRV/TS2\n"
            << "servicePrincipalName: TERMSRV/ts2.localhost\n\n"
            << "dn: cn=FILE1,dc=localhost\nobjectClass: computer\ncn: FILE1\nservicePrincipalName: HOST/FILE1\n\n"
            << "dn: cn=PRINT1,dc=localhost\nobjectClass: computer\ncn: PRINT1\n";
        const std::string load = "slapadd -q -f '" + conf + "' -l '" + scratch.File("data.ldif") + "'";
        ASSERT_EQ(system(load.c_str()), 0);
        ASSERT_TRUE(slapd.Start({"slapd", "-d", "0", "-f", conf, "-h", "ldap://127.0.0.1:389/"}, 389));
    }

    // The listed names, sorted; false with the last error when the list failed.
    bool List(const std::string& domain, const std::string& user, const std::string& password,
              std::vector<std::string>& names, uint32_t& error)
    {
        CTSAPI api(MakeHelperBackend(TSHELPER, 30000), "", "", user, password);
        WTSServerList servers;
        const bool listed = api.OpenServer() && api.EnumerateServers(domain, servers);
        error = api.GetLastError();
        for (const auto& server : servers) names.push_back(server->serverName);
        std::sort(names.begin(), names.end());
        return listed;
    }

    CScratchDir scratch;
    CLoopbackServer slapd;
};

TEST_F(DomainServers, ListsExactlyTheComputersWithATerminalServicesName)
{
    std::vector<std::string> names;
    uint32_t error = 0;
    ASSERT_TRUE(List("localhost", kReader, kPassword, names, error)) << error;
    EXPECT_EQ(names, (std::vector<std::string>{"TS1", "TS2"}));
}

TEST_F(DomainServers, RefusalsListNothing)
{
    const struct
    {
        const char* what;
        const char* domain;
        const char* password;
        uint32_t error;
    } cases[] = {
        {"wrong password", "localhost", "wrong", kWin32LogonFailure},
        {"unreachable directory", "unreachable.invalid", kPassword, kWin32BadNetPath},
        {"no domain", "", kPassword, 1212},
    };
    for (const auto& refusal : cases)
    {
        SCOPED_TRACE(refusal.what);
        std::vector<std::string> names;
        uint32_t error = 0;
        EXPECT_FALSE(List(refusal.domain, kReader, refusal.password, names, error));
        EXPECT_EQ(error, refusal.error);
        EXPECT_TRUE(names.empty());
    }
}
}  // namespace
