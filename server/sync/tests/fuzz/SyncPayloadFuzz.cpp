// The decoders of every partner-server message over one payload. The first two bytes give the
// code, the third the peer's protocol version (its top bit makes the message an answer); the rest
// is the payload.
#include "SyncDecode.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const auto code = static_cast<uint16_t>(data[0] << 8 | data[1]);
    const uint32_t version = (data[2] & 0x7f) % 6;
    const uint16_t flags = (data[2] & 0x80) ? kSyncResponse : kSyncRequest;
    const auto length = static_cast<int>(size - 3);
    TerminalMonitorMsg message;
    if (message.SetHeader(code, flags, static_cast<uint32_t>(length)) != 0) return 0;
    if (length > 0) std::memcpy(message.GetPayload(), data + 3, static_cast<size_t>(length));
    DecodeEverything(message, version);
    return 0;
}
