// The slave's check of the 16 bytes it peeks at while it awaits a file from its master: the
// index it waits for and its payload limit (4 bytes each), then the bytes as they came.
#include "FuzzCheck.h"
#include "SyncFileAnswerHead.h"
#include "SyncMessageCodes.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t Read32(const uint8_t* bytes)
{
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8) return 0;
    const uint32_t index = Read32(data);
    const int maxPayload = static_cast<int>(Read32(data + 4));
    uint8_t head[kFileAnswerHeadSize] = {};
    std::memcpy(head, data + 8, std::min(size - 8, sizeof head));
    const std::optional<uint32_t> content = PlainFileAnswerLength(head, index, maxPayload);
    if (!content) return 0;
    const uint16_t flags = static_cast<uint16_t>(head[2] << 8 | head[3]);
    FUZZ_CHECK((head[0] << 8 | head[1]) == SYNC_MSG_GET_FILE);
    FUZZ_CHECK((flags & kSyncResponse) && !(flags & (kSyncRejected | kSyncEncrypted)));
    FUZZ_CHECK(Read32(head + 8) == index);
    // The content is the message less its index and length, never more than the limit allows.
    FUZZ_CHECK(uint64_t{*content} + 8 == Read32(head + 4));
    FUZZ_CHECK(maxPayload <= 0 || uint64_t{*content} + 8 <= static_cast<uint64_t>(maxPayload));
    return 0;
}
