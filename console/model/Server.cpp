/*
 * Runs one server connection: opens it, logs on, waits for readiness, starts the event stream and
 * passes calls to the transport. Connect builds the state in that order and Close takes it down;
 * the calls in between share the transport, the Connected flag and the stream's cookie. The
 * wrappers hand a failed HRESULT to HandleComError, which records the error and decides whether
 * the connection may stay; if not, Close follows. NoAutoConnect and ServerGone carry that decision
 * on to later reconnects and to the teardown.
 */
#include "Server.h"

#include "ConsoleClock.h"
#include "CoreIds.h"
#include "QtText.h"
#include "StringEx.h"
#include "SystemErrorText.h"
#include "UserPrompts.h"

namespace {

constexpr uint32_t kNotReady = 21;
constexpr uint32_t kNotAllowed = 1062;
constexpr uint32_t kServerUnavailable = 1722;
constexpr uint32_t kDeviceNotConnected = 1167;
constexpr HRESULT RPC_E_CALL_REJECTED = int32_t(0x80010005);
constexpr HRESULT RPC_E_CANTCALLOUT_INEXTERNALCALL = int32_t(0x80010004);
constexpr HRESULT RPC_E_CANTCALLOUT_ININPUTSYNCCALL = int32_t(0x8001010D);
// Readiness probes: each call bounded by its own deadline, pauses between them, all within the
// wait's own limits.
constexpr int kProbeTimeoutMilliseconds = 2000;
constexpr int kProbePauseMilliseconds = 250;
constexpr uint32_t kReadyLimitMilliseconds = 20000;
constexpr uint32_t kManyRoundsMilliseconds = 11000;
constexpr int kManyRounds = 3000;

// An HRESULT made from a Win32 error keeps the error number in its low 16 bits: 0x800706BA &
// 0xFFFF = 0x06BA = 1722, kServerUnavailable.
uint32_t Low16(uint32_t code) { return code & 0xFFFF; }

// The busy icon of the main frame while a call runs.
class CBusyMark
{
public:
    CBusyMark() { ShowBusy(true); }
    ~CBusyMark() { ShowBusy(false); }
    // Not copyable, as each object pairs one ShowBusy(true) with one ShowBusy(false), on early
    // returns too. Marks nest: Connect holds one while GetComUserName makes another.
    CBusyMark(const CBusyMark&) = delete;
    CBusyMark& operator=(const CBusyMark&) = delete;
};

}  // namespace

void ShowPermissionDenied()
{
    UserPrompts().MessageBox("You do not have permission to perform this action.", "Corviskline Server Error",
                             MB_OK | MB_ICONERROR);
}

void CServer::ShowRefusal()
{
    ++RefusalsShown;
    ShowPermissionDenied();
}

CServer::CServer(std::string name, bool notifyViews, ITransportFactory& factory)
    : NotifyViews(notifyViews ? 1 : 0), Name(std::move(name)),
      Sink([this](HRESULT result, const std::string& reason) { OnStreamEnded(result, reason); }), m_factory(factory)
{
}

// Closing in the destructor's body matters: Sink, Connection and the transport are members and
// still exist here.
CServer::~CServer() { Disconnect(); }

std::weak_ptr<const void> LifetimeOf(const CServer* server) { return server->m_lifetime.Watch(); }

bool CServer::QueryHistory(CComSqlHistoryQuery& query, CDataTable& rows, bool& rejected)
{
    // HandleComError only raises this flag, so it is cleared first to make it speak for this query
    // alone.
    CallRejected = 0;
    const bool loaded = Query(query, rows);
    rejected = CallRejected != 0;
    return loaded;
}

bool CServer::IsNamed(const std::string& name) const { return EqualNoCase(Name, name); }

void CServer::SetErrorCode(uint32_t code)
{
    // A call without a connection says nothing of why there is none: the error that ended or
    // refused the connection stays.
    if (code == kNoInterface && LastError != 0) return;
    if (Low16(code) == kNotReady) SetError(code, "The Brevane service is not ready");
    else if (Low16(code) == kNotAllowed) SetError(code, "This Brevane does not allow connections from Corviskline");
    else SetError(code, GetSystemErrorText(code));
}

