// Certificate texts come from the install folder and, on the client, from any server contacted:
// reading them must refuse damage, never crash.
#include "FuzzCheck.h"
#include "RpcCertificate.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string fingerprint = CertificateFingerprint(text);
    FUZZ_CHECK(fingerprint.empty() || fingerprint.size() == 64);
    CertificateCommonName(text);
    return 0;
}
