#include "SMTP.h"

#include "MailMessage.h"
#include "SmtpReply.h"

#include <locale.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

struct Expectation
{
    int code;
    const char* text;
};

Expectation Expected(CSMTP::ReplyKind kind)
{
    switch (kind) {
    case CSMTP::ReplyKind::Connect: return {220, "SMTP server not available"};
    case CSMTP::ReplyKind::Data: return {354, "SMTP server not ready for data"};
    case CSMTP::ReplyKind::Quit: return {221, "SMTP server didn't terminate session"};
    case CSMTP::ReplyKind::General: break;
    }
    return {250, "SMTP server error"};
}

constexpr auto kWaitSlice = std::chrono::milliseconds(1000);
// ReceiveBytes: the wait ended (time limit or stop request) before anything came.
constexpr ssize_t kNothingCame = -2;

// The text between the first "<" and the first ">" when both are there in that order, else all.
std::string SenderAddress(const std::string& from)
{
    const size_t open = from.find('<');
    const size_t close = from.find('>');
    if (open == std::string::npos || close == std::string::npos || close < open) return from;
    return from.substr(open + 1, close - open - 1);
}

// RFC 5322 date in the C locale, whatever locale the process has: "Mon, 01 Jul 2024 09:30:00 +0200".
std::string MailDate(time_t when)
{
    struct tm local {};
    if (!localtime_r(&when, &local)) return {};
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    if (!cLocale) return {};
    char text[128];
    return std::string(text, strftime_l(text, sizeof text, "%a, %d %b %Y %H:%M:%S %z", &local, cLocale));
}

