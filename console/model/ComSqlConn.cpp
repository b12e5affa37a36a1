/*
 * Runs table-level SQL over the connection's transport and reduces each outcome to a simple
 * result, with a failed HRESULT kept in LastResult. A save goes from the table's change marks to a
 * list of statements and then to the server in one call. The two free functions sit beside this:
 * one asks the server for a table's columns through a query object, the other only builds text and
 * makes no call.
 */
#include "ComSqlConn.h"

#include "ComSqlQuery.h"
#include "ConstructSql.h"
#include "DataTable.h"
#include "QtText.h"

int CComSqlConn::LoadTableList(CStringArrayEx& tables, bool includeTemporary)
{
    if (!m_transport) return -1;
    std::vector<std::string> names;
    const HRESULT hr = m_transport->LoadTableList(names, includeTemporary ? 1 : 0);
    // A success code other than S_OK also returns -1, but LastResult then keeps its earlier value,
    // because only failed codes are stored.
    if (hr != S_OK) {
        if (FAILED(hr)) LastResult = hr;
        return -1;
    }
    tables.SetFromVariant(names);
    return 0;
}

int CComSqlConn::SaveTable(const CDataTable& table, const std::string& tableName, bool includeKeys)
{
    std::vector<std::string> statements;
    if (const int rc = table.BuildSaveSql(tableName, includeKeys, statements); rc != 0) return rc;
    // Tested before the transport, so an unchanged table saves with 0 even when there is no
    // connection.
    if (statements.empty()) return 0;
    if (!m_transport) {
        LastResult = int32_t(kNoInterface);
        return kCallFailed;
    }
    int32_t retcode = 0;
    const HRESULT hr = m_transport->SqlQueries(statements, "", retcode);
    if (FAILED(hr)) {
        LastResult = hr;
        return kCallFailed;
    }
    return retcode;
}

const std::string& CComSqlConn::GetLastErrorMsg()
{
    // The caller holds a reference to this member, so each new call wipes the text that an earlier
    // one returned.
    LastErrorText.clear();
    if (!m_transport) {
        LastResult = int32_t(kNoInterface);
        return LastErrorText;
    }
    std::string text;
    const HRESULT hr = m_transport->GetLastErrorMsg(text);
    if (FAILED(hr)) {
        LastResult = hr;
        return LastErrorText;
    }
    LastErrorText = CutUtf8(text, 255);
    return LastErrorText;
}

int GetTableInfo(CComSqlConn& connection, const std::string& tableName, CDataTable& info)
{
    CComSqlQuery query;
    // Names can come from a server's table list: written as a string, never as SQL.
    query.SetSql("PRAGMA table_info(" + SqlQuoteString(tableName) + ");");
    return query.Execute(connection, &info);
}

std::string GetRowSql(CComSqlConn&, const CDataTable& table, int64_t row, const std::string& tableName, bool includeKeys)
{
    std::vector<std::string> statements;
    table.BuildRowSaveSql(row, tableName, includeKeys, statements);
    return statements.empty() ? std::string() : statements.front();
}
