/*
 * Answers the remote calls of consoles by passing them to an IBrevane object and copying its out
 * values into the replies. Logon trades a name and password for a session token, which the console
 * then sends as metadata with its other calls. Run finds the session, makes its caller current for
 * the length of the call and turns the method's outcome into the reply's hresult, so the gRPC
 * status tells just whether there was a session. Events holds one long call per console, and its
 * first message carries the cookie that the callback methods ask for.
 */
#include "BrevaneService.h"

#include "CallerContext.h"
#include "EventLog.h"
#include "EventStream.h"
#include "LogFile.h"
#include "PamLogon.h"

#include <chrono>

namespace {

// Metadata keys are lower case in gRPC, so this one has to be as well for the lookup to match.
constexpr const char* kSessionKey = "brevane-session";
// How often an idle event stream looks whether its console has gone or the server stops.
constexpr auto kEventPoll = std::chrono::milliseconds(200);

using grpc::Status;

// Texts end at their first zero byte, as everywhere in the server.
std::string Text(const std::string& bstr) { return bstr.substr(0, bstr.find('\0')); }

// Each text is cut at its own first zero byte; the number and order of the items stay the same,
// empty ones included.
std::vector<std::string> Texts(const google::protobuf::RepeatedPtrField<std::string>& items)
{
    std::vector<std::string> texts;
    texts.reserve(size_t(items.size()));
    for (const auto& item : items) texts.push_back(Text(item));
    return texts;
}

// Moves the strings out, so the caller's vector holds nothing of use afterwards.
void SetArray(brevane::BstrArray* array, std::vector<std::string>& items)
{
    for (auto& item : items) array->add_items(std::move(item));
}

// unsigned char parameters travel wider; larger values are refused.
bool Byte(uint32_t value, uint8_t& byte)
{
    // The cast keeps the low 8 bits, so 256 becomes 0 and is told from a real 0 only by the false
    // result. Callers must check that before they use the byte.
    byte = uint8_t(value);
    return value <= 0xFF;
}

// A refused right (5) or a server that is not ready leaves the out values unwritten.
bool Wrote(HRESULT hr) { return SUCCEEDED(hr) && hr != BREVANE_S_ACCESSDENIED; }

// Names from the network go into log lines with their control characters shown as '?'.
std::string Printable(std::string text)
{
    // The cast matters where char is signed: the bytes of UTF-8 letters would be negative and be
    // taken for control characters. "a\nb" becomes "a?b", so a name cannot start a log line of its
    // own.
    for (char& c : text)
        if ((unsigned char)c < 0x20 || c == 0x7F) c = '?';
    return text;
}

// The metadata value is a view without a terminating zero, so it is copied by its length. A call
// without the key gives an empty token, which the callers treat as no session.
std::string SessionToken(const grpc::ServerContext& context)
{
    const auto& metadata = context.client_metadata();
    const auto it = metadata.find(kSessionKey);
    return it == metadata.end() ? std::string() : std::string(it->second.data(), it->second.size());
}

// Empty both for a call without a token and for a token that names no session; NoSession then
// words the difference where a reason is known.
std::optional<CCallerIdentity> SessionCaller(const grpc::ServerContext& context, CRpcSessions& sessions)
{
    const std::string token = SessionToken(context);
    if (token.empty()) return std::nullopt;
    return sessions.Find(token);
}

// A session ended to make room for another logon says so.
Status NoSession(CRpcSessions& sessions, const grpc::ServerContext& context)
{
    const std::string why = sessions.WhyEnded(SessionToken(context));
    return Status(grpc::StatusCode::UNAUTHENTICATED, why.empty() ? "no valid session: log on first" : why);
}

}  // namespace

// The server object is used through its interface and not owned, so it must outlive this service.
// The clock for the idle limit comes in with the options, which lets a caller of this constructor
// supply its own time.
CBrevaneService::CBrevaneService(IBrevane& brevane, CEventSinkList& sinks, const CRpcServerOptions& options)
    : m_brevane(brevane), m_sinks(sinks), m_options(options), m_sessions(options.sessionIdleLimit, options.sessionClock)
{
}

