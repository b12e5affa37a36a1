#pragma once
// The transport over the server's client library. Its codes are the console's: a server that
// cannot be reached or whose certificate is refused gives 0x800706BA on Open, a refused logon
// E_ACCESSDENIED, a lost connection or failed call 0x800706BE; everything else passes unchanged.
#include "BrevaneClient.h"
#include "CallTransport.h"

#include <memory>

class CGrpcTransport final : public CCallTransport
{
public:
    explicit CGrpcTransport(CBrevaneClientOptions options);
    ~CGrpcTransport() override;

    HRESULT Open(const std::string& server) override;
    HRESULT Logon(const std::string& user, const std::string& password) override;
    HRESULT Advise(std::shared_ptr<IBrevaneEvents30> sink, StreamEndedCallback ended, int32_t& cookie) override;
    HRESULT Unadvise(int32_t cookie) override;
    void Close() override;
    void SetCallTimeout(int milliseconds) override;
    std::string GetLastErrorText() const override { return m_error; }

protected:
    HRESULT Route(const CTransportCall& call, const std::vector<COutValue>& outs, const Forward& forward) override;

private:
    HRESULT Mapped(HRESULT hr);
    const CBrevaneClientOptions m_options;
    std::unique_ptr<CBrevaneClient> m_client;
    int m_callTimeout = kCallTimeoutMilliseconds;
    std::string m_error;
};

// The console's options of the client library: the known servers of this user, new certificates
// shown to the user with their fingerprint.
CBrevaneClientOptions ConsoleClientOptions();
// A SHA-256 fingerprint in hex as openssl prints it: upper case, the bytes joined by colons.
std::string OpensslFingerprint(const std::string& hex);
