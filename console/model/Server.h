#pragma once
// The console's connection to one server: connect, readiness and logon, the event stream, every
// data access with the console's error handling, keep-alive and the hierarchy caches. A failure
// of a call is handled (a rejected call, a refused right) or closes the connection; a server
// found unavailable (1722) is also kept from automatic reconnects.
#include "ComSqlConn.h"
#include "ComSqlQuery.h"
#include "CorvisklineSink.h"
#include "DataTableArray.h"
#include "HistorySource.h"
#include "StringArrayEx.h"
#include "ServerRef.h"
#include "Tree.h"

#include <memory>
#include <optional>
#include <string>

class CServer : public IHistorySource
{
public:
    CServer(std::string name, bool notifyViews, ITransportFactory& factory = TransportFactory());
    ~CServer() override;
    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;

    // Connection.
    HRESULT Connect(const std::string& user, const std::string& password);
    HRESULT Reconnect() { return Connect(User, Password); }
    // 0 once the server answers, else the code that ends the wait (21 when it never got ready).
    HRESULT WaitUntilReady();
    void Close();
    void Disconnect();
    void Shutdown();
    // Once a second; every tenth call asks the server's version.
    int KeepAlive();
    const std::string& GetName() const { return Name; }
    bool IsNamed(const std::string& name) const;
    bool IsConnected() const { return Connected != 0; }
    // Connected with an account that may use the server: commands and branches need this.
    bool IsUsable() const { return Connected != 0 && ConnectRefused == 0; }
    void SetConnected(bool connected) { Connected = connected ? 1 : 0; }

    // Errors.
    void SetErrorCode(uint32_t code);
    void SetError(uint32_t code, const std::string& text);
    // True when the failure leaves the connection as it is; else the caller closes it.
    bool HandleComError(HRESULT code);

    // Data access.
    bool Query(CComSqlQuery& query, CDataTable& result);
    // The same, giving the result code: 0, the server's SQLite code, or kCallFailed.
    int QueryCode(CComSqlQuery& query, CDataTable& result);
    bool QueryHistory(CComSqlHistoryQuery& query, CDataTable& rows, bool& rejected) override;
    std::weak_ptr<const void> Lifetime() const override { return m_lifetime.Watch(); }
    bool ExecuteQuery(CComSqlQuery& query);
    bool SqlQueries(const std::vector<std::string>& statements);
    bool HistorySqlQueries(const std::vector<std::string>& statements);
    bool SqlMultipleQueries(const std::vector<std::string>& statements, CDataTableArray& tables);
    int SaveTable(const CDataTable& table, const std::string& tableName, bool includeKeys);
    bool Execute(const std::string& procedure, const CDataTable* input, CDataTable* output);
    bool GetPermissions(CStringArrayEx& permissions);
    bool HasPermission(const std::string& name);
    bool GetComUserName(std::string& name);
    bool RegisterForCallbacks(const std::string& table);
    bool UnregisterForCallbacks(const std::string& table);
    bool CollectData(const std::string& serverName, const std::string& table, bool collect);
    void RefreshTree();
    int LoadTableList(CStringArrayEx& tables, bool includeTemporary) { return Connection.LoadTableList(tables, includeTemporary); }
    int LoadTableSchema(CDataTable& table, const std::string& tableName);
    int ApplyTableSchema(CDataTable& table, const std::string& tableName);
    std::string GetRowSql(const CDataTable& table, int64_t row, const std::string& tableName, bool includeKeys)
    {
        return ::GetRowSql(Connection, table, row, tableName, includeKeys);
    }
    bool UploadInit(std::string& fileName, uint32_t size, uint32_t& lastBlock, int32_t& id);
    bool Upload(int32_t id, uint32_t block, const std::string& bytes, uint8_t& status);
    bool DownloadInit(std::string& fileName, uint32_t& size, uint32_t& lastBlock, int32_t& id, bool deleteAfter);
    bool Download(int32_t id, uint32_t block, std::string& bytes, uint8_t& status);
    HRESULT RequestVirtualObjectData(uint32_t vcenterId, const CDataTable& request, CDataTable& result);
    void LoadTrees();
    void RegisterWindow(std::shared_ptr<CPostTarget> window, int message, const std::string& table,
                        const std::string& testColumn, const std::string& testValue)
    {
        Sink.GetEventManager().RegisterWindow(std::move(window), message, table, testColumn, testValue);
    }
    void UnregisterWindow(const CPostTarget* window) { Sink.GetEventManager().UnregisterWindow(window); }