// The frame around every method but Logon and Events. The body fills the reply and returns an
// HRESULT; since failures travel in that field, the status is OK even when the body fails or
// throws, and UNAUTHENTICATED just when no session was found. The caller's identity stays in scope
// until the function returns, so the logging of a fault is covered too.
template <class Reply, class Body>
Status CBrevaneService::Run(Ctx* context, const char* method, Reply& reply, Body&& body)
{
    const auto caller = SessionCaller(*context, m_sessions);
    if (!caller) return NoSession(m_sessions, *context);
    CCallerScope scope(*caller);
    // Stays as it is when the body throws, so both handlers leave it to be the answer.
    HRESULT hr = RPC_E_SERVERFAULT;
    try {
        hr = body();
    } catch (const std::exception& e) {
        // Out values set before the throw are dropped. The hresult is written after the handlers,
        // as Clear would erase it.
        reply.Clear();
        GetLogFile().LogAlways("%s of %s: server fault: %s\n", method, caller->userName.c_str(), e.what());
    } catch (...) {
        reply.Clear();
        GetLogFile().LogAlways("%s of %s: server fault\n", method, caller->userName.c_str());
    }
    // Set last and on every path that had a session, so the console can read it before it trusts
    // any out value.
    reply.set_hresult(hr);
    return Status::OK;
}

// Checks go from cheap to costly: the shape of the input, the pacing of the address, PAM, then a
// place for the session. Each refusal is logged and answered with status OK and a failing hresult;
// the token is set on success alone.
Status CBrevaneService::Logon(Ctx* context, const brevane::LogonRequest* request, brevane::LogonReply* reply)
{
    const std::string peer = context->peer();
    // Cut before it is cleaned, because the name has not been checked yet at this point and could
    // be of any length.
    const std::string who = Printable(request->user().substr(0, kMaxLogonUser));
    // The line holds text from the network, so it is passed as an argument to "%s" and not as the
    // format. The reason goes to the logs; the console sees it just where set_error was called
    // before.
    const auto refuse = [&](HRESULT hr, const std::string& why) {
        const std::string line = "Logon of \"" + who + "\" from " + peer + " refused: " + why;
        GetLogFile().LogAlways("%s\n", line.c_str());
        WriteSystemEventLog(EVENTLOG_WARNING_TYPE, line);
        reply->set_hresult(hr);
        return Status::OK;
    };
    // Comes before the pacing, so malformed input neither takes a turn nor counts as a failed
    // logon.
    if (!IsAcceptableLogonInput(request->user(), request->password()))
        return refuse(E_INVALIDARG, "name or password too long, empty or with control characters");
    // Failures from one address pace that address only.
    const std::string address = PeerAddress(peer);
    // Begin fills this in when it refuses, and only that branch reads it.
    CLogonPacing::Clock::duration retryAfter{};
    if (!m_pacing.Begin(address, &retryAfter)) {
        // Told to the caller: a right password is refused too while the address is flooded.
        const auto seconds = std::max<int64_t>(1, std::chrono::ceil<std::chrono::seconds>(retryAfter).count());
        // The seconds are rounded up and at least 1, so the console is not told to come back too
        // early: 1200 ms reads as 2 s, and 0 as 1 s.
        const std::string why =
            "too many failed logons from this address, try again in " + std::to_string(seconds) + " s";
        reply->set_error(why);
        return refuse(E_FAIL, why);
    }
    const CPamLogonResult logon = PamLogon(request->user(), request->password(), m_options.pamConfigDir, peer);
    // Called before the result is looked at, so the busy, refused and accepted paths all close the
    // turn that Begin opened.
    m_pacing.End(address, logon.failDelay);
    // Has to be asked before the missing caller: a busy PAM says nothing about the password, so it
    // answers E_FAIL and not E_ACCESSDENIED.
    if (logon.busy) return refuse(E_FAIL, logon.error);
    const auto& caller = logon.caller;
    if (!caller) return refuse(E_ACCESSDENIED, logon.error);
    const CRpcSessions::Logon session = m_sessions.Create(*caller);
    // The password was right but the session was turned down, so the console is told why; a failed
    // password gets just the code.
    if (!session.refusal.empty()) {
        reply->set_error(session.refusal);
        return refuse(E_FAIL, session.refusal);
    }
    const std::string& token = session.token;
    // Without a token the console could not prove its session, so the logon fails here and does
    // not return S_OK with an empty one.
    if (token.empty()) return refuse(E_FAIL, "no random bytes for a session");
    GetLogFile().Log(LOG_SECURITY, "Logon of %s (uid %u) from %s\n", caller->userName.c_str(),
                     unsigned(caller->uid), peer.c_str());
    reply->set_hresult(S_OK);
    reply->set_token(token);
    return Status::OK;
}

