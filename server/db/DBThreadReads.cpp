/*
 * Keeps work off the writer where it can: a read goes to a reader of the pool or comes from the
 * cache, and a low-right caller's texts are tried before they may take the writer.
 */
#include "BVDB.h"
#include "BrevaneQuery.h"
#include "CallerContext.h"
#include "DBThread.h"
#include "LogFile.h"
#include "PreparationTrials.h"
#include "ReadCache.h"
#include "ReaderPool.h"
#include "platform/ThreadId.h"

std::optional<int> CDBThread::ReadBeside(CBrevaneQuery& query, CDataTable* result)
{
    // A request from inside one the thread serves must be answered by the thread itself.
    if (GetThreadId() == CurrentThreadId()) return std::nullopt;
    const ReadCaller caller{query.UserName, query.RightsMask, CallerRequestDeadline(), ServesConsoleCaller()};
    const std::optional<int> rc = m_readers->TryRead(query, result, caller, [&] { FinalizeQuery(query); });
    // An empty rc means the writer must run the query, so only a read that ran here and failed is
    // logged.
    if (rc && *rc != SQLITE_OK && !m_history)
        GetLogFile().Log(LOG_DATABASE, "SQL DB error %d (%s)\n", *rc, query.GetSql().c_str());
    return rc;
}

int CDBThread::ReadKept(const std::string& key, const std::vector<std::string>& tables, CDataTable& rows,
                        const std::function<int(CDataTable&)>& read)
{
    if (GetThreadId() == gettid()) return read(rows);
    return m_readCache->Read(key, tables, rows, read);
}

bool CDBThread::MayReadBeside(const CBrevaneQuery& query)
{
    return GetThreadId() != CurrentThreadId() && !query.IsResuming() && m_readers->MayRead(query.GetSql());
}

bool CDBThread::HoldsTransaction()
{
    CBVDB* conn = Connection();
    // SQLite's autocommit flag catches a transaction no counted level holds: with count 0 and
    // autocommit off, the answer is still true.
    return conn && conn->GetHandle() && (conn->GetTransactionCount() > 0 || !sqlite3_get_autocommit(conn->GetHandle()));
}

// Without a current caller, or with the administer right, no trial runs and error stays untouched.
int CDBThread::TrialForWriter(std::vector<std::string> texts, int64_t rightsMask, std::string& error)
{
    // The thread's own requests from inside another run in the outer one's turn.
    if (!GetCurrentCaller() || (rightsMask & kRightAdminister) != 0 || GetThreadId() == CurrentThreadId())
        return SQLITE_OK;
    return m_trials->Run(std::move(texts), rightsMask, CallerRequestDeadline(), error);
}
