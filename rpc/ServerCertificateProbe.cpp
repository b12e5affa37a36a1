/*
 * Opens a TCP connection, performs a TLS handshake on it and returns the peer's certificate as PEM
 * text. ConnectTo tries the resolved addresses in turn and hands over the first descriptor that
 * connects; FetchServerCertificate runs OpenSSL on that descriptor. Each failure returns early
 * with its reason in the error text, and the owning pointers free whatever exists by then.
 */
#include "ServerCertificateProbe.h"

#include "platform/UniqueFd.h"

#include <netdb.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

struct CtxFree { void operator()(SSL_CTX* c) const { SSL_CTX_free(c); } };
struct SslFree { void operator()(SSL* s) const { SSL_free(s); } };
struct X509Free { void operator()(X509* x) const { X509_free(x); } };
struct BioFree { void operator()(BIO* b) const { BIO_free(b); } };
struct AddrFree { void operator()(addrinfo* a) const { freeaddrinfo(a); } };

CUniqueFd ConnectTo(const std::string& host, int port, int timeoutSeconds, std::string& error)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) {
        error = "cannot find " + host + ": " + gai_strerror(rc);
        return CUniqueFd();
    }
    std::unique_ptr<addrinfo, AddrFree> list(found);
    // The text is set before the first attempt and each failed connect adds its reason, so a host
    // with two dead addresses reports both. It has a meaning only when no descriptor comes back.
    error = "cannot connect to " + host + ":" + std::to_string(port);
    for (addrinfo* a = found; a; a = a->ai_next) {
        CUniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
        if (fd.Get() < 0) continue;
        // Bounds the connect as well as the handshake.
        const timeval limit{timeoutSeconds, 0};
        setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        if (::connect(fd.Get(), a->ai_addr, a->ai_addrlen) == 0) return fd;
        error += std::string(": ") + std::strerror(errno);
    }
    return CUniqueFd();
}

}  // namespace

std::optional<std::string> FetchServerCertificate(const std::string& host, int port, int timeoutSeconds,
                                                  std::string& error)
{
    CUniqueFd fd = ConnectTo(host, port, timeoutSeconds, error);
    if (fd.Get() < 0) return std::nullopt;
    std::unique_ptr<SSL_CTX, CtxFree> ctx(SSL_CTX_new(TLS_client_method()));
    if (!ctx) {
        error = "no TLS context";
        return std::nullopt;
    }
    // Nothing is trusted here: the caller decides about the certificate it gets back.
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    // ALPN names are prefixed with their length, hence the 2 before "h2". gRPC speaks HTTP/2, and
    // a server may refuse a client that does not offer it.
    static const unsigned char alpn[] = {2, 'h', '2'};
    SSL_CTX_set_alpn_protos(ctx.get(), alpn, sizeof(alpn));
    std::unique_ptr<SSL, SslFree> ssl(SSL_new(ctx.get()));
    // SSL_set_fd does not take ownership: fd still closes the socket, and being declared earlier
    // it does so after ssl is freed.
    if (!ssl || SSL_set_fd(ssl.get(), fd.Get()) != 1) {
        error = "no TLS connection";
        return std::nullopt;
    }
    if (SSL_connect(ssl.get()) != 1) {
        char reason[256] = "no answer";
        // OpenSSL's error queue is empty when the socket itself failed, for example by a timeout;
        // the reason then stays "no answer".
        if (const unsigned long code = ERR_get_error()) ERR_error_string_n(code, reason, sizeof(reason));
        ERR_clear_error();
        error = "TLS handshake with " + host + ":" + std::to_string(port) + " failed: " + reason;
        return std::nullopt;
    }
    std::unique_ptr<X509, X509Free> cert(SSL_get1_peer_certificate(ssl.get()));
    SSL_shutdown(ssl.get());
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!cert || !bio || PEM_write_bio_X509(bio.get(), cert.get()) != 1) {
        error = "the server sent no certificate";
        return std::nullopt;
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The bytes belong to the memory BIO and have no terminating zero, so they are copied by size
    // before the BIO is freed.
    return std::string(data, size_t(size));
}
