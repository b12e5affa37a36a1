#pragma once
// Codes and flags of the messages between two management servers.
#include <cstdint>

enum SyncMessageCode : uint16_t
{
    SYNC_MSG_KEEPALIVE = 1,
    SYNC_MSG_PROTOCOL_VERSION = 2,
    SYNC_MSG_ELECT_MASTER = 3,
    SYNC_MSG_DEFER_MASTER = 4,
    SYNC_MSG_SUBMIT_QUERY = 5,
    SYNC_MSG_SUBMIT_QUERIES = 6,
    SYNC_MSG_SEND_FILE = 7,
    SYNC_MSG_GET_FILE = 8,
    SYNC_MSG_SUBMIT_HISTORY_QUERY = 9,
    SYNC_MSG_SUBMIT_HISTORY_QUERIES = 10,
    SYNC_MSG_SUBMIT_MULTIPLE_QUERIES = 11,
    SYNC_MSG_SUBMIT_MULTIPLE_HISTORY_QUERIES = 12,
    SYNC_MSG_SEND_CALLBACKS = 13,
    SYNC_MSG_DUPLICATE_LINK = 14,
    SYNC_MSG_START_SYNC = 15,
    SYNC_MSG_END_SYNC = 16,
    SYNC_MSG_COLLECT_DATA = 17,
    SYNC_MSG_REFRESH_TREE = 18,
    SYNC_MSG_CONSOLE_COUNT = 19,
    SYNC_MSG_SUBMIT_TCL = 20,
    SYNC_MSG_DELETE_FILE = 21,
    SYNC_MSG_ENCRYPTION = 22,
    // The master to a slave: a partner's replay of the writes it kept passes through the master
    // (1) or has ended (0). No answer.
    SYNC_MSG_REPLAY_NOTICE = 23,
    SYNC_MSG_INFO = 4096,
};

constexpr uint16_t kSyncRequest = 0x0001;
constexpr uint16_t kSyncResponse = 0x0002;
constexpr uint16_t kSyncAccepted = 0x0004;
constexpr uint16_t kSyncRejected = 0x0008;
constexpr uint16_t kSyncUnknown = 0x0010;
constexpr uint16_t kSyncWantsResult = 0x0020;
constexpr uint16_t kSyncInTransaction = 0x0040;
constexpr uint16_t kSyncEncrypted = 0x8000;
// The answer to a code the receiver does not know.
constexpr uint16_t kSyncUnknownAnswer = kSyncResponse | kSyncRejected | kSyncUnknown;

// The version this program announces; from 4 on rights masks travel as 64 bits.
constexpr uint32_t kSyncProtocolVersion = 4;
// The rights of a request that names no user.
constexpr int64_t kSyncAllRights = 0x7FFFFFFFFFFFFFFF;
// Time slice of a forwarded query, sent to peers above version 2.
constexpr uint32_t kSyncTimeSlice = 10;

// "SYNC_MSG_SUBMIT_QUERY" and the like; "SYNC_MSG_UNKNOWN" for other codes.
const char* SyncMessageName(uint16_t code);