void CServer::SetError(uint32_t code, const std::string& text)
{
    LastError = code;
    LastErrorText.clear();
    // The cut comes before line breaks are dropped, so the stored text can be shorter than the
    // limit but not longer.
    for (const char c : CutUtf8(text, 255))
        if (c != '\r' && c != '\n') LastErrorText += c;
}

bool CServer::HandleComError(HRESULT code)
{
    SetErrorCode(uint32_t(code));
    if (code == RPC_E_CALL_REJECTED) {
        CallRejected = 1;
        return true;
    }
    if (code == BREVANE_S_ACCESSDENIED) return true;
    // A call the server refused for want of a session (ended for another logon, or expired): its
    // reason is what the page shows, and the user connects again when they choose.
    if (code == E_ACCESSDENIED && Interface30 && !Interface30->GetLastErrorText().empty()) {
        SetError(uint32_t(code), Interface30->GetLastErrorText());
        NoAutoConnect = 1;
        return false;
    }
    // ServerGone makes the Close that follows skip Unadvise, which would be one more call to a
    // server that does not answer.
    if (Low16(uint32_t(code)) == kServerUnavailable) {
        NoAutoConnect = 1;
        ServerGone = 1;
    }
    return false;
}

void CServer::PostToTreeView(int number)
{
    // Silent during shutdown, for servers made without view notification, and while no tree window
    // exists.
    if (!NotifyViews || Closing || !TreeViewWindow().Exists()) return;
    auto message = std::make_unique<CPostedMessage>(number);
    message->server = Name;
    TreeViewWindow().Post(std::move(message));
}

HRESULT CServer::Connect(const std::string& user, const std::string& password)
{
    // Cleared before Close so that connecting again posts no MSG_SERVER_DISCONNECTED.
    // NoAutoConnect is set here and cleared only once Advise has succeeded, so each earlier return
    // leaves automatic reconnects off.
    Connected = 0;
    NoAutoConnect = 1;
    ConnectRefused = 0;
    KnownRights.reset();
    CBusyMark busy;
    Close();
    // Reset only after Close, which still needs the old value to decide whether the previous
    // stream can be unadvised.
    ServerGone = 0;
    Interface30 = m_factory.Create();
    HRESULT hr = Interface30->Open(Name);
    if (FAILED(hr)) {
        // The text has to be read before the transport that holds it is released.
        SetError(uint32_t(hr), Interface30->GetLastErrorText());
        Interface30.reset();
        return hr;
    }
    if (user.empty()) {
        // Linux has no implicit identity: the login dialog asks for one, once the server answered.
        Close();
        SetErrorCode(uint32_t(E_ACCESSDENIED));
        return E_ACCESSDENIED;
    }
    // "DOMAIN\user" goes to the server whole.
    hr = Interface30->Logon(user, password);
    if (FAILED(hr)) {
        SetError(uint32_t(hr), Interface30->GetLastErrorText());
        Interface30->Close();
        Interface30.reset();
        return hr;
    }
    // The sink gets its name and notify setting before Advise, so both are in place when events
    // start to arrive.
    Sink.SetServerName(Name);
    Sink.SetNotifyViews(NotifyViews != 0);
    hr = WaitUntilReady();
    // Compared with S_OK rather than tested with FAILED: a wait that runs out returns plain 21,
    // which is positive and would pass as success.
    if (hr != S_OK) {
        SetErrorCode(uint32_t(hr));
        Close();
        return hr;
    }
    // The reader sink first: it starts the stream whose end the callback reports.
    auto reader = Sink.ReaderSink();
    hr = Interface30->Advise(std::move(reader), Sink.StreamEndCallback(), Cookie);
    if (FAILED(hr)) {
        SetErrorCode(uint32_t(hr));
        Disconnect();
        return hr;
    }
    NoAutoConnect = 0;
    // Must be set before GetComUserName, whose Checked test refuses to call without it.
    Connected = 1;
    GetComUserName(ComUserName);
    // A failure inside GetComUserName may have closed the connection through Failed, which clears
    // Connected and releases the transport.
    if (!Connected) return hr;
    Connection.SetInterface(Interface30);
    PostToTreeView(MSG_SERVER_CONNECTED);
    const size_t backslash = user.find('\\');
    User = backslash == std::string::npos ? user : user.substr(backslash + 1);
    Password = password;
    SetError(0, "");
    return hr;
}