// Runs on the call's own thread until the console goes, the session ends, the server stops or the
// stream is closed. It does not use Run, because it writes many messages and reports its outcome
// in the gRPC status.
Status CBrevaneService::Events(Ctx* context, const brevane::Empty*, grpc::ServerWriter<brevane::Event>* writer)
{
    const auto caller = SessionCaller(*context, m_sessions);
    if (!caller) return NoSession(m_sessions, *context);
    const std::string token = SessionToken(*context);
    // A console that stops reading would hold this thread in Write; ending its call frees it.
    auto stream = std::make_shared<CEventStream>(m_options.eventQueueLength, [context] { context->TryCancel(); });
    // The cookie is registered together with the session's token, which is what OwnCookie later
    // compares.
    const int32_t cookie = m_sinks.Advise(stream, token, *caller);
    // Makes this the session's current stream. An older stream of the same session then finds
    // itself closed and ends with ABORTED.
    m_streams.Take(token, stream);
    GetLogFile().Log(LOG_THREADS, "Events of %s connected with cookie %d\n", caller->userName.c_str(), cookie);
    brevane::Event event;
    // Sent before anything queued, since the console needs the cookie to register for tables.
    event.set_cookie(cookie);
    // Write returns false once the call is broken, which ends the loop like a cancelled call.
    bool writing = writer->Write(event);
    bool expired = false;
    while (writing && !m_stopping && !context->IsCancelled()) {
        // The stream does not keep its session alive: it ends with it.
        if (!m_sessions.IsLive(token)) {
            expired = true;
            break;
        }
        // False means either that 200 ms passed without an event or that the stream was closed.
        // Just the second ends the loop; after a timeout the conditions above are looked at again,
        // so a stop is noticed within about one poll.
        if (stream->Next(event, kEventPoll))
            writing = writer->Write(event);
        else if (stream->IsClosed())
            break;
    }
    // Found by elimination: the console was still there, the session live and the queue not full,
    // so the stream was closed from elsewhere. It is settled before the cleanup, so that a cancel
    // or stop arriving meanwhile does not alter it.
    const bool replaced = writing && !expired && !m_stopping && !context->IsCancelled() && !stream->Overflowed();
    // The cleanup from here to Unadvise runs for every way out of the loop, before a status is
    // chosen.
    stream->Close();
    // A console whose stream ended otherwise (closed, gone, or dropped for falling behind) logs on
    // afresh: its place goes to the account's next logon, unless the session is used again.
    if (m_streams.Release(token, stream.get()) && !expired && !m_stopping) m_sessions.Release(token);
    m_sinks.Unadvise(cookie, stream.get());
    // Asked first, because an overflow also cancels the call and would otherwise pass for a
    // console that left.
    if (stream->Overflowed()) {
        GetLogFile().LogAlways("Events of %s (cookie %d) dropped: the console took no events\n",
                               caller->userName.c_str(), cookie);
        return Status(grpc::StatusCode::RESOURCE_EXHAUSTED, "event queue full");
    }
    GetLogFile().Log(LOG_THREADS, "Events of %s (cookie %d) ended\n", caller->userName.c_str(), cookie);
    if (expired) {
        // A recorded reason, such as a session ended for another logon, takes the place of the
        // general text.
        const std::string why = m_sessions.WhyEnded(token);
        return Status(grpc::StatusCode::UNAUTHENTICATED, why.empty() ? "the session has expired: log on again" : why);
    }
    if (replaced) return Status(grpc::StatusCode::ABORTED, "a newer event stream of this session took over");
    if (m_stopping) return Status(grpc::StatusCode::UNAVAILABLE, "the server is stopping");
    // What remains is a console that ended the call itself or whose connection broke.
    return Status::OK;
}

