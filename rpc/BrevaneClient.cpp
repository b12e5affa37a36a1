/*
 * Talks to a Brevane server over gRPC and gives callers HRESULTs and out values in place of
 * statuses and messages. Connect pins the server's certificate and makes the stub, Logon stores a
 * session token, and NewContext adds that token to the calls that follow. The request methods
 * share one path: build a message, pass it through Call, then copy out the fields the reply has.
 * Advise differs, as it keeps a stream open and reads events on a thread of its own. The mutex
 * guards the error text, token, timeout and stream map, but not the stub, so Connect has to finish
 * before other threads make calls.
 */
#include "BrevaneClient.h"

#include "KnownServers.h"
#include "RpcCertificate.h"
#include "RpcChannelArgs.h"
#include "ServerCertificateProbe.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <atomic>
#include <thread>

namespace {

constexpr int kDefaultPort = 2032;
// gRPC metadata keys have to be lowercase.
constexpr const char* kSessionKey = "brevane-session";

struct ServerAddress
{
    std::string host;
    int port = kDefaultPort;
};

// "host", "host:port", "[v6]" or "[v6]:port"; an IPv6 address without brackets has no port.
std::optional<ServerAddress> ParseServer(const std::string& server)
{
    ServerAddress address;
    std::string portText;
    if (!server.empty() && server.front() == '[') {
        const size_t close = server.find(']');
        if (close == std::string::npos) return std::nullopt;
        // For "[v6]:2040" the bracket closes at 3, so the host is "v6" and the port text starts at
        // 5. "[v6]:" leaves the port text empty and keeps the default port.
        address.host = server.substr(1, close - 1);
        if (close + 1 < server.size()) {
            if (server[close + 1] != ':') return std::nullopt;
            portText = server.substr(close + 2);
        }
    } else if (const size_t colon = server.find(':');
               colon != std::string::npos && server.find(':', colon + 1) == std::string::npos) {
        // Reached with exactly one colon; a second one means a bare IPv6 address, which is taken
        // whole as the host below.
        address.host = server.substr(0, colon);
        portText = server.substr(colon + 1);
    } else {
        address.host = server;
    }
    if (!portText.empty()) {
        // Five digits at most keep std::stoi from overflowing, and the digit check keeps it from
        // throwing or taking a sign. 99999 still gets through here and is refused by the range
        // check below.
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        address.port = std::stoi(portText);
    }
    if (address.host.empty() || address.port < 1 || address.port > 65535) return std::nullopt;
    return address;
}

// Builds the text that serves both as the channel's target and as the key in the known-servers
// file. The port is always written out, so "ward" and "ward:2032" share one pinned certificate. An
// IPv6 host gets its brackets back, or its colons would run into the port.
std::string Target(const ServerAddress& address)
{
    const bool v6 = address.host.find(':') != std::string::npos;
    return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

std::vector<std::string> Items(const brevane::BstrArray& array) { return {array.items().begin(), array.items().end()}; }

// Turns the status of a failed call into an HRESULT. Even OK falls to the default and gives a
// failure, which Advise relies on when a stream ends cleanly before its cookie.
HRESULT StatusResult(grpc::StatusCode code)
{
    switch (code) {
    case grpc::StatusCode::UNAUTHENTICATED:
    case grpc::StatusCode::PERMISSION_DENIED: return E_ACCESSDENIED;
    case grpc::StatusCode::INVALID_ARGUMENT: return E_INVALIDARG;
    case grpc::StatusCode::UNIMPLEMENTED: return E_NOTIMPL;
    case grpc::StatusCode::RESOURCE_EXHAUSTED: return E_OUTOFMEMORY;
    // Takes in an unreachable server and a passed deadline too, so a call that timed out looks
    // like a lost connection.
    default: return BREVANE_E_CONNECTIONLOST;
    }
}

}  // namespace

// One event subscription with the thread that reads it. The thread holds plain pointers to the
// reader and the stopping flag, so it has to be joined before any member goes. Since the
// destructor joins, it must not run on that same thread: a sink or end callback may not drop its
// own subscription.
struct CBrevaneClient::EventStream
{
    std::unique_ptr<grpc::ClientContext> context;
    std::unique_ptr<grpc::ClientReader<brevane::Event>> reader;
    std::jthread thread;
    // Set before an end the client makes itself, which then calls no one.
    std::atomic<bool> stopping = false;
    ~EventStream()
    {
        // Set before the cancel, so that the thread sees it when its Read fails and does not
        // report the end.
        stopping = true;
        // Wakes a Read that is waiting for the next event; without it the join could wait as long
        // as the server stays silent.
        context->TryCancel();
        // There is no thread yet when Advise fails before starting it.
        if (thread.joinable()) thread.join();
    }
};

CBrevaneClient::CBrevaneClient(CBrevaneClientOptions options) : m_options(std::move(options)) {}

CBrevaneClient::~CBrevaneClient()
{
    // Declared outside the locked block, so the streams are destroyed, and their threads joined,
    // after the mutex is free. A callback still running may need the mutex, for example in
    // GetLastErrorText, and a join under the lock would then hang.
    std::map<int32_t, std::unique_ptr<EventStream>> streams;
    {
        std::lock_guard guard(m_mutex);
        streams.swap(m_streams);
    }
}

std::string CBrevaneClient::GetLastErrorText() const
{
    std::lock_guard guard(m_mutex);
    return m_error;
}

// There is one text for the whole client, so with calls on several threads it holds the latest
// failure. A call that succeeds does not clear it; Logon does so itself.
void CBrevaneClient::SetError(std::string text)
{
    std::lock_guard guard(m_mutex);
    m_error = std::move(text);
}

// Fetches the server's certificate first, settles whether to accept it, and then opens a channel
// that takes no other. The stub and channel are replaced at the very end, so a failed attempt
// leaves an earlier connection in use.
HRESULT CBrevaneClient::Connect(const std::string& server)
{
    const auto address = ParseServer(server);
    if (!address) {
        SetError("not a server address: " + server);
        return E_INVALIDARG;
    }
    std::string error;
    const auto certPem = FetchServerCertificate(address->host, address->port, m_options.connectTimeoutSeconds, error);
    if (!certPem) {
        SetError(error);
        return BREVANE_E_CONNECTIONLOST;
    }
    const std::string offered = CertificateFingerprint(*certPem);
    const std::string key = Target(*address);
    const auto pinned = FindKnownServer(m_options.knownServersFile, key);
    // Three cases follow. A pin equal to the offered fingerprint goes straight on, a differing one
    // needs acceptChangedCertificate, and a missing one needs acceptNewCertificate. A callback
    // that is not set counts as a refusal.
    if (pinned && *pinned != offered) {
        if (!m_options.acceptChangedCertificate || !m_options.acceptChangedCertificate(key, *pinned, offered)) {
            SetError("the certificate of " + key + " has changed: pinned " + *pinned + ", offered " + offered +
                     "; refused");
            return E_FAIL;
        }
    }
    // A changed certificate gets here only after it was accepted above, so the question below is
    // put for unknown servers alone; both cases then store the new fingerprint.
    if (!pinned || *pinned != offered) {
        if (!pinned && (!m_options.acceptNewCertificate || !m_options.acceptNewCertificate(key, offered))) {
            SetError("the certificate of " + key + " (" + offered + ") was not accepted");
            return E_FAIL;
        }
        // The pin is written before the channel is opened, so it stays even if the connection then
        // fails. If it cannot be written, Connect gives up.
        if (!StoreKnownServer(m_options.knownServersFile, key, offered, error)) {
            SetError(error);
            return E_FAIL;
        }
    }
    // The pinned certificate is the only root, and its own name the name checked, so a server
    // with any other certificate fails the handshake.
    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = *certPem;
    grpc::ChannelArguments args;
    args.SetSslTargetNameOverride(CertificateCommonName(*certPem));
    args.SetMaxReceiveMessageSize(int(m_options.maxMessageBytes));
    args.SetMaxSendMessageSize(int(m_options.maxMessageBytes));
    for (const auto& [name, value] : KeepaliveChannelArgs()) args.SetInt(name, value);
    auto channel = grpc::CreateCustomChannel(key, grpc::SslCredentials(tls), args);
    // The time starts afresh here; what fetching the certificate and asking about it took is not
    // counted.
    const auto deadline = std::chrono::system_clock::now() + std::chrono::seconds(m_options.connectTimeoutSeconds);
    // Creating a channel does not connect it. This wait starts the connection and the TLS
    // handshake, so a server that fails the handshake shows up here as no connection.
    if (!channel->WaitForConnected(deadline)) {
        SetError("no connection to " + key);
        return BREVANE_E_CONNECTIONLOST;
    }
    // The stub takes its share of the channel before the move below empties the local pointer.
    m_stub = brevane::Brevane::NewStub(channel);
    m_channel = std::move(channel);
    return S_OK;
}

// Gets the session token that later contexts carry. Success needs both S_OK and a token; any other
// success code, or a reply without a token, ends in E_FAIL.
HRESULT CBrevaneClient::Logon(const std::string& user, const std::string& password)
{
    brevane::LogonRequest request;
    request.set_user(user);
    request.set_password(password);
    brevane::LogonReply reply;
    // Cleared so that a text found after the call is known to come from this call. If the
    // connection failed, that text is kept; if it is still empty, one is made up from the HRESULT
    // below.
    SetError({});
    const HRESULT hr = Call(&brevane::Brevane::Stub::Logon, request, reply);
    if (SUCCEEDED(hr)) {
        if (hr == S_OK && reply.has_token()) {
            std::lock_guard guard(m_mutex);
            m_token = reply.token();
            return hr;
        }
        SetError("the server gave no session");
        return E_FAIL;
    }
    if (reply.has_error()) {
        // The server's own reason, where it gives one (a flood of failed logons from this address).
        SetError(reply.error());
    } else if (GetLastErrorText().empty()) {
        // The server keeps its reason for its own log; a wrong name and a wrong password read alike.
        SetError(hr == E_ACCESSDENIED || hr == E_INVALIDARG ? "Logon failed: unknown user name or bad password"
                                                             : "Logon failed: the server cannot take a logon now; try again");
    }
    return hr;
}

// Applies to contexts made from now on; a call under way keeps its deadline. Zero or less means no
// deadline, and event streams get none in any case.
void CBrevaneClient::SetCallTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard guard(m_mutex);
    m_callTimeout = timeout;
}