HRESULT CServer::WaitUntilReady()
{
    if (!Interface30) return S_OK;
    IConsoleClock& clock = ConsoleClock();
    const uint32_t start = clock.GetTickCount();
    // Restores the normal call timeout on each way out of the wait, so that later calls do not
    // inherit the 2-second probe limit.
    struct Restore
    {
        IBrevaneTransport& transport;
        ~Restore() { transport.SetCallTimeout(kCallTimeoutMilliseconds); }
    } restore{*Interface30};
    Interface30->SetCallTimeout(kProbeTimeoutMilliseconds);
    for (int rounds = 1;; ++rounds) {
        int32_t version = 0;
        const HRESULT hr = Interface30->Version(version);
        if (hr == S_OK) {
            // The answer is the server's version; Connect asks no second time.
            Version = version;
            return S_OK;
        }
        if (FAILED(hr) && Low16(uint32_t(hr)) == kNotAllowed) {
            NoAutoConnect = 1;
            SetError(uint32_t(hr), "This Brevane does not allow connections from Corviskline");
            return hr;
        }
        // Only "not ready" is worth another round; a different failure ends the wait at once. A
        // success code other than S_OK also goes on to the next round.
        if (FAILED(hr) && Low16(uint32_t(hr)) != kNotReady) {
            NoAutoConnect = 1;
            return hr;
        }
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100
        // gives 0x200, or 512 ms.
        const uint32_t elapsed = clock.GetTickCount() - start;
        // The limit is tested between probes, so a probe begun just before it can stretch the wait
        // to about 22 seconds: 20000 + 250 + 2000 ms.
        if (elapsed > kReadyLimitMilliseconds || (rounds > kManyRounds && elapsed > kManyRoundsMilliseconds)) break;
        clock.Pause(kProbePauseMilliseconds);
    }
    NoAutoConnect = 1;
    return HRESULT(kNotReady);
}

void CServer::Close()
{
    if (Interface30) {
        // A cookie of 0 means that no stream is registered, either because Advise never succeeded
        // or because the stream has already ended.
        if (!ServerGone && Cookie != 0) {
            const HRESULT hr = Interface30->Unadvise(Cookie);
            // HandleComError and not Failed, since Failed would call Close again from inside
            // Close. Its answer does not matter here: the transport is released in either case.
            if (FAILED(hr)) HandleComError(hr);
        }
        Interface30->Close();
        Interface30.reset();
    }
    Cookie = 0;
    // Only a connection that was up is reported as lost, so calling Close repeatedly posts a
    // single message.
    if (Connected) {
        Connected = 0;
        PostToTreeView(MSG_SERVER_DISCONNECTED);
    }
}

void CServer::Disconnect()
{
    NoAutoConnect = 1;
    Close();
}

void CServer::Shutdown()
{
    // Set before Disconnect, so that the closing connection posts nothing to the tree view.
    Closing = 1;
    Disconnect();
}

void CServer::OnStreamEnded(HRESULT result, const std::string& reason)
{
    // Without a transport the connection is closed already, and a late stream end must not replace
    // the error recorded for that.
    if (!Interface30) return;
    if (result == E_ACCESSDENIED) {
        // The server ended the session (another logon took its place, or it expired): the page
        // says why, and the user connects again when they choose, not the timer.
        NoAutoConnect = 1;
        SetError(uint32_t(result), reason.empty() ? GetSystemErrorText(uint32_t(result)) : reason);
    } else {
        // As an unhandled failure of a call: the connection closes, the timer may connect again.
        const std::string text = GetSystemErrorText(uint32_t(RPC_E_CALL_FAILED));
        SetError(uint32_t(RPC_E_CALL_FAILED), reason.empty() ? text : text + " (" + reason + ")");
    }
    // The stream is gone already, so there is nothing to unadvise.
    Cookie = 0;
    Close();
}