namespace {
using SqlQueryMethod = HRESULT (IBrevane::*)(const std::string&, uint8_t, uint8_t, std::string&, int32_t&);
using TableListMethod = HRESULT (IBrevane::*)(std::vector<std::string>&, uint8_t);
using SqlQueriesMethod = HRESULT (IBrevane::*)(const std::vector<std::string>&, const std::string&, int32_t&);
using MultipleMethod = HRESULT (IBrevane::*)(const std::vector<std::string>&, std::string&, int32_t&);
using CallbackMethod = HRESULT (IBrevane::*)(const std::string&, int32_t);

// One body for the live and the history query, which differ in the member pointer alone. A byte
// parameter over 255 returns E_INVALIDARG before the server is called, so 256 is not run as 0.
HRESULT CallSqlQuery(IBrevane& b, SqlQueryMethod method, const brevane::SqlQueryRequest& rq,
                     brevane::SqlQueryReply& rp)
{
    // Not initialised: if the first check fails, flags is never written, but the function returns
    // before either is read.
    uint8_t usetransaction, flags;
    if (!Byte(rq.usetransaction(), usetransaction) || !Byte(rq.flags(), flags)) return E_INVALIDARG;
    std::string results;
    int32_t retcode = 0;
    const HRESULT hr = (b.*method)(Text(rq.query()), usetransaction, flags, results, retcode);
    // On a refusal the reply keeps its defaults, so a retcode of 0 means something only together
    // with the hresult.
    if (Wrote(hr)) {
        rp.set_results(std::move(results));
        rp.set_retcode(retcode);
    }
    return hr;
}

// The list is filled by the server and moved into the reply, so large lists are not copied text by
// text.
HRESULT CallTableList(IBrevane& b, TableListMethod method, const brevane::LoadTableListRequest& rq,
                      brevane::LoadTableListReply& rp)
{
    uint8_t includetemporary;
    if (!Byte(rq.includetemporary(), includetemporary)) return E_INVALIDARG;
    std::vector<std::string> tables;
    const HRESULT hr = (b.*method)(tables, includetemporary);
    if (Wrote(hr)) SetArray(rp.mutable_tables(), tables);
    return hr;
}

// The queries are cut at a zero byte but vars is passed whole, so zero bytes in it reach the
// server.
HRESULT CallSqlQueries(IBrevane& b, SqlQueriesMethod method, const brevane::SqlQueriesRequest& rq,
                       brevane::RetcodeReply& rp)
{
    int32_t retcode = 0;
    const HRESULT hr = (b.*method)(Texts(rq.queries()), rq.vars(), retcode);
    if (Wrote(hr)) rp.set_retcode(retcode);
    return hr;
}

// Takes several queries but gives back one results string and one retcode for all of them.
HRESULT CallMultiple(IBrevane& b, MultipleMethod method, const brevane::SqlMultipleQueriesRequest& rq,
                     brevane::SqlQueryReply& rp)
{
    std::string results;
    int32_t retcode = 0;
    const HRESULT hr = (b.*method)(Texts(rq.queries()), results, retcode);
    if (Wrote(hr)) {
        rp.set_results(std::move(results));
        rp.set_retcode(retcode);
    }
    return hr;
}

// Shared by both download starts so that their replies stay alike. The name is an in and out
// value: the reply carries what the server left in it, not what the console sent.
void SetDownloadInit(HRESULT hr, std::string& filename, uint32_t size, uint32_t lastblock, int32_t id,
                     brevane::DownloadInitReply& rp)
{
    if (!Wrote(hr)) return;
    rp.set_filename(std::move(filename));
    rp.set_size(size);
    rp.set_lastblock(lastblock);
    rp.set_id(id);
}

// Takes the text by reference to move it, so the caller must be done with it.
void SetText(HRESULT hr, std::string& text, brevane::TextReply& rp)
{
    if (Wrote(hr)) rp.set_text(std::move(text));
}
}  // namespace