// Makes a fresh context for each call, since gRPC does not allow one to be used again. Before the
// first logon the token is empty and no session is sent.
std::unique_ptr<grpc::ClientContext> CBrevaneClient::NewContext(bool stream) const
{
    auto context = std::make_unique<grpc::ClientContext>();
    std::lock_guard guard(m_mutex);
    if (!m_token.empty()) context->AddMetadata(kSessionKey, m_token);
    // A deadline on a stream would end the subscription once the time was up, however well it
    // worked.
    if (!stream && m_callTimeout.count() > 0) context->set_deadline(std::chrono::system_clock::now() + m_callTimeout);
    return context;
}

HRESULT CBrevaneClient::Failed(const grpc::Status& status)
{
    // The message may be empty; Logon checks for that and puts in a text of its own.
    SetError(status.error_message());
    return StatusResult(status.error_code());
}

// Runs one unary call through a pointer to a stub method. There are two levels of failure: if gRPC
// fails, the status is mapped and its text stored; if the call gets through, the server's own
// HRESULT is returned as it is and the stored text is left alone.
template <class Request, class Reply, class Method>
HRESULT CBrevaneClient::Call(Method method, const Request& request, Reply& reply)
{
    // There is no stub until a Connect has succeeded.
    if (!m_stub) {
        SetError("not connected");
        return BREVANE_E_CONNECTIONLOST;
    }
    const auto context = NewContext();
    const grpc::Status status = (m_stub.get()->*method)(context.get(), request, &reply);
    return status.ok() ? reply.hresult() : Failed(status);
}

