#include "BrevaneUnderTest.h"

#include "SampleTermcap.h"
#include "testing/TestTime.h"

#include <filesystem>
#include <signal.h>

namespace {
using namespace std::chrono_literals;
constexpr const char* kListening = "Console RPC listening on 127.0.0.1 port ";
}  // namespace

CBrevaneUnderTest::CBrevaneUnderTest(const std::string& settings)
{
    WriteTestPamService(m_pam);
    if (!WriteSampleTermcap(m_dir.File("termcap.db"))) throw std::runtime_error("no sample termcap.db");
    if (!Start(settings)) throw std::runtime_error("brevane did not open its console port: " + Output());
}

CBrevaneUnderTest::~CBrevaneUnderTest()
{
    if (m_process.Running()) Stop();
}

bool CBrevaneUnderTest::Start(const std::string& settings)
{
    // Each start writes its own listening line; only the one after the last is this start's.
    const size_t before = m_process.Output().size();
    m_process.WriteSettings("PamConfigDir=" + m_pam.File("") + "\n" + settings);
    m_process.Start({"--config", m_process.Settings()});
    const auto end = CServerProcess::Clock::now() + TestTime(60s);
    for (;;) {
        const std::string output = m_process.Output();
        const size_t at = output.find(kListening, before);
        if (at != std::string::npos && output.find('\n', at) != std::string::npos) {
            m_port = std::stoi(output.substr(at + std::strlen(kListening)));
            return WaitUntilServing(end);
        }
        if (CServerProcess::Clock::now() >= end || !m_process.Running()) return false;
        std::this_thread::sleep_for(20ms);
    }
}

std::optional<int> CBrevaneUnderTest::Stop()
{
    m_process.Signal(SIGTERM);
    return m_process.Wait(30s);
}

// The port opens before the server manager has started; a console's Connect gives up on "not
// ready" after its own limit, which a busy machine's start-up may pass.
bool CBrevaneUnderTest::WaitUntilServing(CServerProcess::Clock::time_point end) const
{
    CBrevaneClientOptions options;
    // Its own pins, new at every start: a server started again with a new key is still waited for.
    options.knownServersFile = m_pam.File("known-servers");
    std::filesystem::remove(options.knownServersFile);
    options.acceptNewCertificate = [](const std::string&, const std::string&) { return true; };
    CBrevaneClient client(options);
    if (client.Connect(Address()) != S_OK || client.Logon("root", kRootPassword) != S_OK) return false;
    return ::WaitUntilServing(client, end) == S_OK;
}