// The member pointer names a virtual method, so the call still reaches the implementation behind
// m_brevane. The other methods that pass such a pointer work the same way.
Status CBrevaneService::SqlQuery(Ctx* c, const brevane::SqlQueryRequest* rq, brevane::SqlQueryReply* rp)
{
    return Run(c, "SqlQuery", *rp, [&] { return CallSqlQuery(m_brevane, &IBrevane::SqlQuery, *rq, *rp); });
}

Status CBrevaneService::HistorySqlQuery(Ctx* c, const brevane::SqlQueryRequest* rq, brevane::SqlQueryReply* rp)
{
    return Run(c, "HistorySqlQuery", *rp,
               [&] { return CallSqlQuery(m_brevane, &IBrevane::HistorySqlQuery, *rq, *rp); });
}

Status CBrevaneService::LoadTableList(Ctx* c, const brevane::LoadTableListRequest* rq,
                                      brevane::LoadTableListReply* rp)
{
    return Run(c, "LoadTableList", *rp,
               [&] { return CallTableList(m_brevane, &IBrevane::LoadTableList, *rq, *rp); });
}

Status CBrevaneService::LoadHistoryTableList(Ctx* c, const brevane::LoadTableListRequest* rq,
                                             brevane::LoadTableListReply* rp)
{
    return Run(c, "LoadHistoryTableList", *rp,
               [&] { return CallTableList(m_brevane, &IBrevane::LoadHistoryTableList, *rq, *rp); });
}

// A cookie is just a number that a console could make up or take from another one. Comparing it
// with this call's token confines each console to the cookie of its own event stream.
bool CBrevaneService::OwnCookie(const Ctx& context, int32_t cookie) const
{
    return m_sinks.IsOwnedBy(cookie, SessionToken(context));
}

// The cookie comes from the first message of Events, so that call must be open before this one. A
// foreign or ended cookie gives E_INVALIDARG and the server is not asked.
Status CBrevaneService::RegisterForCallbacks(Ctx* c, const brevane::CallbackRequest* rq, brevane::HResultReply* rp)
{
    return Run(c, "RegisterForCallbacks", *rp, [&] {
        return OwnCookie(*c, rq->cookie()) ? m_brevane.RegisterForCallbacks(Text(rq->table()), rq->cookie())
                                           : E_INVALIDARG;
    });
}

// Checked like the registration, so one console cannot end the callbacks of another.
Status CBrevaneService::UnregisterForCallbacks(Ctx* c, const brevane::CallbackRequest* rq,
                                               brevane::HResultReply* rp)
{
    return Run(c, "UnregisterForCallbacks", *rp, [&] {
        return OwnCookie(*c, rq->cookie()) ? m_brevane.UnregisterForCallbacks(Text(rq->table()), rq->cookie())
                                           : E_INVALIDARG;
    });
}

Status CBrevaneService::CollectData(Ctx* c, const brevane::CollectDataRequest* rq, brevane::HResultReply* rp)
{
    return Run(c, "CollectData", *rp, [&] {
        // Both returns of the lambda must have the same type for its result to be deduced, so the
        // error constant has to be an HRESULT.
        if (!OwnCookie(*c, rq->cookie())) return E_INVALIDARG;
        return m_brevane.CollectData(Text(rq->servername()), Text(rq->table()), rq->cookie(), rq->collect());
    });
}

Status CBrevaneService::GetPermissions(Ctx* c, const brevane::Empty*, brevane::GetPermissionsReply* rp)
{
    return Run(c, "GetPermissions", *rp, [&] {
        std::vector<std::string> names;
        const HRESULT hr = m_brevane.GetPermissions(names);
        if (Wrote(hr)) SetArray(rp->mutable_permissions(), names);
        return hr;
    });
}

