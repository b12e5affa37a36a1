#pragma once
// The console's way to one server: open, log on, the event stream, and one method per call of
// the server's interface with its names, parameters, HRESULT and out values. The transport never
// retries or reconnects.
#include "IBrevane.h"
#include "IBrevaneEvents30.h"

#include <functional>
#include <memory>
#include <string>

// What Open gives for a server that cannot be reached or whose certificate is refused.
constexpr HRESULT RPC_E_SERVER_UNAVAILABLE = int32_t(0x800706BA);
// What a call gives when its connection is lost or the call fails on the way.
constexpr HRESULT RPC_E_CALL_FAILED = int32_t(0x800706BE);

// How long the console waits for a connection or a logon.
constexpr int kConnectTimeoutSeconds = 10;
// Above the server's own statement limit (300 s by default), so that a slow statement is
// answered by the server's interrupt before the console takes the connection for lost.
constexpr int kCallTimeoutMilliseconds = 330'000;

// How an event stream ended by itself: E_ACCESSDENIED when the server ended or let expire the
// session, RPC_E_CALL_FAILED or another call's code otherwise, and the server's reason.
using StreamEndedCallback = std::function<void(HRESULT result, const std::string& reason)>;

class IBrevaneTransport : public IBrevane
{
public:
    // "host", "host:port" or "[v6]:port".
    virtual HRESULT Open(const std::string& server) = 0;
    virtual HRESULT Logon(const std::string& user, const std::string& password) = 0;
    // The event stream; its first message gives the cookie. The sink is called on a thread of
    // the transport's own; ended runs once there when the stream ends other than by Unadvise or
    // Close (the session ended, the server stopped or dropped a console that fell behind, or the
    // connection broke).
    virtual HRESULT Advise(std::shared_ptr<IBrevaneEvents30> sink, StreamEndedCallback ended, int32_t& cookie) = 0;
    virtual HRESULT Unadvise(int32_t cookie) = 0;
    virtual void Close() = 0;
    // The deadline of each later call; a call past it fails as a lost connection does.
    virtual void SetCallTimeout(int milliseconds) = 0;
    // Why Open or Logon failed, or why a call found no session.
    virtual std::string GetLastErrorText() const = 0;
};

class ITransportFactory
{
public:
    virtual ~ITransportFactory() = default;
    virtual std::shared_ptr<IBrevaneTransport> Create() = 0;
};

// The program's factory: transports over the client library unless a test set another.
ITransportFactory& TransportFactory();
// Null restores the client library's.
void SetTransportFactory(ITransportFactory* factory);
