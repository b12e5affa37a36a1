#pragma once
// A program a test starts: its standard output read line by line, its standard input a pipe that
// closes when the test ends (also when it dies), so a program watching it never outlives the test;
// stopped with SIGTERM by its pid.
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

class CTestProcess
{
public:
    // args[0] is looked up on PATH when it has no slash.
    explicit CTestProcess(std::vector<std::string> args)
    {
        int output[2], lifeline[2];
        if (pipe2(output, O_CLOEXEC) != 0) return;
        CUniqueFd outputRead(output[0]);
        const CUniqueFd outputWrite(output[1]);
        if (pipe2(lifeline, O_CLOEXEC) != 0) return;
        const CUniqueFd lifelineRead(lifeline[0]);
        m_lifeline.Reset(lifeline[1]);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outputWrite.Get(), 1);
        posix_spawn_file_actions_adddup2(&actions, lifelineRead.Get(), 0);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        if (m_pid <= 0) return;
        if (FILE* stream = fdopen(outputRead.Get(), "r")) {
            outputRead.Release();
            m_output.reset(stream);
        }
    }
    ~CTestProcess()
    {
        m_lifeline.Reset();
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    CTestProcess(const CTestProcess&) = delete;
    CTestProcess& operator=(const CTestProcess&) = delete;

    // The next line of its output without the newline; false at its end.
    bool ReadLine(std::string& line)
    {
        char buffer[1024];
        if (!m_output || !fgets(buffer, sizeof buffer, m_output.get())) return false;
        line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return true;
    }
    // Waits for its end; its exit code, or -1.
    int Wait()
    {
        int status = 0;
        if (m_pid <= 0 || waitpid(m_pid, &status, 0) != m_pid) return -1;
        m_pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = 0;
    CUniqueFd m_lifeline;
    std::unique_ptr<FILE, int (*)(FILE*)> m_output{nullptr, fclose};
};