// Starts an upload: the server may change the name and returns the id and last block that the
// console needs for its calls of upload.
Status CBrevaneService::upload_init(Ctx* c, const brevane::UploadInitRequest* rq, brevane::UploadInitReply* rp)
{
    return Run(c, "upload_init", *rp, [&] {
        std::string filename = Text(rq->filename());
        uint32_t lastblock = 0;
        int32_t id = 0;
        const HRESULT hr = m_brevane.upload_init(filename, rq->size(), lastblock, id);
        if (Wrote(hr)) {
            rp->set_filename(std::move(filename));
            rp->set_lastblock(lastblock);
            rp->set_id(id);
        }
        return hr;
    });
}

Status CBrevaneService::upload(Ctx* c, const brevane::UploadRequest* rq, brevane::UploadReply* rp)
{
    return Run(c, "upload", *rp, [&] {
        uint8_t status = 0;
        // The data is passed as it came and not through Text, since a block of a file may hold
        // zero bytes.
        const HRESULT hr = m_brevane.upload(rq->id(), rq->blocknum(), rq->data(), status);
        if (Wrote(hr)) rp->set_status(status);
        return hr;
    });
}

// The size is an out value here, where upload_init takes it from the console.
Status CBrevaneService::download_init(Ctx* c, const brevane::DownloadInitRequest* rq,
                                      brevane::DownloadInitReply* rp)
{
    return Run(c, "download_init", *rp, [&] {
        std::string filename = Text(rq->filename());
        uint32_t size = 0, lastblock = 0;
        int32_t id = 0;
        const HRESULT hr = m_brevane.download_init(filename, size, lastblock, id);
        SetDownloadInit(hr, filename, size, lastblock, id, *rp);
        return hr;
    });
}

// Like download_init but with deleteafter handed to the server as well; the reply is filled by the
// same helper.
Status CBrevaneService::download_init2(Ctx* c, const brevane::DownloadInit2Request* rq,
                                       brevane::DownloadInitReply* rp)
{
    return Run(c, "download_init2", *rp, [&] {
        std::string filename = Text(rq->filename());
        uint32_t size = 0, lastblock = 0;
        int32_t id = 0;
        const HRESULT hr = m_brevane.download_init2(filename, size, lastblock, id, rq->deleteafter());
        SetDownloadInit(hr, filename, size, lastblock, id, *rp);
        return hr;
    });
}

// Gives one block for an id from either download start. Data and status are set together, so an
// empty block with its status differs from a refused call by the hresult.
Status CBrevaneService::download(Ctx* c, const brevane::DownloadRequest* rq, brevane::DownloadReply* rp)
{
    return Run(c, "download", *rp, [&] {
        std::string data;
        uint8_t status = 0;
        const HRESULT hr = m_brevane.download(rq->id(), rq->blocknum(), data, status);
        if (Wrote(hr)) {
            rp->set_data(std::move(data));
            rp->set_status(status);
        }
        return hr;
    });
}

Status CBrevaneService::GetConnectionCount(Ctx* c, const brevane::Empty*, brevane::GetConnectionCountReply* rp)
{
    return Run(c, "GetConnectionCount", *rp, [&] {
        uint32_t count = 0;
        const HRESULT hr = m_brevane.GetConnectionCount(count);
        if (Wrote(hr)) rp->set_count(count);
        return hr;
    });
}

Status CBrevaneService::Version(Ctx* c, const brevane::Empty*, brevane::VersionReply* rp)
{
    return Run(c, "Version", *rp, [&] {
        int32_t version = 0;
        const HRESULT hr = m_brevane.Version(version);
        if (Wrote(hr)) rp->set_version(version);
        return hr;
    });
}

// The function name ends at a zero byte, but inparams is passed whole, as is the result on its way
// back.
Status CBrevaneService::execute(Ctx* c, const brevane::ExecuteRequest* rq, brevane::ExecuteReply* rp)
{
    return Run(c, "execute", *rp, [&] {
        std::string result;
        const HRESULT hr = m_brevane.execute(Text(rq->funcname()), rq->inparams(), result);
        if (Wrote(hr)) rp->set_result(std::move(result));
        return hr;
    });
}

