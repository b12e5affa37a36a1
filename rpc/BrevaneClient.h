#pragma once
// The client library of the console port. Each method answers the server's HRESULT and its out
// values; UNAUTHENTICATED (no logon, or a token that expired) gives E_ACCESSDENIED and a lost
// connection -1000. The server's certificate is pinned: on first contact its fingerprint goes to
// the caller to accept and is stored, and from then on only that certificate is trusted.
#include "IBrevane.h"
#include "IBrevaneEvents30.h"
#include "RpcChannelArgs.h"
#include "brevane.grpc.pb.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// Result of every call whose connection is lost or cannot be made.
constexpr HRESULT BREVANE_E_CONNECTIONLOST = -1000;

struct CBrevaneClientOptions
{
    // The servers accepted so far (owner-only file).
    std::string knownServersFile;
    // Asked on first contact with a server whose certificate is not stored yet: the server as
    // given and the certificate's SHA-256 fingerprint. True accepts and stores it.
    std::function<bool(const std::string& server, const std::string& fingerprint)> acceptNewCertificate;
    // Asked when the server's certificate differs from the stored one: the server, the stored and
    // the offered fingerprint. True replaces the stored one; unset refuses.
    std::function<bool(const std::string& server, const std::string& pinned, const std::string& offered)>
        acceptChangedCertificate;
    size_t maxMessageBytes = kRpcDefaultMaxMessageBytes;
    // How long Connect waits for the server, for the certificate and again for the channel.
    int connectTimeoutSeconds = 20;
};

class CBrevaneClient final : public IBrevane
{
public:
    explicit CBrevaneClient(CBrevaneClientOptions options);
    ~CBrevaneClient() override;
    CBrevaneClient(const CBrevaneClient&) = delete;
    CBrevaneClient& operator=(const CBrevaneClient&) = delete;

    // "host" or "host:port" ("[v6]:port"); the port is 2032 unless given. E_FAIL when the
    // certificate is refused, or has changed and the change is not accepted (the text says which,
    // with both fingerprints).
    HRESULT Connect(const std::string& server);
    HRESULT Logon(const std::string& user, const std::string& password);
    // Why the last Connect, Logon or call failed.
    std::string GetLastErrorText() const;

    // The deadline of each later call but the event stream; zero (the start) means none. A call
    // past it gives BREVANE_E_CONNECTIONLOST.
    void SetCallTimeout(std::chrono::milliseconds timeout);

    // How an event stream ended by itself: E_ACCESSDENIED when the session ended or expired,
    // another code of the calls' (the connection broke, the server stopped or dropped a console
    // that fell behind), and the reason the server or the library gave.
    using StreamEnded = std::function<void(HRESULT result, const std::string& reason)>;
    // Starts the console's event stream; the sink is called on a thread of the library's own
    // until Unadvise, the destructor or the end of the stream. When the stream ends otherwise,
    // ended runs once on that thread.
    HRESULT Advise(std::shared_ptr<IBrevaneEvents30> sink, int32_t& cookie, StreamEnded ended = {});
    HRESULT Unadvise(int32_t cookie);

    HRESULT SqlQuery(const std::string& query, uint8_t usetransaction, uint8_t flags, std::string& results,
                     int32_t& retcode) override;
    HRESULT LoadTableList(std::vector<std::string>& tables, uint8_t includetemporary) override;
    HRESULT RegisterForCallbacks(const std::string& table, int32_t cookie) override;
    HRESULT UnregisterForCallbacks(const std::string& table, int32_t cookie) override;
    HRESULT CollectData(const std::string& servername, const std::string& table, int32_t cookie,
                        uint32_t collect) override;
    HRESULT GetPermissions(std::vector<std::string>& permissions) override;
    HRESULT upload_init(std::string& filename, uint32_t size, uint32_t& lastblock, int32_t& id) override;
    HRESULT upload(int32_t id, uint32_t blocknum, const std::string& data, uint8_t& status) override;
    HRESULT download_init(std::string& filename, uint32_t& size, uint32_t& lastblock, int32_t& id) override;
    HRESULT download(int32_t id, uint32_t blocknum, std::string& data, uint8_t& status) override;
    HRESULT GetConnectionCount(uint32_t& count) override;
    HRESULT Version(int32_t& version) override;
    HRESULT execute(const std::string& funcname, const std::string& inparams, std::string& result) override;
    HRESULT GetLastErrorMsg(std::string& msg) override;
    HRESULT SqlQueries(const std::vector<std::string>& queries, const std::string& vars, int32_t& retcode) override;
    HRESULT HistorySqlQuery(const std::string& query, uint8_t usetransaction, uint8_t flags, std::string& results,
                            int32_t& retcode) override;
    HRESULT RefreshTree() override;
    HRESULT LoadHistoryTableList(std::vector<std::string>& tables, uint8_t includetemporary) override;
    HRESULT GetComUserName(std::string& username) override;
    HRESULT HistorySqlQueries(const std::vector<std::string>& queries, const std::string& vars,
                              int32_t& retcode) override;
    HRESULT SqlMultipleQueries(const std::vector<std::string>& queries, std::string& results,
                               int32_t& retcode) override;
    HRESULT HistorySqlMultipleQueries(const std::vector<std::string>& queries, std::string& results,
                                      int32_t& retcode) override;
    HRESULT download_init2(std::string& filename, uint32_t& size, uint32_t& lastblock, int32_t& id,
                           int32_t deleteafter) override;
    HRESULT EvalTcl(const std::string& script, uint8_t flags, std::string& results, int32_t& retcode) override;
    HRESULT request_virtualobjectdata(uint32_t vcenterid, const std::string& datarequest,
                                      std::string& results) override;

private:
    struct EventStream;
    template <class Request, class Reply, class Method>
    HRESULT Call(Method method, const Request& request, Reply& reply);
    HRESULT Failed(const grpc::Status& status);
    void SetError(std::string text);
    std::unique_ptr<grpc::ClientContext> NewContext(bool stream = false) const;

    const CBrevaneClientOptions m_options;
    std::shared_ptr<grpc::Channel> m_channel;
    std::unique_ptr<brevane::Brevane::Stub> m_stub;
    std::string m_token;
    std::chrono::milliseconds m_callTimeout{0};
    mutable std::mutex m_mutex;
    std::string m_error;
    std::map<int32_t, std::unique_ptr<EventStream>> m_streams;
};
