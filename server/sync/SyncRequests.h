#pragma once
// The requests a partner server sends, decoded from their payloads apart from what the link does
// with them. A decoder returns false for a malformed payload (a block or list past its end).
#include "SyncJournalPlace.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TerminalMonitorMsg;

// 5 and 9: one statement.
struct SyncQueryRequest
{
    uint32_t index = 0;
    int64_t rightsMask = 0;
    std::string userName;
    uint32_t timeSlice = 0;
    std::string_view queryStream;
    // The sender's journal place of a configuration change; 0 when it sends none. A replayed
    // write may carry its first acknowledger's place as well.
    std::string journalOrigin;
    uint64_t journalSeq = 0;
    SyncJournalPlace journalSource;
};

// 6 and 10: statements in one transaction, with variables.
struct SyncQueriesRequest
{
    uint32_t index = 0;
    int64_t rightsMask = 0;
    std::string userName;
    std::vector<std::string> statements;
    std::string_view variablesStream;
    // The sender's journal place of a configuration change; 0 when it sends none. A replayed
    // write may carry its first acknowledger's place as well.
    std::string journalOrigin;
    uint64_t journalSeq = 0;
    SyncJournalPlace journalSource;
};

// 11 and 12: statements, each into its own table.
struct SyncMultipleRequest
{
    uint32_t index = 0;
    int64_t rightsMask = 0;
    std::string userName;
    uint32_t tableCount = 0;
    std::vector<std::string> statements;
    // The sender's journal place of a configuration change; 0 when it sends none. A replayed
    // write may carry its first acknowledger's place as well.
    std::string journalOrigin;
    uint64_t journalSeq = 0;
    SyncJournalPlace journalSource;
};

// 20.
struct SyncTclRequest
{
    uint32_t index = 0;
    int64_t rightsMask = 0;
    std::string userName;
    std::string script;
};

// 7.
struct SyncSendFileRequest
{
    uint32_t index = 0;
    std::string name;
    std::string type;
    std::span<const uint8_t> content;
};

// 8.
struct SyncGetFileRequest
{
    uint32_t index = 0;
    std::string name;
};

// 21.
struct SyncDeleteFilesRequest
{
    uint32_t index = 0;
    std::string userName;
    std::vector<std::string> names;
};

// 13.
struct SyncCallbacksRequest
{
    uint32_t index = 0;
    uint32_t databaseIndex = 0;
    std::string_view changeStream;
};

// 17.
struct SyncCollectDataRequest
{
    uint32_t index = 0;
    std::string serverName;
    std::string tableName;
    uint32_t cookie = 0;
    uint32_t collect = 0;
};

// The rights mask is 64 bits from a peer of version 4 on, else 32.
bool DecodeQueryRequest(const TerminalMonitorMsg& message, uint32_t peerVersion, SyncQueryRequest& request);
bool DecodeQueriesRequest(const TerminalMonitorMsg& message, uint32_t peerVersion, SyncQueriesRequest& request);
bool DecodeMultipleRequest(const TerminalMonitorMsg& message, uint32_t peerVersion, SyncMultipleRequest& request);
bool DecodeTclRequest(const TerminalMonitorMsg& message, uint32_t peerVersion, SyncTclRequest& request);
bool DecodeSendFileRequest(const TerminalMonitorMsg& message, SyncSendFileRequest& request);
bool DecodeGetFileRequest(const TerminalMonitorMsg& message, SyncGetFileRequest& request);
bool DecodeDeleteFilesRequest(const TerminalMonitorMsg& message, SyncDeleteFilesRequest& request);
bool DecodeCallbacksRequest(const TerminalMonitorMsg& message, SyncCallbacksRequest& request);
bool DecodeCollectDataRequest(const TerminalMonitorMsg& message, SyncCollectDataRequest& request);
// The flag of a master's notice of a partner's replay (1 running, 0 ended), and of a slave's start
// of its copy (1: it has writes to replay; none from a peer of an earlier version): false for none.
bool DecodeReplayFlag(const TerminalMonitorMsg& message);