Status CBrevaneService::GetLastErrorMsg(Ctx* c, const brevane::Empty*, brevane::TextReply* rp)
{
    return Run(c, "GetLastErrorMsg", *rp, [&] {
        std::string msg;
        const HRESULT hr = m_brevane.GetLastErrorMsg(msg);
        SetText(hr, msg, *rp);
        return hr;
    });
}

// Takes no name from the request: the server gets the caller from the scope that Run set up, if it
// needs one.
Status CBrevaneService::GetComUserName(Ctx* c, const brevane::Empty*, brevane::TextReply* rp)
{
    return Run(c, "GetComUserName", *rp, [&] {
        std::string username;
        const HRESULT hr = m_brevane.GetComUserName(username);
        SetText(hr, username, *rp);
        return hr;
    });
}

Status CBrevaneService::SqlQueries(Ctx* c, const brevane::SqlQueriesRequest* rq, brevane::RetcodeReply* rp)
{
    return Run(c, "SqlQueries", *rp, [&] { return CallSqlQueries(m_brevane, &IBrevane::SqlQueries, *rq, *rp); });
}

Status CBrevaneService::HistorySqlQueries(Ctx* c, const brevane::SqlQueriesRequest* rq, brevane::RetcodeReply* rp)
{
    return Run(c, "HistorySqlQueries", *rp,
               [&] { return CallSqlQueries(m_brevane, &IBrevane::HistorySqlQueries, *rq, *rp); });
}

Status CBrevaneService::SqlMultipleQueries(Ctx* c, const brevane::SqlMultipleQueriesRequest* rq,
                                           brevane::SqlQueryReply* rp)
{
    return Run(c, "SqlMultipleQueries", *rp,
               [&] { return CallMultiple(m_brevane, &IBrevane::SqlMultipleQueries, *rq, *rp); });
}

// The history counterpart of SqlMultipleQueries; it must name the history method in both the log
// text and the pointer, as nothing ties the two together.
Status CBrevaneService::HistorySqlMultipleQueries(Ctx* c, const brevane::SqlMultipleQueriesRequest* rq,
                                                  brevane::SqlQueryReply* rp)
{
    return Run(c, "HistorySqlMultipleQueries", *rp,
               [&] { return CallMultiple(m_brevane, &IBrevane::HistorySqlMultipleQueries, *rq, *rp); });
}

Status CBrevaneService::RefreshTree(Ctx* c, const brevane::Empty*, brevane::HResultReply* rp)
{
    return Run(c, "RefreshTree", *rp, [&] { return m_brevane.RefreshTree(); });
}

// Flags wider than a byte are refused before the script runs. The retcode is the server's word on
// the script and separate from the hresult, which tells whether the call itself went through.
Status CBrevaneService::EvalTcl(Ctx* c, const brevane::EvalTclRequest* rq, brevane::SqlQueryReply* rp)
{
    return Run(c, "EvalTcl", *rp, [&] {
        uint8_t flags;
        if (!Byte(rq->flags(), flags)) return E_INVALIDARG;
        std::string results;
        int32_t retcode = 0;
        const HRESULT hr = m_brevane.EvalTcl(Text(rq->script()), flags, results, retcode);
        if (Wrote(hr)) {
            rp->set_results(std::move(results));
            rp->set_retcode(retcode);
        }
        return hr;
    });
}

// Both request fields go to the server unchanged, without the cut at a zero byte that the query
// texts get.
Status CBrevaneService::request_virtualobjectdata(Ctx* c, const brevane::VirtualObjectDataRequest* rq,
                                                  brevane::ResultsReply* rp)
{
    return Run(c, "request_virtualobjectdata", *rp, [&] {
        std::string results;
        const HRESULT hr = m_brevane.request_virtualobjectdata(rq->vcenterid(), rq->datarequest(), results);
        if (Wrote(hr)) rp->set_results(std::move(results));
        return hr;
    });
}
