// The frame readers of every socket kind over a socketpair. The first byte picks the kind: plain,
// terminal without key, terminal keyed, synchronisation link keyed both ways.
#include "BrevaneSyncSocket.h"
#include "FuzzCheck.h"
#include "FuzzSocketPair.h"
#include "TerminalMonitorSocket.h"

#include <memory>
#include <vector>

namespace {

const uint8_t kKey[16] = {7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5, 2};

std::unique_ptr<BrevaneMsgSocket> MakeSocket(uint8_t kind, int handle)
{
    switch (kind % 4)
    {
    case 0: return std::make_unique<BrevaneMsgSocket>(handle);
    case 1: return std::make_unique<TerminalMonitorSocket>(handle);
    case 2:
    {
        auto socket = std::make_unique<TerminalMonitorSocket>(handle);
        socket->SetKey(kKey, sizeof kKey);
        return socket;
    }
    default:
    {
        auto socket = std::make_unique<BrevaneSyncSocket>();
        socket->Attach(handle);
        socket->SetReceiveKey(kKey, sizeof kKey);
        return socket;
    }
    }
}

// Every reader over the payload, as the session handlers use them.
void ReadItems(TerminalMonitorMsg& message)
{
    int at = 0;
    message.GetInt32(at);
    message.GetInt64(at);
    message.GetDouble(at);
    message.GetCountedString(at, true);
    std::vector<std::string> list;
    message.GetStringArray(list, at);
    while (at < static_cast<int>(message.GetLength())) message.GetString(at, false);
    message.GetPayloadString(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    CUniqueFd reader = FuzzPeerBytes(data + 1, size - 1);
    if (reader.Get() < 0) return 0;
    auto socket = MakeSocket(data[0], reader.Release());
    socket->SetReceiveTimeout(100, true);
    const int limit = socket->GetMaxPayload();
    TerminalMonitorMsg message;
    while (socket->Receive(message) == 1)
    {
        // What a receive hands over never announces more than it holds.
        FUZZ_CHECK(message.GetLength() <= static_cast<uint32_t>(message.GetCapacity()));
        if (limit > 0) FUZZ_CHECK(message.GetCapacity() <= std::max(limit + 8, 128));
        // Blocks grow with the bytes that came, never with a length alone.
        FUZZ_CHECK(message.GetCapacity() <= static_cast<int>(2 * size) + 65536);
        ReadItems(message);
    }
    return 0;
}
