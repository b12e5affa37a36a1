#pragma once
// Request records of the database threads and their message codes. A record lives on the
// sender's stack for the length of the send; the thread writes its results back into it. Every
// record begins with its kind: 1 for the plain requests of the SQL server thread, 2 for these,
// which carry the user and rights mask on whose behalf the statements run.
#include "SqlServerThread.h"
#include "SyncServices.h"
#include "TablePolicy.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

class CBrevaneQuery;
class CDataTable;
class CSqlConn;
class CSqlVariableArray;
class CStringArrayEx;

constexpr uint8_t kPlainRequest = 1;
constexpr uint8_t kCallerRequest = 2;

// Request codes shared with the SQL server thread: WM_USER+100 query, +102 save table, +105
// statement list. The database threads add these.
constexpr UINT WM_DB_TRIGGER_DATA = WM_USER + 151;
// wParam the file name, lParam the caller's rights mask.
constexpr UINT WM_DB_RESTORE = WM_USER + 152;
constexpr UINT WM_DB_IS_NEW = WM_USER + 153;
constexpr UINT WM_DB_MULTIPLE = WM_USER + 154;
constexpr UINT WM_DB_TABLE_CHECK = WM_USER + 156;
// lParam a DBBackupRequest: one slice of an online backup.
constexpr UINT WM_DB_BACKUP = WM_USER + 157;
// wParam a std::vector<std::string> of statement texts, lParam whom they are prepared for (or 0 for
// the server): 1 when every statement only reads.
constexpr UINT WM_DB_READ_ONLY = WM_USER + 158;
// lParam a DBInstallCopyRequest.
constexpr UINT WM_DB_INSTALL_COPY = WM_USER + 159;

// Run by a database thread inside a request's own transaction, just before its COMMIT, as the
// server's own statement: it needs none of the caller's rights and leaves the request's
// replication alone. What it writes lands with the request's changes or not at all; it does not
// run when the statements were rolled back, nor when the request joined a transaction still open.
using CommitHook = std::function<int(CSqlConn&)>;

// Forward flags of the caller-side requests.
constexpr int kForwardToMaster = 1;
constexpr int kForwardAlways = 2;
// Flag of CDBThread::Execute asking for a transaction around the query.
constexpr int kExecuteInTransaction = 4;

// When a caller's request is interrupted; the epoch (no deadline) for the server's own requests.
// Set once by the sender, so that the slices of a paused fetch share it.
using RequestDeadline = std::chrono::steady_clock::time_point;

struct DBQueryRequest
{
    uint8_t kind = kCallerRequest;
    CBrevaneQuery* query = nullptr;
    CDataTable* result = nullptr;
    bool useTransaction = false;
    // Raised by one when the request changed the database.
    int32_t changes = 0;
    int64_t rightsMask = kAllRights;
    std::string userName;
    RequestDeadline deadline{};
    // The end of a low-right caller's turn on the writer, set where the request first runs.
    RequestDeadline turnEnd{};
    // Sent for a console caller: its results are bounded by "SqlMaxResultBytes".
    bool fromCaller = false;
    // A partner server's change: it waits for another connection's lock in short tries, so that
    // whoever waits on it learns early that it is held.
    bool partnerChange = false;
    // On the master, run by the thread right after a replicable change, so changes reach the
    // partners in the order they were made.
    const std::function<void()>* replicate = nullptr;
    // A transaction is taken around the query when there is one.
    const CommitHook* commitWith = nullptr;
};

struct DBSaveTableRequest
{
    uint8_t kind = kCallerRequest;
    CDataTable* table = nullptr;
    std::string tableName;
    bool insertKeys = false;
    int64_t rightsMask = kAllRights;
    std::string userName;
    RequestDeadline deadline{};
    // The end of a low-right caller's turn on the writer, set where the request first runs.
    RequestDeadline turnEnd{};
    // Sent for a console caller: its results are bounded by "SqlMaxResultBytes".
    bool fromCaller = false;
    // A partner server's change: it waits for another connection's lock in short tries, so that
    // whoever waits on it learns early that it is held.
    bool partnerChange = false;
    // On the master, run by the thread right after a replicable change, so changes reach the
    // partners in the order they were made.
    const std::function<void()>* replicate = nullptr;
};

// The statement list (WM_USER+105, one transaction into one result table) and the multiple
// request (WM_USER+154, each statement by itself into its own result table).
struct DBQueriesRequest
{
    uint8_t kind = kCallerRequest;
    const CStringArrayEx* statements = nullptr;
    const CSqlVariableArray* variables = nullptr;
    int32_t changes = 0;
    CDataTable* result = nullptr;
    int64_t rightsMask = kAllRights;
    std::string userName;
    const DataTableList* results = nullptr;
    RequestDeadline deadline{};
    // The end of a low-right caller's turn on the writer, set where the request first runs.
    RequestDeadline turnEnd{};
    // Sent for a console caller: its results are bounded by "SqlMaxResultBytes".
    bool fromCaller = false;
    // A partner server's change: it waits for another connection's lock in short tries, so that
    // whoever waits on it learns early that it is held.
    bool partnerChange = false;
    // On the master, run by the thread right after a replicable change, so changes reach the
    // partners in the order they were made.
    const std::function<void()>* replicate = nullptr;
    // The multiple request's statements then share one transaction, which it joins.
    const CommitHook* commitWith = nullptr;
    // Written by the thread: the text of the (first) failure.
    std::string errorText;
};

// One slice of an online backup into an open destination connection; the thread starts the
// backup on the first slice and finishes it when asked or when the copy is done.
struct DBBackupRequest
{
    sqlite3* destination = nullptr;
    sqlite3_backup* backup = nullptr;
    int pages = 0;
    bool finish = false;
    // Run by the thread in the turn that completed the copy, before any other change.
    const std::function<void()>* onCopied = nullptr;
};

// The install of a prepared configuration copy over the open database.
struct DBInstallCopyRequest
{
    std::string path;
    int64_t rightsMask = 0;
    // Where the old pages are kept first; empty: not kept.
    std::string keepAs;
    // What keeping them gave; -1 until tried.
    int keptResult = -1;
};

static_assert(std::is_standard_layout_v<DBQueryRequest> && std::is_standard_layout_v<DBSaveTableRequest> &&
              std::is_standard_layout_v<DBQueriesRequest> && std::is_standard_layout_v<CSqlExecuteRequest> &&
              std::is_standard_layout_v<CSqlSaveRequest> && std::is_standard_layout_v<CSqlBatchRequest>,
              "the kind byte is read through the record's address");

// The kind byte at the start of a request record.
inline uint8_t RequestKind(LPARAM record) { return *reinterpret_cast<const uint8_t*>(record); }
