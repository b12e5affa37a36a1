/*
 * Runs the gRPC endpoint over TLS. Start loads or creates the key and certificate, builds the
 * service around the shared IBrevane and sink list, and binds the port; Stop undoes this in
 * reverse order, and the destructor calls it too. The gRPC server only borrows the service object,
 * so the service is created before it and destroyed after it.
 */
#include "RpcServer.h"

#include "BrevaneService.h"
#include "RpcCertificate.h"
#include "RpcChannelArgs.h"

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

namespace {
// Calls still running when the server stops get this long before they are cancelled.
constexpr auto kStopGrace = std::chrono::seconds(2);

std::string ListenAddress(const CRpcServerOptions& options)
{
    const bool v6 = options.bindAddress.find(':') != std::string::npos && options.bindAddress.front() != '[';
    return (v6 ? "[" + options.bindAddress + "]" : options.bindAddress) + ":" + std::to_string(options.port);
}
}  // namespace

CRpcServer::CRpcServer(IBrevane& brevane, CEventSinkList& sinks) : m_brevane(brevane), m_sinks(sinks) {}

CRpcServer::~CRpcServer() { Stop(); }

bool CRpcServer::Start(const CRpcServerOptions& options, std::string& error)
{
    const auto credentials = LoadOrCreateRpcCredentials(options.installDir, error);
    if (!credentials) return false;
    grpc::SslServerCredentialsOptions tls(GRPC_SSL_DONT_REQUEST_CLIENT_CERTIFICATE);
    tls.pem_key_cert_pairs.push_back({credentials->keyPem, credentials->certPem});

    m_service = std::make_unique<CBrevaneService>(m_brevane, m_sinks, options);
    grpc::ServerBuilder builder;
    const std::string address = ListenAddress(options);
    builder.AddListeningPort(address, grpc::SslServerCredentials(tls), &m_port);
    builder.RegisterService(m_service.get());
    builder.SetMaxReceiveMessageSize(int(options.maxMessageBytes));
    builder.SetMaxSendMessageSize(int(options.maxMessageBytes));
    for (const auto& [name, value] : KeepaliveChannelArgs()) builder.AddChannelArgument(name, value);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, kMinPingIntervalMs);
    m_server = builder.BuildAndStart();
    // A failed bind shows as a null server or as port 0, so both are checked. The members then go
    // back to their unstarted state, which makes a later Stop do nothing.
    if (!m_server || m_port == 0) {
        error = "cannot listen on " + address;
        m_server.reset();
        m_service.reset();
        m_port = 0;
        return false;
    }
    return true;
}

void CRpcServer::Stop()
{
    if (!m_server) return;
    m_service->BeginStop();
    m_server->Shutdown(std::chrono::system_clock::now() + kStopGrace);
    m_server->Wait();
    m_server.reset();
    m_service.reset();
    m_port = 0;
}
