#pragma once
// What another thread asks a partner-server link to send, and where the peer's answer goes. The
// requester keeps the record until the link has signalled its event or the requester has withdrawn
// the request (CSynchronizeBrevane::WithdrawRequest); the link writes into it only before then.
#include "DataTable.h"
#include "SqlVariableArray.h"
#include "StringArrayEx.h"
#include "SyncJournalPlace.h"
#include "platform/Message.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CEvent;

// Window messages of a link, each with a SyncRequestRecord as lParam and, when the requester waits
// for the answer, an event of the link's pool as wParam.
constexpr UINT WM_USER_SQL_MSG = WM_USER + 100;
constexpr UINT WM_USER_SQL_SAVE_TABLE = WM_USER + 102;
constexpr UINT WM_USER_SQL_QUERIES = WM_USER + 105;
constexpr UINT WM_USER_SQL_MULTIPLE = WM_USER + 154;
constexpr UINT WM_USER_TCL = WM_USER + 155;
constexpr UINT WM_USER_SYNC_SENDFILE = WM_USER + 161;
constexpr UINT WM_USER_HISTORY_SQL = WM_USER + 162;
constexpr UINT WM_USER_HISTORY_QUERIES = WM_USER + 163;
constexpr UINT WM_USER_HISTORY_MULTIPLE = WM_USER + 164;
// wParam the database index, lParam the change rows (a CDataTable, copied before the answer).
constexpr UINT WM_USER_SYNC_CALLBACKS = WM_USER + 165;
constexpr UINT WM_USER_SYNC_COLLECT = WM_USER + 166;
constexpr UINT WM_USER_SYNC_REFRESH = WM_USER + 167;
constexpr UINT WM_USER_SYNC_DELETEFILE = WM_USER + 169;
// No record: the link sends its queued handovers.
constexpr UINT WM_USER_SYNC_HANDOVER = WM_USER + 170;
// No record: wParam 1 when a partner's replay passes through this master, 0 when it ended; lParam
// the session the notice is for.
constexpr UINT WM_USER_SYNC_REPLAY_NOTICE = WM_USER + 171;

struct SyncRequestRecord
{
    // Sent as "Unknown" with every right.
    bool noUser = false;
    std::string userName;
    int64_t rightsMask = 0;

    // One statement (100, 162) with its variables.
    std::string sql;
    CSqlVariableArray variables;
    bool inTransaction = false;
    // Statements (105, 163, 154, 164).
    CStringArrayEx statements;
    // A table whose changes are saved (102), under its database name.
    const CDataTable* table = nullptr;
    std::string tableName;
    bool insertKeys = false;
    // 155.
    std::string script;
    // 161: the local file and the name and type it is installed under on the peer.
    std::string filePath;
    std::string fileName;
    std::string fileType;
    // 169.
    std::vector<std::string> fileNames;
    // 165: the change rows as a table stream.
    int databaseIndex = 0;
    std::string changeStream;
    // 166.
    std::string serverName;
    std::string collectTable;
    int32_t cookie = 0;
    bool collect = false;

    // Wanted answers: a result table (100, 105, 155, 162, 163) or as many tables as `tableCount`
    // (154, 164); the link fills them when the peer answers.
    bool wantResult = false;
    CDataTable result;
    int tableCount = 0;
    std::vector<std::unique_ptr<CDataTable>> results;
    std::string resultText;
    bool failed = false;
    // The peer's return code and error text for statements and scripts (0 and empty from a peer
    // that does not send them).
    int32_t resultCode = 0;
    std::string errorText;
    // A configuration change with its place in the journal of the server that made it (100, 102,
    // 105, 154): the receiver notes how far it got once the change is applied. 0: none.
    std::string journalOrigin;
    uint64_t journalSeq = 0;
    // A replayed write also carries its place in the journal of the server that first acknowledged
    // it: every receiver notes both, so neither server's replay makes it twice.
    SyncJournalPlace journalSource;
    // Set by the link once the message left for the peer: a request refused before it went was
    // never run there.
    bool sent = false;
};
