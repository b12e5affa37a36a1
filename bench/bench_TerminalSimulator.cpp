// Whole terminal connections against the server's wire classes: the termsim program plays 100
// terminals (opening exchange, session key, 20 enveloped status lines each) while one thread per
// connection serves them here. Reports connections and messages per second.
#include "RawExchange.h"
#include "SessionKey.h"
#include "TerminalMonitorMsg30.h"
#include "platform/UniqueFd.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sets both the terminals termsim is asked for and the accepts made per iteration, so the two
// sides agree.
constexpr int kTerminals = 100;
// Bounds the sends in Serve and the expect-frame lines in the script; the two counts have to stay
// equal.
constexpr int kMessages = 20;

void Serve(int handle)
{
    // An exception leaving a thread's function would end the whole program, so a broken connection
    // ends here and shows only through termsim's exit status.
    try
    {
        TerminalMonitorSocket socket(handle);
        ReceiveRawCode(handle);
        SendRawCode(handle, 50);
        ReceiveRawString(handle, 99);
        SendRawCode(handle, 48);
        ReceiveRawString(handle, 99);
        SendRawCode(handle, 10);
        if (ExchangeSessionKey(socket) != 1) return;
        TerminalMonitorMsg30 message;
        for (int i = 0; i < kMessages; ++i) message.SendStatusText(socket, "Loading configuration", 0);
        TerminalMonitorMsg end;
        socket.Receive(end);
    }
    catch (const std::exception&)
    {
    }
}

void BM_SimulatedTerminals(benchmark::State& state)
{
    CUniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    // The port stays zero from the initialisation, so bind picks a free one and getsockname reads
    // it back for termsim's command line.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener.Get(), SOMAXCONN) != 0)
        return state.SkipWithError("listen failed");
    getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &size);

    char scriptPath[] = "/tmp/termsim-bench-XXXXXX";
    // mkstemp fills in the X's in place, which makes scriptPath the real name used from here on.
    CUniqueFd scriptFile(mkstemp(scriptPath));
    {
        // The inner scope closes the stream, so the whole script is on disk before termsim is
        // started.
        std::ofstream script(scriptPath);
        script << "opening 0 v2.0\nexpect-raw-code\nkey answer\n";
        for (int i = 0; i < kMessages; ++i) script << "expect-frame\n";
    }
    const std::string port = std::to_string(ntohs(address.sin_port));
    const std::string terminals = std::to_string(kTerminals);
    for (auto _ : state)
    {
        const char* argv[] = {TERMSIM_PATH, "--port", port.c_str(), "--terminals", terminals.c_str(), scriptPath, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only standard output is discarded; termsim's error output still reaches the console.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, TERMSIM_PATH, &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return state.SkipWithError("cannot start termsim");
        std::vector<std::thread> servers;
        for (int i = 0; i < kTerminals; ++i)
        {
            // Close-on-exec keeps these connections out of any child spawned later.
            const int handle = accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (handle < 0) break;
            servers.emplace_back(Serve, handle);
        }
        int status = 0;
        // The child is reaped first: its exit closes its ends of the connections, so a server
        // thread still reading from one can finish and be joined.
        waitpid(child, &status, 0);
        for (auto& server : servers) server.join();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("a simulated terminal failed");
    }
    unlink(scriptPath);
    // kIsRate divides by elapsed time: 5 iterations of 100 terminals are 500 connections, so 2 s
    // gives 250 per second.
    state.counters["connections_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTerminals, benchmark::Counter::kIsRate);
    state.counters["messages_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTerminals * kMessages, benchmark::Counter::kIsRate);
}
// Wall time is the measure because this thread mostly waits while the server threads and termsim
// work.
BENCHMARK(BM_SimulatedTerminals)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
