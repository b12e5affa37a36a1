// The link's frame reader over a socketpair, plain or with a receive key (first byte odd), each
// whole message then decoded as the link would.
#include "BrevaneSyncSocket.h"
#include "FuzzSocketPair.h"
#include "SyncDecode.h"
#include "SyncSettings.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    CUniqueFd reader = FuzzPeerBytes(data + 1, size - 1);
    if (reader.Get() < 0) return 0;
    CAllocationPeak peak;
    BrevaneSyncSocket socket;
    socket.Attach(reader.Release());
    socket.SetMaxPayload(GetSyncMaxPayload());
    if (data[0] & 1)
    {
        const std::string key = GetSyncKey(128);
        socket.SetReceiveKey(reinterpret_cast<const uint8_t*>(key.data()), key.size());
    }
    socket.SetReceiveTimeout(100, true);
    TerminalMonitorMsg message;
    while (socket.Receive(message) == 1)
    {
        FUZZ_CHECK(message.GetLength() <= static_cast<uint32_t>(message.GetCapacity()));
        // Blocks grow with the bytes that came, never with an announced length alone.
        FUZZ_CHECK(message.GetCapacity() <= static_cast<int>(2 * size) + 16384);
        DecodeEverything(message, 4);
    }
    // The table and variable streams may take up to 18 bytes of memory per byte.
    FUZZ_CHECK_MEMORY(peak, size, 24);
    return 0;
}