int CServer::KeepAlive()
{
    // Calls one to nine only count, and the tenth asks the server. While a check is running or the
    // server is closing, the count still grows, so the first call after a long check may ask again
    // at once.
    if (++KeepAliveCount < 10 || KeepAliveBusy || Closing) return 0;
    KeepAliveCount = 0;
    KeepAliveBusy = 1;
    int result = 0;
    if (!Connected || !Interface30) {
        result = int(kDeviceNotConnected);
    } else {
        CBusyMark busy;
        int32_t version = 0;
        const HRESULT hr = Interface30->Version(version);
        if (FAILED(hr)) {
            NoAutoConnect = 1;
            // These two codes mean that the call could not go out at this moment, which says
            // nothing about the server: the result stays 0 and the connection stays open.
            if (hr != RPC_E_CANTCALLOUT_INEXTERNALCALL && hr != RPC_E_CANTCALLOUT_ININPUTSYNCCALL) {
                result = int(Low16(uint32_t(hr)));
                // A server that is not ready keeps its connection, and the error is not even
                // recorded. Other failures go through HandleComError, and the connection closes
                // unless it returns true.
                if (uint32_t(result) != kNotReady && !HandleComError(hr)) Close();
            }
        }
    }
    KeepAliveBusy = 0;
    return result;
}

bool CServer::Failed(HRESULT hr)
{
    if (!HandleComError(hr)) Close();
    return false;
}

bool CServer::QueryResult(int rc, HRESULT hr)
{
    if (rc == 0) return true;
    if (rc == kCallFailed) return Failed(hr);
    Connection.GetLastErrorMsg();
    // 23 is SQLite's SQLITE_AUTH, a statement that was not authorized. Of the server's result
    // codes only this one brings up a message here, and none of them closes the connection.
    if (rc == 23) ShowRefusal();
    return false;
}

bool CServer::Query(CComSqlQuery& query, CDataTable& result) { return QueryCode(query, result) == 0; }

int CServer::QueryCode(CComSqlQuery& query, CDataTable& result)
{
    CBusyMark busy;
    const int rc = query.Execute(Connection, &result);
    // Called for its error handling alone; the caller gets the code itself, which tells more than
    // true or false.
    QueryResult(rc, HRESULT(query.LastResult));
    return rc;
}

bool CServer::ExecuteQuery(CComSqlQuery& query)
{
    CBusyMark busy;
    const int rc = query.Execute(Connection, nullptr);
    return QueryResult(rc, HRESULT(query.LastResult));
}

bool CServer::SqlQueries(const std::vector<std::string>& statements) { return RunStatements(statements, false); }

bool CServer::HistorySqlQueries(const std::vector<std::string>& statements) { return RunStatements(statements, true); }

bool CServer::RunStatements(const std::vector<std::string>& statements, bool history)
{
    if (!Interface30) return false;
    CBusyMark busy;
    int32_t retcode = 0;
    const HRESULT hr = history ? Interface30->HistorySqlQueries(statements, "", retcode)
                               : Interface30->SqlQueries(statements, "", retcode);
    // When the call itself failed, retcode was not necessarily set by the server, so kCallFailed
    // takes its place and leads QueryResult to hr.
    return QueryResult(FAILED(hr) ? kCallFailed : retcode, hr);
}

bool CServer::SqlMultipleQueries(const std::vector<std::string>& statements, CDataTableArray& tables)
{
    if (!Interface30) return false;
    CBusyMark busy;
    std::string results;
    int32_t retcode = 0;
    HRESULT hr = Interface30->SqlMultipleQueries(statements, results, retcode);
    // A stream the reader refuses (also one with more tables than statements) is as good as a
    // broken connection.
    try {
        // The buffer is read only after full success, and an empty one leaves tables as the caller
        // passed them. Setting hr here sends a bad buffer down the same path as a failed call.
        if (SUCCEEDED(hr) && retcode == 0 && !results.empty() && tables.FromBuffer(results) != 0) hr = RPC_E_CALL_FAILED;
    } catch (const std::invalid_argument&) {
        hr = RPC_E_CALL_FAILED;
    }
    return QueryResult(FAILED(hr) ? kCallFailed : retcode, hr);
}