// Opens an event stream and waits on the caller's thread for its first event, which carries the
// cookie; with no deadline on the stream, that wait lasts until the server answers or the stream
// ends. Later events reach the sink on the stream's own thread, possibly before this method has
// returned.
HRESULT CBrevaneClient::Advise(std::shared_ptr<IBrevaneEvents30> sink, int32_t& cookie, StreamEnded ended)
{
    if (!m_stub) {
        SetError("not connected");
        return BREVANE_E_CONNECTIONLOST;
    }
    auto stream = std::make_unique<EventStream>();
    stream->context = NewContext(true);
    stream->reader = m_stub->Events(stream->context.get(), brevane::Empty());
    brevane::Event first;
    if (!stream->reader->Read(&first) || first.kind_case() != brevane::Event::kCookie)
        return Failed(stream->reader->Finish());
    cookie = first.cookie();
    // The raw pointers stay good when the stream moves into the map, because the EventStream
    // itself stays where it is on the heap. The sink is held by the thread's function, so it lives
    // at least as long as the thread can call it.
    stream->thread = std::jthread([reader = stream->reader.get(), stopping = &stream->stopping, sink = std::move(sink),
                                   ended = std::move(ended)] {
        brevane::Event event;
        // Read blocks until an event comes and gives false once the stream has ended or been
        // cancelled.
        while (reader->Read(&event)) {
            switch (event.kind_case()) {
            case brevane::Event::kDbchanged: sink->DBChanged(Items(event.dbchanged().table())); break;
            case brevane::Event::kRefreshtree: sink->RefreshTree(event.refreshtree().nothing()); break;
            case brevane::Event::kDisplaymessage: {
                const auto& m = event.displaymessage();
                sink->DisplayMessage(m.title(), m.message(), m.buttons(), m.timeout());
                break;
            }
            // Kinds not handled here, a further cookie among them, are passed over and the stream
            // goes on.
            default: break;
            }
        }
        const grpc::Status status = reader->Finish();
        // The server ends a stream only with its reason; an end without one is a lost connection.
        const HRESULT result = status.ok() ? BREVANE_E_CONNECTIONLOST : StatusResult(status.error_code());
        // Reports an end that did not come from this client. The entry stays in the map
        // afterwards, so the cookie can still be given to Unadvise, though not from within this
        // callback.
        if (!*stopping && ended) ended(result, status.error_message());
    });
    std::lock_guard guard(m_mutex);
    m_streams[cookie] = std::move(stream);
    return S_OK;
}

