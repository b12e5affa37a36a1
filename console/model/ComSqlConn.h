#pragma once
// The SQL side of one server connection: the connection's transport for the query objects, and
// the table-level calls (table list, save of a changed table, the server's last error text).
#include "BrevaneTransport.h"
#include "StringArrayEx.h"

#include <memory>
#include <string>

class CDataTable;

// Results of the query objects for a call that did not reach the server.
constexpr int kCallFailed = -1000;
// LastResult when there is no connection to call through.
constexpr uint32_t kNoInterface = 0x800006DF;
// LastResult when the call failed in the console itself.
constexpr uint32_t kCallException = 0x800006BE;

class CComSqlConn
{
public:
    virtual ~CComSqlConn() = default;

    // Keeps the transport until another replaces it.
    void SetInterface(std::shared_ptr<IBrevaneTransport> transport) { m_transport = std::move(transport); }
    std::shared_ptr<IBrevaneTransport> GetInterface() const { return m_transport; }

    // 0, or -1 on any failure.
    int LoadTableList(CStringArrayEx& tables, bool includeTemporary);
    // The changes of the table as one batch: 0 without changes (no call), the server's result
    // code, or -1000 when the call failed. The table's change marks stay.
    int SaveTable(const CDataTable& table, const std::string& tableName, bool includeKeys);
    // The server's last error text, at most 255 bytes; empty when the call failed.
    const std::string& GetLastErrorMsg();

    int32_t LastResult = 0;
    std::string LastErrorText;

private:
    std::shared_ptr<IBrevaneTransport> m_transport;
};

// The columns of a server table ("PRAGMA table_info") into the table; the query's result.
int GetTableInfo(CComSqlConn& connection, const std::string& tableName, CDataTable& info);
// The statement that saves one changed row; empty for a row without changes.
std::string GetRowSql(CComSqlConn& connection, const CDataTable& table, int64_t row, const std::string& tableName,
                      bool includeKeys);