int CServer::SaveTable(const CDataTable& table, const std::string& tableName, bool includeKeys)
{
    const int rc = Connection.SaveTable(table, tableName, includeKeys);
    if (rc == 23) ShowRefusal();
    // A call that never reached the server is handled like every other call's failure.
    if (rc == kCallFailed) Failed(HRESULT(Connection.LastResult));
    // The code is returned even after it was handled, so a caller seeing kCallFailed must expect
    // that the connection may be closed.
    return rc;
}

bool CServer::Execute(const std::string& procedure, const CDataTable* input, CDataTable* output)
{
    if (!Checked()) return false;
    CBusyMark busy;
    std::string in;
    if (input) input->ToBuffer(in);
    std::string out;
    const HRESULT hr = Interface30->execute(procedure, in, out);
    // Done before the failure test, so output can be filled even when the call failed. An
    // unreadable answer clears the table instead of leaving part of it, and does not change the
    // return value; an empty answer leaves the table untouched.
    if (output && !out.empty() && output->FromBuffer(out) != 0) output->Clear();
    if (FAILED(hr)) return Failed(hr);
    return true;
}

bool CServer::GetPermissions(CStringArrayEx& permissions)
{
    if (!Checked()) return false;
    CBusyMark busy;
    std::vector<std::string> names;
    const HRESULT hr = Interface30->GetPermissions(names);
    if (FAILED(hr)) return Failed(hr);
    // This refusal is a success code, so FAILED lets it through and it needs its own test. The
    // user is told and the connection stays open.
    if (hr == BREVANE_S_ACCESSDENIED) {
        ShowRefusal();
        return false;
    }
    permissions.SetFromVariant(names);
    // Replaced only by a real answer: a refused or failed call leaves the earlier names in place.
    KnownRights = permissions;
    return true;
}

bool CServer::HasPermission(const std::string& name)
{
    // Asks the server each time instead of reading KnownRights, and refreshes KnownRights on the
    // way. False can also mean that the question itself failed.
    CStringArrayEx permissions;
    return GetPermissions(permissions) && permissions.Find(name) >= 0;
}

bool CServer::GetComUserName(std::string& name)
{
    if (!Checked()) return false;
    CBusyMark busy;
    std::string text;
    const HRESULT hr = Interface30->GetComUserName(text);
    if (FAILED(hr)) return Failed(hr);
    if (hr == BREVANE_S_ACCESSDENIED) {
        ShowRefusal();
        return false;
    }
    name = CutUtf8(text, 255);
    return true;
}

bool CServer::RegisterForCallbacks(const std::string& table)
{
    // The cookie names the event stream that is to receive the table's changes, so without one
    // there is nothing to register for.
    if (!Checked() || Cookie == 0) return false;
    CBusyMark busy;
    const HRESULT hr = Interface30->RegisterForCallbacks(table, Cookie);
    // Failed runs only when the call did not succeed; it then handles the error or closes the
    // connection, and gives false.
    return SUCCEEDED(hr) || Failed(hr);
}

bool CServer::UnregisterForCallbacks(const std::string& table)
{
    if (!Checked() || Cookie == 0) return false;
    CBusyMark busy;
    const HRESULT hr = Interface30->UnregisterForCallbacks(table, Cookie);
    return SUCCEEDED(hr) || Failed(hr);
}

bool CServer::CollectData(const std::string& serverName, const std::string& table, bool collect)
{
    if (!Checked()) return false;
    CBusyMark busy;
    const HRESULT hr = Interface30->CollectData(serverName, table, Cookie, collect ? 1 : 0);
    return SUCCEEDED(hr) || Failed(hr);
}

void CServer::RefreshTree()
{
    if (!Interface30 || Closing) return;
    const HRESULT hr = Interface30->RefreshTree();
    if (FAILED(hr)) Failed(hr);
}

int CServer::LoadTableSchema(CDataTable& table, const std::string& tableName)
{
    CDataTable info;
    // The code goes back as it is, without QueryResult, so no message is shown and no connection
    // closed here. A result of 0 from the fetch is followed by CreateFromSchema's own code.
    const int rc = GetTableInfo(Connection, tableName, info);
    if (rc != 0) return rc;
    return table.CreateFromSchema(info);
}

