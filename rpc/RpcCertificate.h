#pragma once
// The server's TLS identity for the console port: an EC P-256 key ("brevane-rpc.key", owner-only)
// and a self-signed certificate ("brevane-rpc.crt") in the install folder, made at the first start
// and reused after, so consoles that pinned the certificate keep trusting it.
#include <optional>
#include <string>

struct CRpcCredentials
{
    std::string keyPem;
    std::string certPem;
};

// Both files when both are there and belong together; both new when neither is there. Otherwise
// (one missing, unreadable, damaged or not a pair) nothing, with the reason in `error`.
std::optional<CRpcCredentials> LoadOrCreateRpcCredentials(const std::string& installDir, std::string& error);

// SHA-256 of the certificate's DER bytes, lower-case hex; empty for text that is no certificate.
std::string CertificateFingerprint(const std::string& certPem);

// The certificate's common name; empty when it has none.
std::string CertificateCommonName(const std::string& certPem);