// A reply for a log line: its lines joined by blanks.
std::string ReplyText(std::string_view reply)
{
    std::string text;
    for (const char c : reply) {
        if (c == '\r') continue;
        text += c == '\n' ? ' ' : c;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

struct AddrInfoFree
{
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

}  // namespace

std::string NormalizeLineEnds(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            out += c;
            continue;
        }
        out += "\r\n";
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

CSMTP::CSMTP(std::string server, int port) : m_server(std::move(server)), m_port(port) {}

CSMTP::~CSMTP()
{
    if (m_connected) Disconnect();
}

void CSMTP::SetServer(const std::string& server, int port)
{
    m_server = server;
    m_port = port;
}

bool CSMTP::Connect()
{
    if (m_connected) return true;
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (m_server.empty() || getaddrinfo(m_server.c_str(), std::to_string(m_port).c_str(), &hints, &found) != 0) {
        m_lastError = "Unable to resolve hostname.";
        return false;
    }
    const std::unique_ptr<addrinfo, AddrInfoFree> addresses(found);
    bool created = false;
    for (const addrinfo* address = found; address && m_socket.Get() < 0; address = address->ai_next) {
        m_socket.Reset(socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                              address->ai_protocol));
        if (m_socket.Get() < 0) continue;
        created = true;
        if (!ConnectTo(*address)) m_socket.Reset();
    }
    if (m_socket.Get() < 0) {
        m_lastError = created ? "Unable to connect to SMTP Server." : "Unable to create BSD socket.";
        return false;
    }
    if (!ReadReply(ReplyKind::Connect)) {
        m_lastError = "Server didn't respond.";
        Close();
        return false;
    }
    char host[80] = {};
    gethostname(host, sizeof host - 1);
    if (!SendBytes("HELO " + std::string(host) + "\r\n") || !ReadReply(ReplyKind::General)) {
        Close();
        return false;
    }
    m_connected = true;
    return true;
}

bool CSMTP::Disconnect()
{
    if (!m_connected) return true;
    const bool done = SendBytes("QUIT\r\n") && ReadReply(ReplyKind::Quit);
    Close();
    return done;
}

bool CSMTP::SendMail(CMailMessage& message)
{
    m_refusals.clear();
    m_allRefused = false;
    if (!m_connected) {
        m_lastError = "Must be connected";
        return false;
    }
    return ComposeMessage(message) && SendTransaction(message);
}

bool CSMTP::ComposeMessage(CMailMessage& message)
{
    if (!BuildHeader(message)) return false;
    message.Body = NormalizeLineEnds(message.Body);
    if (!message.Body.ends_with("\r\n")) message.Body += "\r\n";
    return true;
}

bool CSMTP::BuildHeader(CMailMessage& message)
{
    if (message.GetRecipientCount() == 0) {
        m_lastError = "No Recipients";
        return false;
    }
    std::string to;
    for (const CRecipient& recipient : message.Recipients()) {
        if (!to.empty()) to += ",";
        to += recipient.name + "<" + recipient.address + ">";
    }
    message.Date = time(nullptr);
    message.Header = "Date: " + MailDate(message.Date) + "\r\nFrom: " + message.From + "\r\nTo: " + to +
                     "\r\nSubject: " + message.Subject + "\r\nX-Mailer: <" + m_mailerName + ">\r\n\r\n";
    return true;
}

std::string CSMTP::StuffBody(std::string_view body)
{
    const std::string lines = NormalizeLineEnds(body);
    std::string out;
    out.reserve(lines.size() + 16);
    bool lineStart = true;
    for (const char c : lines) {
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

bool CSMTP::SendTransaction(CMailMessage& message)
{
    if (!m_connected) {
        m_lastError = "Must be connected";
        return false;
    }
    if (!SendBytes("MAIL From: <" + SenderAddress(message.From) + ">\r\n") || !ReadReply(ReplyKind::General))
        return false;
    for (const CRecipient& recipient : message.Recipients()) {
        if (!SendBytes("RCPT TO: <" + recipient.address + ">\r\n")) return false;
        if (ReadReply(ReplyKind::General)) continue;
        // A refused recipient does not stop the mail; a lost connection does.
        if (m_socket.Get() < 0) return false;
        m_refusals.push_back({recipient.address, ReplyText(m_lastReply)});
    }
    if (m_refusals.size() == message.Recipients().size()) {
        m_allRefused = true;
        const std::string refusal = m_lastError;
        // The connection serves the next mail only once this transaction is reset.
        if (!SendBytes("RSET\r\n") || !ReadReply(ReplyKind::General)) Close();
        m_lastError = refusal;
        return false;
    }
    if (!SendBytes("DATA\r\n") || !ReadReply(ReplyKind::Data)) return false;
    return SendBytes(message.Header) && SendBytes(StuffBody(message.Body)) && SendBytes("\r\n.\r\n") &&
           ReadReply(ReplyKind::General);
}

bool CSMTP::ReadReply(ReplyKind kind)
{
    const Expectation expected = Expected(kind);
    const auto deadline = std::chrono::steady_clock::now() + m_timeout;
    for (;;) {
        const SmtpReply reply = ParseSmtpReply(m_received);
        if (reply.status == SmtpReply::Complete) {
            m_lastReply = m_received.substr(0, reply.length);
            m_received.erase(0, reply.length);
            if (reply.code == expected.code) return true;
            m_lastError = std::to_string(reply.code) + ":" + expected.text;
            return false;
        }
        ssize_t count = kNothingCame;
        char buffer[4096];
        if (reply.status == SmtpReply::Incomplete) count = ReceiveBytes(buffer, sizeof buffer, deadline);
        if (count > 0) {
            m_received.append(buffer, static_cast<size_t>(count));
            continue;
        }
        // No usable reply: the stream can no longer be trusted to line up with the commands.
        m_lastReply = m_received;
        m_lastError = count == -1 ? std::string("Socket Error") : std::string("0:") + expected.text;
        Close();
        return false;
    }
}

bool CSMTP::SendBytes(std::string_view bytes)
{
    const auto deadline = std::chrono::steady_clock::now() + m_timeout;
    while (!bytes.empty() && m_socket.Get() >= 0) {
        const ssize_t sent = send(m_socket.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(POLLOUT, deadline) == WaitResult::Ready)
            continue;
        break;
    }
    if (bytes.empty()) return true;
    m_lastError = "Socket Error";
    Close();
    return false;
}

ssize_t CSMTP::ReceiveBytes(char* buffer, size_t size, std::chrono::steady_clock::time_point deadline)
{
    while (m_socket.Get() >= 0) {
        const ssize_t count = recv(m_socket.Get(), buffer, size, 0);
        if (count >= 0) return count;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        switch (WaitFor(POLLIN, deadline)) {
        case WaitResult::Ready: continue;
        case WaitResult::Failed: return -1;
        case WaitResult::TimedOut:
        case WaitResult::Stopped: return kNothingCame;
        }
    }
    return -1;
}

bool CSMTP::ConnectTo(const addrinfo& address)
{
    if (connect(m_socket.Get(), address.ai_addr, address.ai_addrlen) == 0) return true;
    if (errno != EINPROGRESS && errno != EINTR) return false;
    if (WaitFor(POLLOUT, std::chrono::steady_clock::now() + m_timeout) != WaitResult::Ready) return false;
    int error = 0;
    socklen_t length = sizeof error;
    return getsockopt(m_socket.Get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

CSMTP::WaitResult CSMTP::WaitFor(short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (m_stop && m_stop()) return WaitResult::Stopped;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return WaitResult::TimedOut;
        pollfd entry{m_socket.Get(), events, 0};
        const int ready = poll(&entry, 1, static_cast<int>(std::min(left, kWaitSlice).count()));
        if (ready > 0) return WaitResult::Ready;
        if (ready < 0 && errno != EINTR) return WaitResult::Failed;
    }
}

void CSMTP::Close()
{
    m_socket.Reset();
    m_received.clear();
    m_connected = false;
}
