#pragma once
// One statement run on a server's configuration database, built with the statement builder.
// Execute returns the server's result code (0, or an SQLite code; 23 when the server's access
// check refused it) or -1000 when the call did not reach the server, with the call's HRESULT in
// LastResult. Queries never show messages and never close the connection.
#include "ComSqlConn.h"
#include "ConstructSql.h"

class CDataTable;

class CComSqlQuery : public CConstructSql
{
public:
    ~CComSqlQuery() override = default;
    // The options back to 0, then the statement parts.
    void Reset() override;
    // The result table, when given, gets the server's rows; its change marks are cleared
    // whatever the outcome.
    virtual int Execute(CComSqlConn& connection, CDataTable* result);

    int32_t ElapsedMs = 0;
    uint32_t LastResult = 0;
    uint8_t UseTransaction = 0;
    // Run on this server without first offering the statement to the synchronisation partner.
    uint8_t LocalOnly = 0;
    // Offer the statement to the partner in every case.
    uint8_t ForceForward = 0;
    // Run on a query object of its own.
    uint8_t PrivateQuery = 0;

protected:
    int Run(CComSqlConn& connection, CDataTable* result, bool history);
};

// The same on the server's history database.
class CComSqlHistoryQuery : public CComSqlQuery
{
public:
    int Execute(CComSqlConn& connection, CDataTable* result) override;
};
