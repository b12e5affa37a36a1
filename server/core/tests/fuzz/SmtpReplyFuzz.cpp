// A server's reply bytes as the SMTP client reads them: a whole reply is a run of CRLF lines within
// the bytes and the limit, the same prefix reads the same way again, and fewer bytes never give a
// longer reply.
#include "FuzzCheck.h"
#include "SmtpReply.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const SmtpReply reply = ParseSmtpReply(bytes);
    if (reply.status == SmtpReply::Complete) {
        FUZZ_CHECK(reply.length <= size && reply.length <= kMaxSmtpReplyBytes);
        FUZZ_CHECK(reply.length >= 5 && bytes.substr(reply.length - 2, 2) == "\r\n");
        FUZZ_CHECK(reply.code >= 0 && reply.code <= 999);
        const SmtpReply again = ParseSmtpReply(bytes.substr(0, reply.length));
        FUZZ_CHECK(again.status == SmtpReply::Complete && again.length == reply.length && again.code == reply.code);
    }
    if (reply.status == SmtpReply::Incomplete) FUZZ_CHECK(size <= kMaxSmtpReplyBytes);
    if (size > 0) {
        const SmtpReply shorter = ParseSmtpReply(bytes.substr(0, size - 1));
        FUZZ_CHECK(shorter.status != SmtpReply::Complete || shorter.length <= size - 1);
        if (shorter.status == SmtpReply::Complete) FUZZ_CHECK(reply.status == SmtpReply::Complete);
    }
    return 0;
}
