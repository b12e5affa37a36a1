#include "SmtpReply.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

SmtpReply ParseSmtpReply(std::string_view received)
{
    SmtpReply reply;
    size_t start = 0;
    for (;;) {
        const size_t end = received.find("\r\n", start);
        if (end == std::string_view::npos) {
            if (received.size() > kMaxSmtpReplyBytes) reply.status = SmtpReply::Malformed;
            return reply;
        }
        if (end + 2 > kMaxSmtpReplyBytes) {
            reply.status = SmtpReply::Malformed;
            return reply;
        }
        const std::string_view line = received.substr(start, end - start);
        if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2]) ||
            (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
            reply.status = SmtpReply::Malformed;
            return reply;
        }
        const int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        if (start > 0 && code != reply.code) {
            reply.status = SmtpReply::Malformed;
            return reply;
        }
        reply.code = code;
        start = end + 2;
        if (line.size() == 3 || line[3] == ' ') {
            reply.status = SmtpReply::Complete;
            reply.length = start;
            return reply;
        }
    }
}