int CServer::ApplyTableSchema(CDataTable& table, const std::string& tableName)
{
    CDataTable info;
    const int rc = GetTableInfo(Connection, tableName, info);
    // Changes the table the caller already has, where LoadTableSchema creates one; if the fetch
    // fails, the table stays as it was.
    if (rc == 0) table.ApplySchema(info);
    return rc;
}

bool CServer::UploadInit(std::string& fileName, uint32_t size, uint32_t& lastBlock, int32_t& id)
{
    if (!Checked()) return false;
    CBusyMark busy;
    const HRESULT hr = Interface30->upload_init(fileName, size, lastBlock, id);
    if (FAILED(hr)) return Failed(hr);
    if (hr == BREVANE_S_ACCESSDENIED) ShowRefusal();
    // Only S_OK counts as started: a refusal or another success code gives false with the
    // connection still open.
    return hr == S_OK;
}

bool CServer::Upload(int32_t id, uint32_t block, const std::string& bytes, uint8_t& status)
{
    if (!Checked()) return false;
    CBusyMark busy;
    const HRESULT hr = Interface30->upload(id, block, bytes, status);
    if (FAILED(hr)) return Failed(hr);
    if (hr == BREVANE_S_ACCESSDENIED) ShowRefusal();
    return hr == S_OK;
}

bool CServer::DownloadInit(std::string& fileName, uint32_t& size, uint32_t& lastBlock, int32_t& id, bool deleteAfter)
{
    if (!Checked()) return false;
    CBusyMark busy;
    const HRESULT hr = Interface30->download_init2(fileName, size, lastBlock, id, deleteAfter ? 1 : 0);
    if (FAILED(hr)) return Failed(hr);
    if (hr == BREVANE_S_ACCESSDENIED) ShowRefusal();
    return hr == S_OK;
}

bool CServer::Download(int32_t id, uint32_t block, std::string& bytes, uint8_t& status)
{
    if (!Checked()) return false;
    CBusyMark busy;
    const HRESULT hr = Interface30->download(id, block, bytes, status);
    if (FAILED(hr)) return Failed(hr);
    // Unlike the other transfer calls, a refusal shows no message here and appears only as false.
    return hr == S_OK;
}

HRESULT CServer::RequestVirtualObjectData(uint32_t vcenterId, const CDataTable& request, CDataTable& result)
{
    // S_OK without a connection means that nothing was asked, and result stays untouched.
    if (!Connected || !Interface30) return S_OK;
    CBusyMark busy;
    std::string in;
    request.ToBuffer(in);
    std::string out;
    const HRESULT hr = Interface30->request_virtualobjectdata(vcenterId, in, out);
    if (!out.empty() && result.FromBuffer(out) != 0) result.Clear();
    if (FAILED(hr) && !HandleComError(hr)) Close();
    return hr;
}

void CServer::LoadTrees()
{
    const struct
    {
        CTree& tree;
        const char* table;
        const char* columns;
        const char* id;
    } caches[] = {
        {TerminalTree, "Tree", "ParentId, TerminalId", "TerminalId"},
        {UserTree, "UserTree", "ParentId, UserId", "UserId"},
        {CameraTree, "CameraTree", "ParentId, CameraId", "CameraId"},
        {VMObjectTree, "VMObjectTree", "*", "ObjectId"},
    };
    for (const auto& cache : caches) {
        // Cleared before the query, so a failed or empty answer leaves an empty tree rather than
        // the rows of an earlier load.
        cache.tree.Clear();
        CComSqlQuery query;
        // The first round asks "SELECT ParentId, TerminalId FROM Tree".
        query.SetSql(std::string("SELECT ") + cache.columns + " FROM " + cache.table);
        CDataTable rows;
        // A failure does not end the loop; the remaining trees are still cleared and queried.
        if (Query(query, rows) && rows.GetRowCount() > 0) cache.tree.Build(rows, "ParentId", cache.id);
    }
}