// Ends one subscription by cancelling its stream; no separate request is sent. The thread is
// joined before the method returns, so the sink gets no more calls after that. An unknown cookie,
// or one already removed, gives E_INVALIDARG.
HRESULT CBrevaneClient::Unadvise(int32_t cookie)
{
    // Outlives the lock below, so the join happens with the mutex free, as in the client's
    // destructor.
    std::unique_ptr<EventStream> stream;
    {
        std::lock_guard guard(m_mutex);
        const auto it = m_streams.find(cookie);
        if (it == m_streams.end()) return E_INVALIDARG;
        stream = std::move(it->second);
        m_streams.erase(it);
    }
    return S_OK;
}

namespace {
// Shared by SqlQuery and HistorySqlQuery, which differ just in the stub method they call; the
// other builders here serve such pairs too, apart from the one for SqlMultipleQueries with its own
// history twin.
brevane::SqlQueryRequest QueryRequest(const std::string& query, uint8_t usetransaction, uint8_t flags)
{
    brevane::SqlQueryRequest request;
    request.set_query(query);
    request.set_usetransaction(usetransaction);
    request.set_flags(flags);
    return request;
}

brevane::LoadTableListRequest TableListRequest(uint8_t includetemporary)
{
    brevane::LoadTableListRequest request;
    request.set_includetemporary(includetemporary);
    return request;
}

brevane::CallbackRequest CallbackRequest(const std::string& table, int32_t cookie)
{
    brevane::CallbackRequest request;
    request.set_table(table);
    request.set_cookie(cookie);
    return request;
}

brevane::SqlQueriesRequest QueriesRequest(const std::vector<std::string>& queries, const std::string& vars)
{
    brevane::SqlQueriesRequest request;
    for (const auto& query : queries) request.add_queries(query);
    request.set_vars(vars);
    return request;
}

brevane::SqlMultipleQueriesRequest MultipleRequest(const std::vector<std::string>& queries)
{
    brevane::SqlMultipleQueriesRequest request;
    for (const auto& query : queries) request.add_queries(query);
    return request;
}

// Out values are taken only when the reply has them; a result moves out rather than being copied.
void Take(brevane::SqlQueryReply& reply, std::string& results, int32_t& retcode)
{
    if (reply.has_results()) results = std::move(*reply.mutable_results());
    if (reply.has_retcode()) retcode = reply.retcode();
}

// Replaces the caller's list rather than adding to it.
void Take(const brevane::LoadTableListReply& reply, std::vector<std::string>& tables)
{
    if (reply.has_tables()) tables = Items(reply.tables());
}

void Take(const brevane::RetcodeReply& reply, int32_t& retcode)
{
    if (reply.has_retcode()) retcode = reply.retcode();
}

void Take(const brevane::TextReply& reply, std::string& text)
{
    if (reply.has_text()) text = reply.text();
}

void Take(const brevane::DownloadInitReply& reply, std::string& filename, uint32_t& size, uint32_t& lastblock,
          int32_t& id)
{
    if (reply.has_filename()) filename = reply.filename();
    if (reply.has_size()) size = reply.size();
    if (reply.has_lastblock()) lastblock = reply.lastblock();
    if (reply.has_id()) id = reply.id();
}
}  // namespace

