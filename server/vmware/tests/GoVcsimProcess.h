#pragma once
// The Go vCenter simulator (tools/vcsim) on a loopback port of its own choosing, with a 2048-bit RSA
// certificate made by openssl in a scratch folder: its built-in certificate is RSA-1024, which the
// client rightly refuses. Stopped with SIGTERM by its pid.
#include "TestProcess.h"
#include "testing/BuildPath.h"

#include <filesystem>
#include <string>
#include <vector>

// One managed entity the simulator started with.
struct GoVcsimObject
{
    std::string type, id;
    std::string parent;  // "Type:id", "-" for the root folder
    std::string name;
};

class CGoVcsimProcess
{
public:
    static constexpr const char* kUser = "vcuser";
    static constexpr const char* kPassword = "vcpass";

    // Why the simulator cannot run here; empty when it can.
    static std::string Missing()
    {
        if (std::filesystem::exists(VCSIM_GO)) return "";
        return "the Go vCenter simulator was not built: Go or the govmomi library is missing (scripts/setup-deps.sh "
               "installs golang-go and golang-github-vmware-govmomi-dev)";
    }

    explicit CGoVcsimProcess(const std::string& folder)
        : m_certificate(folder + "/vcsim.pem"), m_process(Arguments(folder, m_certificate))
    {
        for (std::string line; m_process.ReadLine(line);) {
            if (line.starts_with("object ")) m_objects.push_back(ObjectOf(line.substr(7)));
            if (line.starts_with("url ")) m_address = line.substr(4);
            if (line.starts_with("password ")) break;
        }
    }

    bool Ready() const { return !m_address.empty(); }
    // "https://127.0.0.1:PORT/sdk"
    const std::string& Address() const { return m_address; }
    // "127.0.0.1:PORT"
    std::string HostAndPort() const { return m_address.substr(8, m_address.size() - 8 - 4); }
    const std::string& Certificate() const { return m_certificate; }
    const std::vector<GoVcsimObject>& Objects() const { return m_objects; }

private:
    static std::vector<std::string> Arguments(const std::string& folder, const std::string& certificate)
    {
        std::filesystem::create_directories(folder);
        const std::string key = folder + "/vcsim.key";
        CTestProcess({"openssl", "genpkey", "-quiet", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key})
            .Wait();
        CTestProcess({"openssl", "req", "-x509", "-key", key, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                      "subjectAltName=IP:127.0.0.1", "-out", certificate})
            .Wait();
        return {VCSIM_GO, "-listen", "127.0.0.1:0", "-user", kUser, "-password", kPassword,
                "-cert", certificate, "-key", key, "-lifeline"};
    }
    // "TYPE ID PARENT NAME", the name possibly with spaces.
    static GoVcsimObject ObjectOf(const std::string& text)
    {
        GoVcsimObject object;
        size_t at = 0;
        for (std::string* field : {&object.type, &object.id, &object.parent}) {
            const size_t end = text.find(' ', at);
            *field = text.substr(at, end - at);
            at = end == std::string::npos ? text.size() : end + 1;
        }
        object.name = text.substr(at);
        return object;
    }

    std::string m_certificate;
    CTestProcess m_process;
    std::string m_address;
    std::vector<GoVcsimObject> m_objects;
};
