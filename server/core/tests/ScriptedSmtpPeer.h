#pragma once
// A loopback SMTP peer for what a real server does not do on demand. It takes one connection and
// answers from a script: the greeting first, then one reply per command line (the mail data after
// a 354 reply counts as one command). A reply is sent in the chunks given, with a pause between
// them, so that the client reads it in pieces. Past the script it answers as a server that accepts
// everything. It records every command it read.
#include "platform/UniqueFd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ScriptedSmtpPeer
{
public:
    using Reply = std::vector<std::string>;
    // Chunks that stand for no bytes: say nothing more and keep the connection until the client
    // drops it; close the connection.
    static inline const std::string kSilence = "<silent>";
    static inline const std::string kHangUp = "<close>";
    static inline const Reply kSilent = {kSilence};
    static inline const Reply kClose = {kHangUp};

    explicit ScriptedSmtpPeer(std::vector<Reply> script) : m_script(std::move(script))
    {
        m_listener.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            listen(m_listener.Get(), 1) == 0 &&
            getsockname(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~ScriptedSmtpPeer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_ending = true;
            shutdown(m_listener.Get(), SHUT_RDWR);
            if (m_connection.Get() >= 0) shutdown(m_connection.Get(), SHUT_RDWR);
        }
        m_thread.join();
    }
    ScriptedSmtpPeer(const ScriptedSmtpPeer&) = delete;
    ScriptedSmtpPeer& operator=(const ScriptedSmtpPeer&) = delete;

    int Port() const { return m_port; }
    std::vector<std::string> Commands()
    {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }

private:
    void Serve()
    {
        CUniqueFd connection(accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        {
            std::lock_guard lock(m_mutex);
            if (m_ending || connection.Get() < 0) return;
            m_connection.Reset(connection.Release());
        }
        const int fd = m_connection.Get();
        bool data = false;
        std::string pending;
        if (!Answer(fd, NextReply(""), data)) return;
        for (;;) {
            const std::string end = data ? "\r\n.\r\n" : "\r\n";
            size_t found;
            while ((found = pending.find(end)) == std::string::npos) {
                char buffer[4096];
                const ssize_t count = recv(fd, buffer, sizeof buffer, 0);
                if (count <= 0) return;
                pending.append(buffer, static_cast<size_t>(count));
            }
            const std::string command = pending.substr(0, found + end.size());
            pending.erase(0, found + end.size());
            {
                std::lock_guard lock(m_mutex);
                m_commands.push_back(command);
            }
            const Reply reply = NextReply(data ? "<data>" : command);
            data = false;
            if (!Answer(fd, reply, data)) return;
        }
    }
    Reply NextReply(const std::string& command)
    {
        if (m_next < m_script.size()) return m_script[m_next++];
        if (command.empty()) return {"220 ready\r\n"};
        if (command.starts_with("DATA")) return {"354 go ahead\r\n"};
        if (command.starts_with("QUIT")) return {"221 bye\r\n"};
        return {"250 OK\r\n"};
    }
    // False when the peer is done with the connection.
    bool Answer(int fd, const Reply& reply, bool& data)
    {
        std::string whole;
        for (size_t i = 0; i < reply.size(); ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (reply[i] == kHangUp) {
                shutdown(fd, SHUT_RDWR);
                return false;
            }
            if (reply[i] == kSilence) {
                char buffer[256];
                while (recv(fd, buffer, sizeof buffer, 0) > 0) {}
                return false;
            }
            send(fd, reply[i].data(), reply[i].size(), MSG_NOSIGNAL);
            whole += reply[i];
        }
        data = whole.starts_with("354");
        return true;
    }

    std::vector<Reply> m_script;
    size_t m_next = 0;
    CUniqueFd m_listener;
    CUniqueFd m_connection;
    int m_port = 0;
    std::mutex m_mutex;
    bool m_ending = false;
    std::vector<std::string> m_commands;
    std::thread m_thread;
};