using Stub = brevane::Brevane::Stub;

// The pattern for the methods below: Take runs whatever the HRESULT, so values the server sends
// along with a failure still reach the caller. When the call itself fails, the reply is empty and
// the caller's variables keep what they held.
HRESULT CBrevaneClient::SqlQuery(const std::string& query, uint8_t usetransaction, uint8_t flags,
                                 std::string& results, int32_t& retcode)
{
    brevane::SqlQueryReply reply;
    const HRESULT hr = Call(&Stub::SqlQuery, QueryRequest(query, usetransaction, flags), reply);
    Take(reply, results, retcode);
    return hr;
}

HRESULT CBrevaneClient::HistorySqlQuery(const std::string& query, uint8_t usetransaction, uint8_t flags,
                                        std::string& results, int32_t& retcode)
{
    brevane::SqlQueryReply reply;
    const HRESULT hr = Call(&Stub::HistorySqlQuery, QueryRequest(query, usetransaction, flags), reply);
    Take(reply, results, retcode);
    return hr;
}

HRESULT CBrevaneClient::LoadTableList(std::vector<std::string>& tables, uint8_t includetemporary)
{
    brevane::LoadTableListReply reply;
    const HRESULT hr = Call(&Stub::LoadTableList, TableListRequest(includetemporary), reply);
    Take(reply, tables);
    return hr;
}

HRESULT CBrevaneClient::LoadHistoryTableList(std::vector<std::string>& tables, uint8_t includetemporary)
{
    brevane::LoadTableListReply reply;
    const HRESULT hr = Call(&Stub::LoadHistoryTableList, TableListRequest(includetemporary), reply);
    Take(reply, tables);
    return hr;
}

// The cookie is sent as given; nothing here checks it against the streams that Advise opened.
HRESULT CBrevaneClient::RegisterForCallbacks(const std::string& table, int32_t cookie)
{
    brevane::HResultReply reply;
    return Call(&Stub::RegisterForCallbacks, CallbackRequest(table, cookie), reply);
}

HRESULT CBrevaneClient::UnregisterForCallbacks(const std::string& table, int32_t cookie)
{
    brevane::HResultReply reply;
    return Call(&Stub::UnregisterForCallbacks, CallbackRequest(table, cookie), reply);
}

