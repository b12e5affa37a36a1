/*
 * Runs a real SMTP server as a child process, so that a test can send it mail and then look at
 * what arrived. Construction picks a port, spawns the server and waits for its greeting;
 * destruction ends the process. Test and child share only the SMTP connection and the files in one
 * folder, which the reading methods open afresh on each call, so a result shows what had been
 * written by then. A server that never answers is reported by Ready() alone, so ask it before
 * using the port.
 */
#pragma once
// Debian's aiosmtpd on a free loopback port with the tests' handler (smtp/recording_mailbox.py):
// it delivers into a Maildir in the given folder, keeps each mail's data as it arrived, logs the
// commands, and refuses the given addresses with 550.
#include "testing/BuildPath.h"
#include "testing/TestTime.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class CAiosmtpd
{
public:
    CAiosmtpd(const std::string& folder, const std::vector<std::string>& refused = {}) : m_folder(folder)
    {
        // Spawn opens the output file in this folder, and O_CREAT makes a file but no missing
        // folders.
        std::filesystem::create_directories(folder);
        // A port found free may be taken again before the server binds it: try a few.
        for (int attempt = 0; attempt < 3 && !m_ready; ++attempt) {
            m_port = FreePort();
            Spawn(refused);
            m_ready = WaitUntilAnswering();
            // Ends the failed child before the next attempt, whose Spawn overwrites m_pid and
            // would leave it running.
            if (!m_ready) Kill();
        }
    }
    ~CAiosmtpd() { Kill(); }
    // The object owns its child process; a copy would signal and reap the same process id a second
    // time.
    CAiosmtpd(const CAiosmtpd&) = delete;
    CAiosmtpd& operator=(const CAiosmtpd&) = delete;

    bool Ready() const { return m_ready; }
    int Port() const { return m_port; }
    // The commands it saw: "HELO", "MAIL <address>", "RCPT <address>", "DATA", "QUIT".
    std::vector<std::string> Events() const
    {
        std::ifstream in(m_folder + "/events.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Each accepted mail's data as it arrived, in order.
    std::vector<std::string> Received() const
    {
        std::vector<std::string> names;
        // With an error code, a folder that is not there yet gives an empty list instead of an
        // exception.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder + "/raw", error))
            names.push_back(entry.path().string());
        // Directory order is unspecified, so the order of arrival rests on the file names sorting
        // that way as text.
        std::sort(names.begin(), names.end());
        std::vector<std::string> mails;
        for (const std::string& name : names) {
            std::ifstream in(name, std::ios::binary);
            mails.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return mails;
    }
    // Mails delivered into the Maildir.
    size_t Delivered() const
    {
        std::error_code error;
        const std::filesystem::directory_iterator entries(m_folder + "/new", error);
        return error ? 0 : static_cast<size_t>(std::distance(begin(entries), end(entries)));
    }
    std::string Output() const
    {
        std::ifstream in(m_folder + "/aiosmtpd.out");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    static int FreePort()
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        // The port is still zero here, so the kernel picks a free one and getsockname reads it
        // back. A failure returns 0.
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        close(fd);
        return port;
    }
    void Spawn(const std::vector<std::string>& refused)
    {
        // -n stops aiosmtpd from switching to the account nobody, which needs root. What follows
        // the class name goes to the handler: the folder first, then the refused addresses.
        std::vector<std::string> args = {"/usr/bin/python3", "-m", "aiosmtpd", "-n",
                                         "-l", "127.0.0.1:" + std::to_string(m_port),
                                         "-c", "recording_mailbox.RecordingMailbox", m_folder};
        args.insert(args.end(), refused.begin(), refused.end());
        std::vector<char*> argv;
        // These pointers lead into the strings of args, which must stay unchanged until the spawn
        // is done.
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = {"PYTHONPATH=" + SMTP_TEST_HANDLERS, "PYTHONDONTWRITEBYTECODE=1"};
        // Drops the caller's PYTHONPATH, so that the one set above is the only one; 11 is the
        // length of the compared prefix.
        for (char** entry = environ; *entry; ++entry)
            if (std::strncmp(*entry, "PYTHONPATH=", 11) != 0) environment.emplace_back(*entry);
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string output = m_folder + "/aiosmtpd.out";
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // Actions run in the order added: stderr can join the file only once it is open as
        // descriptor 1.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Connects until the greeting comes; the bound only catches a hang.
    bool WaitUntilAnswering()
    {
        const auto end = std::chrono::steady_clock::now() + WaitBound(std::chrono::seconds(20));
        while (m_pid > 0 && std::chrono::steady_clock::now() < end) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<uint16_t>(m_port));
            char greeting[4] = {};
            // 220 is SMTP's greeting code. Waiting for it, not just for the connection, shows that
            // the server is really speaking.
            const bool answered = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                                  recv(fd, greeting, 3, MSG_WAITALL) == 3 && std::string(greeting) == "220";
            close(fd);
            if (answered) return true;
            // A child that has ended will never answer. It is reaped here, so m_pid is cleared to
            // keep Kill from signalling an id that may be in use again.
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = 0;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void Kill()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Zero means the child still runs. After five seconds SIGKILL, which cannot be ignored,
        // lets the blocking waitpid end.
        while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_pid = 0;
    }

    std::string m_folder;
    // 0 means there is no child to signal or reap, which makes a repeated Kill harmless.
    pid_t m_pid = 0;
    int m_port = 0;
    bool m_ready = false;
};
