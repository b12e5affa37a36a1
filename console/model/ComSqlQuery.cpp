/*
 * Runs a built statement through the connection's transport and sorts the outcome into a server
 * result code or kCallFailed. Both Execute variants share one path and differ only in the
 * transport call that it picks. LastResult and ElapsedMs describe the latest run, so read them
 * before the query object is used again.
 */
#include "ComSqlQuery.h"

#include "ConsoleClock.h"
#include "DataTable.h"

void CComSqlQuery::Reset()
{
    UseTransaction = LocalOnly = ForceForward = PrivateQuery = 0;
    CConstructSql::Reset();
}

int CComSqlQuery::Execute(CComSqlConn& connection, CDataTable* result) { return Run(connection, result, false); }

int CComSqlHistoryQuery::Execute(CComSqlConn& connection, CDataTable* result) { return Run(connection, result, true); }

int CComSqlQuery::Run(CComSqlConn& connection, CDataTable* result, bool history)
{
    // The local shared pointer keeps the transport alive until the call returns, even if the
    // connection is given another one meanwhile.
    const std::shared_ptr<IBrevaneTransport> transport = connection.GetInterface();
    const uint32_t start = ConsoleClock().GetTickCount();
    const std::string sql = GetSql();
    int rc = kCallFailed;
    if (!transport) {
        LastResult = kNoInterface;
    } else {
        // One bit per option: PrivateQuery with LocalOnly gives 4 | 1 = 5, and any non-zero option
        // value counts as set.
        const uint8_t flags = uint8_t((PrivateQuery ? 4 : 0) | (ForceForward ? 2 : 0) | (LocalOnly ? 1 : 0));
        std::string results;
        int32_t retcode = 0;
        try {
            const HRESULT hr = history ? transport->HistorySqlQuery(sql, UseTransaction, flags, results, retcode)
                                       : transport->SqlQuery(sql, UseTransaction, flags, results, retcode);
            LastResult = uint32_t(hr);
            if (SUCCEEDED(hr)) {
                rc = retcode;
                // A stream the reader refuses is as good as a broken connection.
                if (result && !results.empty() && result->FromBuffer(results) != 0) {
                    result->Clear();
                    LastResult = uint32_t(RPC_E_CALL_FAILED);
                    rc = kCallFailed;
                }
            }
        } catch (const std::exception&) {
            LastResult = kCallException;
            rc = kCallFailed;
        }
    }
    // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 it
    // gives 32.
    ElapsedMs = int32_t(ConsoleClock().GetTickCount() - start);
    if (result) result->AcceptChanges();
    return rc;
}