HRESULT CBrevaneClient::CollectData(const std::string& servername, const std::string& table, int32_t cookie,
                                    uint32_t collect)
{
    brevane::CollectDataRequest request;
    request.set_servername(servername);
    request.set_table(table);
    request.set_cookie(cookie);
    request.set_collect(collect);
    brevane::HResultReply reply;
    return Call(&Stub::CollectData, request, reply);
}

HRESULT CBrevaneClient::GetPermissions(std::vector<std::string>& permissions)
{
    brevane::GetPermissionsReply reply;
    const HRESULT hr = Call(&Stub::GetPermissions, brevane::Empty(), reply);
    if (reply.has_permissions()) permissions = Items(reply.permissions());
    return hr;
}

// The file name goes both ways: the server may send back another, which then replaces the
// caller's. The id it gives is the one to pass to upload.
HRESULT CBrevaneClient::upload_init(std::string& filename, uint32_t size, uint32_t& lastblock, int32_t& id)
{
    brevane::UploadInitRequest request;
    request.set_filename(filename);
    request.set_size(size);
    brevane::UploadInitReply reply;
    const HRESULT hr = Call(&Stub::upload_init, request, reply);
    if (reply.has_filename()) filename = reply.filename();
    if (reply.has_lastblock()) lastblock = reply.lastblock();
    if (reply.has_id()) id = reply.id();
    return hr;
}

// Sends a single block; counting the blocks and stopping after the last is left to the caller. A
// block has to fit within maxMessageBytes along with the rest of the message, or gRPC refuses it
// and the result is E_OUTOFMEMORY.
HRESULT CBrevaneClient::upload(int32_t id, uint32_t blocknum, const std::string& data, uint8_t& status)
{
    brevane::UploadRequest request;
    request.set_id(id);
    request.set_blocknum(blocknum);
    request.set_data(data);
    brevane::UploadReply reply;
    const HRESULT hr = Call(&Stub::upload, request, reply);
    if (reply.has_status()) status = uint8_t(reply.status());
    return hr;
}

// As with upload_init, the name may come back changed. The id is for the download calls that
// follow.
HRESULT CBrevaneClient::download_init(std::string& filename, uint32_t& size, uint32_t& lastblock, int32_t& id)
{
    brevane::DownloadInitRequest request;
    request.set_filename(filename);
    brevane::DownloadInitReply reply;
    const HRESULT hr = Call(&Stub::download_init, request, reply);
    Take(reply, filename, size, lastblock, id);
    return hr;
}

HRESULT CBrevaneClient::download_init2(std::string& filename, uint32_t& size, uint32_t& lastblock, int32_t& id,
                                       int32_t deleteafter)
{
    brevane::DownloadInit2Request request;
    request.set_filename(filename);
    request.set_deleteafter(deleteafter);
    brevane::DownloadInitReply reply;
    const HRESULT hr = Call(&Stub::download_init2, request, reply);
    Take(reply, filename, size, lastblock, id);
    return hr;
}

// Fetches a single block and puts it in place of what data held, so the caller has to save or
// append it before asking for the next.
HRESULT CBrevaneClient::download(int32_t id, uint32_t blocknum, std::string& data, uint8_t& status)
{
    brevane::DownloadRequest request;
    request.set_id(id);
    request.set_blocknum(blocknum);
    brevane::DownloadReply reply;
    const HRESULT hr = Call(&Stub::download, request, reply);
    if (reply.has_data()) data = std::move(*reply.mutable_data());
    if (reply.has_status()) status = uint8_t(reply.status());
    return hr;
}

HRESULT CBrevaneClient::GetConnectionCount(uint32_t& count)
{
    brevane::GetConnectionCountReply reply;
    const HRESULT hr = Call(&Stub::GetConnectionCount, brevane::Empty(), reply);
    if (reply.has_count()) count = reply.count();
    return hr;
}

