#pragma once
// The real brevane executable in a scratch install folder: its settings file, its notify socket
// (systemd's datagram protocol), its standard output, signals and exit code.
#include "DataTable.h"
#include "SqlConn.h"
#include "SqlQuery.h"
#include "testing/BuildPath.h"
#include "testing/ScratchDir.h"
#include "testing/TestTime.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class CServerProcess
{
public:
    using Clock = std::chrono::steady_clock;

    explicit CServerProcess(const CScratchDir& dir) : m_dir(dir)
    {
        m_notify = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = dir.File("notify");
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bind(m_notify, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~CServerProcess()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_notify);
    }
    CServerProcess(const CServerProcess&) = delete;
    CServerProcess& operator=(const CServerProcess&) = delete;

    std::string Settings() const { return m_dir.File("brevane.conf"); }
    std::string Folder() const { return m_dir.File(""); }
    // A settings file with the scratch folder as install folder and the given further lines (a
    // later line wins over an earlier one of the same name).
    void WriteSettings(const std::string& lines = "", const std::string& address = "127.0.0.1") const
    {
        // The console and terminal ports on loopback and free ports, so servers of tests running at
        // once never meet.
        std::ofstream(Settings()) << "[Corviskline]\nInstall Directory=" << Folder() << "\nRpcBindAddress=" << address
                                  << "\nRpcPort=0\nTerminalBindAddress=" << address << "\nTerminalPort=0\n"
                                  << "TftpBindAddress=" << address << "\nTftpPort=0\n" << lines;
    }

    // A program and its arguments that the server's command line is handed to (a full path first).
    void SetLauncher(std::vector<std::string> launcher) { m_launcher = std::move(launcher); }

    void Start(const std::vector<std::string>& args)
    {
        // Everything the child needs is made before the fork: only plain system calls after it.
        std::vector<std::string> all = m_launcher;
        all.push_back(BREVANE_EXE);
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = {"NOTIFY_SOCKET=" + m_dir.File("notify")};
        for (char** entry = environ; *entry; ++entry)
            if (std::strncmp(*entry, "NOTIFY_SOCKET=", 14) != 0 && std::strncmp(*entry, "BREVANE_CONFIG=", 15) != 0)
                environment.emplace_back(*entry);
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const std::string output = m_dir.File("stdout.txt");
        const std::string folder = Folder();

        m_pid = fork();
        if (m_pid == 0) {
            const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            if (chdir(folder.c_str()) != 0) _exit(126);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }
    // Runs a registration or a failing start to its end: the exit code.
    int RunToEnd(const std::vector<std::string>& args, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        Start(args);
        return Wait(limit).value_or(-1);
    }

    // The next notify message, or nothing within the time.
    std::optional<std::string> NextNotify(std::chrono::milliseconds limit)
    {
        if (!m_heldNotify.empty()) {
            std::string message = std::move(m_heldNotify.front());
            m_heldNotify.pop_front();
            return message;
        }
        return ReceiveNotify(limit);
    }
    std::optional<std::string> ReceiveNotify(std::chrono::milliseconds limit)
    {
        pollfd fd{m_notify, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
        char buffer[4096];
        const ssize_t n = recv(m_notify, buffer, sizeof buffer, 0);
        return n < 0 ? std::nullopt : std::optional<std::string>(std::string(buffer, static_cast<size_t>(n)));
    }
    bool WaitForNotify(const std::string& state, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        const auto end = Clock::now() + TestTime(limit);
        while (Clock::now() < end) {
            const auto message = NextNotify(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
            if (message && message->find(state) != std::string::npos) return true;
        }
        return false;
    }

    void Signal(int number) const { kill(m_pid, number); }
    // Started and not yet waited for.
    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // The exit code, or nothing when the process is still running after the time (or was killed).
    std::optional<int> Wait(std::chrono::seconds limit)
    {
        const auto end = Clock::now() + TestTime(limit);
        while (Clock::now() < end) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                if (!WIFEXITED(status)) return std::nullopt;
                return WEXITSTATUS(status);
            }
            // Read on like a service manager: a full notify queue would block the server's sends.
            while (auto message = ReceiveNotify(std::chrono::milliseconds(0))) m_heldNotify.push_back(std::move(*message));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }
    std::string Output() const { return ReadText(m_dir.File("stdout.txt")); }
    // The console port the server reports on its standard output; -1 when it has not by `end`.
    int ConsolePort(Clock::time_point end) const
    {
        const std::string listening = "Console RPC listening on 127.0.0.1 port ";
        std::string output = Output();
        while (output.find(listening) == std::string::npos && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            output = Output();
        }
        const size_t at = output.find(listening);
        return at == std::string::npos ? -1 : std::stoi(output.substr(at + listening.size()));
    }
    // Every hourly log file of the install folder, one after another in the order of their hours.
    std::string LogText() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(Folder()))
            if (entry.path().filename().string().rfind("Brevane_", 0) == 0) files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        std::string text;
        for (const std::string& file : files) text += ReadText(file);
        return text;
    }
    // Whether the log, from byte `from` of LogText on, comes to hold the text within the time.
    bool WaitForLog(const std::string& text, size_t from = 0,
                    std::chrono::seconds limit = std::chrono::seconds(60)) const
    {
        const auto end = Clock::now() + TestTime(limit);
        while (LogText().find(text, from) == std::string::npos) {
            if (Clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    static std::string ReadText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    const CScratchDir& m_dir;
    std::vector<std::string> m_launcher;
    int m_notify = -1;
    std::deque<std::string> m_heldNotify;
    pid_t m_pid = -1;
};

// The first cell of a statement's result through our own connection class (stock sqlite3 refuses
// the file's header); "<none>" without rows.
inline std::string QueryScalar(const std::string& file, const std::string& sql)
{
    CSqlConn conn(file);
    if (conn.Open() != SQLITE_OK) return "<cannot open>";
    CSqlQuery query;
    query.SetSql(sql);
    CDataTable table;
    if (query.ExecuteInto(conn, table) != SQLITE_OK) return "<error " + query.GetErrorText() + ">";
    return table.GetRowCount() > 0 ? table.GetStringAt(0, 0) : "<none>";
}
