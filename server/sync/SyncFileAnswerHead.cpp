/*
 * Judges from the fixed-size head alone whether a message is the plain file answer asked for, and
 * gives the content's length only when code, flags, index and both lengths agree.
 */
#include "SyncFileAnswerHead.h"

#include "SyncMessageCodes.h"

namespace {

uint32_t BigEndian32(const uint8_t* bytes)
{
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

}  // namespace

std::optional<uint32_t> PlainFileAnswerLength(const uint8_t (&head)[kFileAnswerHeadSize], uint32_t index, int maxPayload)
{
    const uint16_t code = static_cast<uint16_t>(head[0] << 8 | head[1]);
    const uint16_t flags = static_cast<uint16_t>(head[2] << 8 | head[3]);
    const uint32_t length = BigEndian32(head + 4);
    const uint32_t content = BigEndian32(head + 12);
    if (code != SYNC_MSG_GET_FILE || !(flags & kSyncResponse) || (flags & (kSyncRejected | kSyncEncrypted))) return std::nullopt;
    // Index and content length take 8 payload bytes, so a length of 108 needs a content of 100.
    if (BigEndian32(head + 8) != index || length < 8 || content != length - 8) return std::nullopt;
    if (maxPayload > 0 && length > static_cast<uint32_t>(maxPayload)) return std::nullopt;
    return content;
}