HRESULT CBrevaneClient::Version(int32_t& version)
{
    brevane::VersionReply reply;
    const HRESULT hr = Call(&Stub::Version, brevane::Empty(), reply);
    if (reply.has_version()) version = reply.version();
    return hr;
}

HRESULT CBrevaneClient::execute(const std::string& funcname, const std::string& inparams, std::string& result)
{
    brevane::ExecuteRequest request;
    request.set_funcname(funcname);
    request.set_inparams(inparams);
    brevane::ExecuteReply reply;
    const HRESULT hr = Call(&Stub::execute, request, reply);
    if (reply.has_result()) result = reply.result();
    return hr;
}

// Asks the server for its text, whereas GetLastErrorText reads the one kept in this client. If
// this call fails on the way, msg is unchanged and the reason is in the local text.
HRESULT CBrevaneClient::GetLastErrorMsg(std::string& msg)
{
    brevane::TextReply reply;
    const HRESULT hr = Call(&Stub::GetLastErrorMsg, brevane::Empty(), reply);
    Take(reply, msg);
    return hr;
}

HRESULT CBrevaneClient::GetComUserName(std::string& username)
{
    brevane::TextReply reply;
    const HRESULT hr = Call(&Stub::GetComUserName, brevane::Empty(), reply);
    Take(reply, username);
    return hr;
}

// Gives back a return code and no rows; SqlMultipleQueries takes no vars but returns results as
// well.
HRESULT CBrevaneClient::SqlQueries(const std::vector<std::string>& queries, const std::string& vars,
                                   int32_t& retcode)
{
    brevane::RetcodeReply reply;
    const HRESULT hr = Call(&Stub::SqlQueries, QueriesRequest(queries, vars), reply);
    Take(reply, retcode);
    return hr;
}

HRESULT CBrevaneClient::HistorySqlQueries(const std::vector<std::string>& queries, const std::string& vars,
                                          int32_t& retcode)
{
    brevane::RetcodeReply reply;
    const HRESULT hr = Call(&Stub::HistorySqlQueries, QueriesRequest(queries, vars), reply);
    Take(reply, retcode);
    return hr;
}

HRESULT CBrevaneClient::SqlMultipleQueries(const std::vector<std::string>& queries, std::string& results,
                                           int32_t& retcode)
{
    brevane::SqlQueryReply reply;
    const HRESULT hr = Call(&Stub::SqlMultipleQueries, MultipleRequest(queries), reply);
    Take(reply, results, retcode);
    return hr;
}

HRESULT CBrevaneClient::HistorySqlMultipleQueries(const std::vector<std::string>& queries, std::string& results,
                                                  int32_t& retcode)
{
    brevane::SqlQueryReply reply;
    const HRESULT hr = Call(&Stub::HistorySqlMultipleQueries, MultipleRequest(queries), reply);
    Take(reply, results, retcode);
    return hr;
}

// Sends the request and nothing more; the sink's method of the same name is called from the event
// thread when such an event arrives.
HRESULT CBrevaneClient::RefreshTree()
{
    brevane::HResultReply reply;
    return Call(&Stub::RefreshTree, brevane::Empty(), reply);
}

// The server answers with the same reply type as for a query, so the same Take serves here.
HRESULT CBrevaneClient::EvalTcl(const std::string& script, uint8_t flags, std::string& results, int32_t& retcode)
{
    brevane::EvalTclRequest request;
    request.set_script(script);
    request.set_flags(flags);
    brevane::SqlQueryReply reply;
    const HRESULT hr = Call(&Stub::EvalTcl, request, reply);
    Take(reply, results, retcode);
    return hr;
}

HRESULT CBrevaneClient::request_virtualobjectdata(uint32_t vcenterid, const std::string& datarequest,
                                                  std::string& results)
{
    brevane::VirtualObjectDataRequest request;
    request.set_vcenterid(vcenterid);
    request.set_datarequest(datarequest);
    brevane::ResultsReply reply;
    const HRESULT hr = Call(&Stub::request_virtualobjectdata, request, reply);
    if (reply.has_results()) results = reply.results();
    return hr;
}
