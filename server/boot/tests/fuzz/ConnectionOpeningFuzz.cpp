// The opening exchange of a 2031 connection as its connection thread meets it: any bytes from the
// peer end in one session or none, with at most 31 characters of MAC kept and a protocol text of
// at most 99, and the slot released and its socket closed.
#include "ConnectionThread.h"
#include "FuzzCheck.h"
#include "FuzzSocketPair.h"

#include <sys/socket.h>

namespace {

class CNoServer final : public CBootServices
{
public:
    bool IsStarting() override { return false; }
    void RecordServerName() override {}
    bool GetLogTermMonitorEvents() override { return true; }
    CDBThread* GetConfigDB() override { return nullptr; }
    void RaiseEvent(const std::string&, const std::string&) override {}
    void AddLocalEventHistory(const LocalEventHistoryRow& row) override
    {
        FUZZ_CHECK(row.objectName.size() <= ThreadDataStr::kMaxMac);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    CUniqueFd server(fds[0]);
    // The peer stays open to take what the server sends, but has said all it will say.
    const CUniqueFd peer(fds[1]);
    const size_t wire = std::min(size, kFuzzWireBytes);
    for (size_t sent = 0; sent < wire;)
    {
        const ssize_t put = send(peer.Get(), data + sent, wire - sent, MSG_NOSIGNAL);
        if (put <= 0) break;
        sent += static_cast<size_t>(put);
    }
    shutdown(peer.Get(), SHUT_WR);

    CNoServer services;
    ThreadDataArray slots;
    int sessionsRun = 0;
    ConnectionSessions sessions;
    const auto checkSlot = [&](const ConnectionPeer& connection) {
        ++sessionsRun;
        FUZZ_CHECK(slots.GetIdentity(connection.slot).mac.size() <= ThreadDataStr::kMaxMac);
        FUZZ_CHECK(connection.socket == fds[0]);
    };
    sessions.monitor = [&](const ConnectionPeer& connection) {
        checkSlot(connection);
        return 0;
    };
    sessions.messageBoot = [&](const ConnectionPeer& connection, const std::string& protocol) {
        checkSlot(connection);
        FUZZ_CHECK(!protocol.empty() && protocol[0] == 'v' && protocol.size() <= kOpeningTextLimit);
        return 0;
    };
    sessions.rawBoot = [&](const ConnectionPeer& connection) {
        checkSlot(connection);
        return 0;
    };
    sessions.syncLink = checkSlot;

    const SlotPtr slot = slots.Acquire();
    slots.SetConnection(slot, server.Release(), true, {});
    ConnectionThread({services, sessions, slots, [] { return false; }}, slot);
    FUZZ_CHECK(sessionsRun <= 1);
    FUZZ_CHECK(slots.CountBusy() == 0);
    FUZZ_CHECK(slots.GetSocket(slot) == -1);
    return 0;
}