    // Object locks: a `Locks` row owned by this connection's cookie. Each returns whether the
    // exchange with the server took place.
    bool Lock(const std::string& table, int64_t object, bool& locked, bool force);
    bool Unlock(const std::string& table, int64_t object, bool& done, bool force);
    bool UnlockTable(const std::string& table, bool& done, bool force);
    // Whether anyone holds a lock on the object.
    bool IsLocked(const std::string& table, int64_t object);

    // Terminal and vCenter commands: the new command's id, or -1.
    std::string BuildTerminalCommandSql(int64_t terminal, const std::string& command, const std::string& function,
                                        const std::string& parameter, const std::string& parameter2, bool wait);
    int64_t InsertTerminalCommand(int64_t terminal, const std::string& command, const std::string& function,
                                  const std::string& parameter, const std::string& parameter2, bool wait);
    int64_t InsertVirtualObjectCommand(int64_t vcenter, const std::string& objectType, const std::string& objectId,
                                       const std::string& command, const CDataTable* parameters, bool wait);

    std::string LastErrorText;
    uint32_t LastError = 0;
    uint8_t NotifyViews = 0;
    std::string Name;
    // The open transport: Interface30, 31 and 41 all stand for it.
    std::shared_ptr<IBrevaneTransport> Interface30;
    CTree TerminalTree;
    CTree UserTree;
    CTree CameraTree;
    CTree VMObjectTree;
    CComSqlConn Connection;
    uint8_t Connected = 0;
    uint8_t NoAutoConnect = 1;
    uint8_t Closing = 0;
    std::string User;
    std::string Password;
    std::string ComUserName;
    CCorvisklineSink Sink;
    int32_t Cookie = 0;
    int32_t Version = 0;
    int32_t KeepAliveCount = 0;
    uint8_t KeepAliveBusy = 0;
    uint8_t ServerGone = 0;
    uint8_t CallRejected = 0;
    // The account lacks the right to connect; the connection stays open until closed.
    uint8_t ConnectRefused = 0;
    // The right names of the server's last answer to GetPermissions, none before the first of
    // this logon: the tree greys what they cannot complete without asking at each menu.
    std::optional<CStringArrayEx> KnownRights;
    const CStringArrayEx* GetKnownRights() const { return KnownRights ? &*KnownRights : nullptr; }
    // Refused rights told to the user so far: a caller whose step failed tells its own failure
    // only when no refusal was told meanwhile.
    uint32_t RefusalsShown = 0;

private:
    friend std::weak_ptr<const void> LifetimeOf(const CServer* server);

    // True when the transport may be called: connected, not closing, a transport held.
    bool Checked() const { return Connected && !Closing && Interface30; }
    // A failed HRESULT of a wrapper's call: handled, or the connection closes. False either way.
    bool Failed(HRESULT hr);
    // The result code of a query-like call: 0 true; -1000 through HandleComError; else the
    // server's error text, and the permission message for 23.
    bool QueryResult(int rc, HRESULT hr);
    // One batch on the configuration or the history database.
    bool RunStatements(const std::vector<std::string>& statements, bool history);
    // The event stream ended by itself, with the code and reason the transport gives.
    void OnStreamEnded(HRESULT result, const std::string& reason);
    // A lock statement: its result code, with a failed call handled or closing the connection.
    int RunLockQuery(CComSqlQuery& query, CDataTable* result);
    // The `LockedBy` of the object's row: false without a row or when the call failed.
    bool ReadLockOwner(const std::string& table, int64_t object, int64_t& owner, int& rc);
    void PostToTreeView(int message);
    // The permission message, counted.
    void ShowRefusal();

    ITransportFactory& m_factory;
    CLifetime m_lifetime;
};

// "You do not have permission to perform this action."
void ShowPermissionDenied();
