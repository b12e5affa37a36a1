#pragma once
// Reading one SMTP reply out of the bytes a server has sent so far: lines of three digits, then
// "-" on every line but the last and a blank (or nothing) on the last, each ended by CRLF.
#include <cstddef>
#include <string_view>

// The most a reply may take; a longer one is refused.
constexpr size_t kMaxSmtpReplyBytes = 64 * 1024;

struct SmtpReply
{
    enum Status
    {
        // The bytes end before the reply does: read more.
        Incomplete,
        // `length` bytes hold a whole reply whose lines all carry `code`.
        Complete,
        // Not a reply (no code, a line of another form, mixed codes or too long).
        Malformed,
    };
    Status status = Incomplete;
    int code = 0;
    size_t length = 0;
};

SmtpReply ParseSmtpReply(std::string_view received);
