#pragma once
// The server's own minimal SMTP client: plain SMTP on one TCP connection, without extensions,
// authentication or encryption. It speaks HELO, MAIL, RCPT, DATA and QUIT and checks each reply's
// code; every failure leaves a readable reason in the last-error text. Connecting and each reply
// wait at most the time limit, and a stop request ends any wait within about a second.
#include "platform/UniqueFd.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CMailMessage;

class CSMTP
{
public:
    // What a reply answers, with the code it must carry.
    enum class ReplyKind
    {
        General,  // HELO, MAIL, RCPT, end of data: 250
        Connect,  // the greeting: 220
        Data,     // DATA: 354
        Quit,     // QUIT: 221
    };
    using StopCheck = std::function<bool()>;
    // A recipient the server refused, with its reply (line ends as blanks).
    struct Refusal
    {
        std::string address;
        std::string reply;
    };

    CSMTP(std::string server, int port);
    virtual ~CSMTP();
    CSMTP(const CSMTP&) = delete;
    CSMTP& operator=(const CSMTP&) = delete;

    // For the next connection.
    void SetServer(const std::string& server, int port);
    void SetTimeout(std::chrono::seconds limit) { m_timeout = limit; }
    void SetStopCheck(StopCheck stop) { m_stop = std::move(stop); }

    // Connects, reads the greeting and says HELO; true at once when already connected.
    bool Connect();
    // QUIT and close; true at once when not connected.
    bool Disconnect();
    // One mail on the open connection: ComposeMessage, then the transaction. Refused recipients do
    // not stop it; when every one is refused no data goes, the transaction is reset and the last
    // refusal is the error.
    bool SendMail(CMailMessage& message);
    // The recipients the last SendMail's server refused.
    const std::vector<Refusal>& GetRefusals() const { return m_refusals; }
    // Whether the last SendMail failed because every recipient was refused.
    bool AllRecipientsRefused() const { return m_allRefused; }
    // Builds the header and ends the body with CRLF (its line ends made CRLF first).
    virtual bool ComposeMessage(CMailMessage& message);
    bool BuildHeader(CMailMessage& message);

    bool IsConnected() const { return m_connected; }
    std::string GetLastErrorText() const { return m_lastError; }
    std::string GetServer() const { return m_server; }
    int GetPort() const { return m_port; }
    std::string GetMailerName() const { return m_mailerName; }
    // The whole text of the last reply read.
    std::string GetLastReply() const { return m_lastReply; }

    // The body as it goes after DATA: line ends made CRLF, and one more "." before every line
    // that begins with one.
    static std::string StuffBody(std::string_view body);

private:
    enum class WaitResult { Ready, TimedOut, Stopped, Failed };

    bool SendTransaction(CMailMessage& message);
    bool ReadReply(ReplyKind kind);
    // Each command with everything it holds, or "Socket Error" and the connection closed.
    bool SendBytes(std::string_view bytes);
    // recv: bytes read, 0 when the server closed, -1 on a socket error, -2 when the deadline
    // passed or a stop was asked for first.
    ssize_t ReceiveBytes(char* buffer, size_t size, std::chrono::steady_clock::time_point deadline);
    bool ConnectTo(const struct addrinfo& address);
    WaitResult WaitFor(short events, std::chrono::steady_clock::time_point deadline);
    // Closes the socket and forgets what it had received.
    void Close();

    std::string m_server;
    int m_port;
    std::string m_mailerName = "Vyx Mail";
    std::string m_lastError = "OK";
    bool m_connected = false;
    CUniqueFd m_socket;
    std::string m_lastReply;
    // Bytes received after the reply they came with.
    std::string m_received;
    std::chrono::seconds m_timeout{60};
    StopCheck m_stop;
    std::vector<Refusal> m_refusals;
    bool m_allRefused = false;
};

// Line ends made CRLF: a bare CR or LF becomes CRLF.
std::string NormalizeLineEnds(std::string_view text);
