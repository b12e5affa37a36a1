// A domain's terminal servers read through the real helper from a real slapd holding a small
// directory of computer objects, which only a bound account may read and which offers StartTLS
// with a certificate of the test's own authority. slapd owns port 389 on loopback in the private
// network namespace of run-in-netns.sh; the domain "localhost" has no SRV record there, so its
// name locates it, as "127.0.0.2" locates a listener of the test's that offers no TLS.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <thread>

#include "DirectoryAccount.h"
#include "HelperBackend.h"
#include "LoopbackServer.h"
#include "StoredAccounts.h"
#include "TSAPI.h"
#include "platform/UniqueFd.h"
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
        const std::string ca = scratch.File("ca"), server = scratch.File("server");
        const std::string certificates =
            "cd '" + scratch.File("") + "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
            " -keyout ca.key -out ca.crt -subj /CN=Test-Authority -days 2 2>/dev/null && openssl req -newkey ec"
            " -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr -subj /CN=localhost"
            " 2>/dev/null && openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2"
            " -extfile <(echo subjectAltName=DNS:localhost) -out server.crt 2>/dev/null";
        ASSERT_EQ(system(("bash -c \"" + certificates + "\"").c_str()), 0);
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
                            << "TLSCACertificateFile " << ca << ".crt\nTLSCertificateFile " << server << ".crt\n"
                            << "TLSCertificateKeyFile " << server << ".key\n"
                            << "database mdb\nsuffix \"dc=localhost\"\ndirectory " << scratch.File("db") << "\n"
                            << "access to * by users read by anonymous auth\n";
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
        // The helper trusts the test's authority as it would the system's.
        setenv("SSL_CERT_FILE", (ca + ".crt").c_str(), 1);
    }

    void TearDown() override { unsetenv("SSL_CERT_FILE"); }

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

TEST_F(DomainServers, AnUntrustedDirectoryGetsNoPassword)
{
    unsetenv("SSL_CERT_FILE");
    setenv("SSL_CERT_DIR", scratch.File("no-authorities").c_str(), 1);
    std::vector<std::string> names;
    uint32_t error = 0;
    EXPECT_FALSE(List("localhost", kReader, kPassword, names, error));
    unsetenv("SSL_CERT_DIR");
    EXPECT_EQ(error, 1790u) << "the trust relationship failed";
    EXPECT_TRUE(names.empty());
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

// A listener that offers no TLS, standing in for a host a caller names: it refuses StartTLS, keeps
// every byte it receives, and closes after the next request.
class PlainListener
{
public:
    PlainListener() : m_fd(socket(AF_INET, SOCK_STREAM, 0))
    {
        const int on = 1;
        setsockopt(m_fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(389);
        address.sin_addr.s_addr = htonl(0x7F000002);
        m_listening = bind(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      listen(m_fd.Get(), 4) == 0;
        if (m_listening) m_thread = std::thread([this] { Serve(); });
    }
    ~PlainListener()
    {
        shutdown(m_fd.Get(), SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
    }
    bool Listening() const { return m_listening; }
    std::string Received()
    {
        std::lock_guard guard(m_mutex);
        return m_received;
    }

private:
    void Serve()
    {
        for (;;)
        {
            CUniqueFd peer(accept(m_fd.Get(), nullptr, nullptr));
            if (peer.Get() < 0) return;
            const std::string request = Read(peer.Get());
            // StartTLS answered "unavailable" under the request's own message id; anything else closes.
            if (request.find("1.3.6.1.4.1.1466.20037") != std::string::npos && request.size() > 4 &&
                request[2] == 0x02 && size_t(request[3]) + 4 <= request.size())
            {
                const std::string id = request.substr(2, size_t(request[3]) + 2);
                const std::string answer = std::string{0x30, char(id.size() + 9)} + id +
                                           std::string{0x78, 0x07, 0x0A, 0x01, 0x34, 0x04, 0x00, 0x04, 0x00};
                if (send(peer.Get(), answer.data(), answer.size(), MSG_NOSIGNAL) < 0) continue;
                Read(peer.Get());
            }
        }
    }
    std::string Read(int fd)
    {
        char buffer[4096];
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return {};
        std::lock_guard guard(m_mutex);
        m_received.append(buffer, size_t(got));
        return std::string(buffer, size_t(got));
    }

    CUniqueFd m_fd;
    bool m_listening = false;
    std::mutex m_mutex;
    std::string m_received;
    std::thread m_thread;
};

// Only an account stored for a server of the very domain is used, and its simple bind only over
// TLS: a host a caller names sees neither another domain's account nor, without TLS, its own.
TEST_F(DomainServers, AStoredPasswordGoesToNoHostACallerNames)
{
    PlainListener listener;
    ASSERT_TRUE(listener.Listening());
    for (const char* storedFor : {"localhost", "127.0.0.2"})
    {
        SCOPED_TRACE(storedFor);
        const DirectoryAccount account =
            ChooseDirectoryAccount(StoredAccounts({{storedFor, kReader, kPassword}}), "127.0.0.2");
        std::vector<std::string> names;
        uint32_t error = 0;
        EXPECT_FALSE(List(account.domain, account.user, account.password, names, error));
        EXPECT_TRUE(names.empty());
    }
    const std::string received = listener.Received();
    EXPECT_FALSE(received.empty()) << "the helper never asked";
    EXPECT_EQ(received.find(kPassword), std::string::npos);
    EXPECT_EQ(received.find("cn=reader"), std::string::npos);
}
}  // namespace
