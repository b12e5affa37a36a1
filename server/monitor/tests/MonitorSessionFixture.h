#pragma once
// A 2031 listener that runs monitor sessions over a real database, with simulated terminals that
// open a monitor connection, and each session's result by the terminal's address.
#include "ListenerFixture.h"
#include "MonitorSession.h"
#include "TerminalSimulator.h"
#include "testing/TestTime.h"

#include <algorithm>
#include <future>
#include <map>

namespace monitor_tests {

using namespace termsim;

inline constexpr const char* kMac = "00:1a:2b:00:00:07";

inline Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The gaps between the poll times from `first` on: each at least minMs, the pace's sleep; the
// shortest, the one a busy machine delayed least, also no more than maxMs.
inline void ExpectPollGaps(const std::vector<double>& polls, size_t first, double minMs, double maxMs)
{
    double shortest = maxMs + 1;
    for (size_t i = std::max<size_t>(first, 1); i < polls.size(); ++i)
    {
        EXPECT_GE(polls[i] - polls[i - 1], minMs);
        shortest = std::min(shortest, polls[i] - polls[i - 1]);
    }
    EXPECT_LE(shortest, maxMs);
}

class MonitorSessionTest : public ListenerFixture
{
protected:
    void SetUp() override
    {
        ListenerFixture::SetUp();
        GetLogFile().SetEnabledMask(LOG_THREADS | LOG_DATABASE);
        services.logMonitorEvents = false;
        monitor.db = &config;
        monitor.slots = &slots;
        sessions.monitor = [this](const ConnectionPeer& peer) {
            const int result = MonitorSession(monitor, peer);
            std::lock_guard lock(resultsMutex);
            results.push_back(result);
            resultByPeer[peer.peerAddress] = result;
            return result;
        };
    }
    // Opening, version, key answer and the server's first messages: 25, 34 and, for a known
    // terminal, the twelve information requests.
    static SimScript Start(bool known, SimKeyMode key = SimKeyMode::Answer)
    {
        SimScript script = Opening(key);
        for (int i = 0; i < (known ? 14 : 2); ++i) script.push_back(SimStep::Expect(SimStepKind::ExpectFrame));
        return script;
    }
    // Opening, version and key answer.
    static SimScript Opening(SimKeyMode key = SimKeyMode::Answer)
    {
        SimScript script;
        AppendOpening(script, 1, "");
        script.push_back(SimStep::Expect(SimStepKind::ExpectRawCode));
        script.push_back(SimStep::RawString("v03.00"));
        script.push_back(SimStep::Expect(SimStepKind::ExpectRawCode));
        script.push_back(SimStep::Key(key));
        return script;
    }
    static void Answer(SimScript& script, uint16_t code, const std::string& text)
    {
        script.push_back(SimStep::Frame(code, 2, Text(text)));
    }
    static void AnswerIdentity(SimScript& script)
    {
        Answer(script, 7, "127.0.0.9");
        Answer(script, 6, "v03.10");
        Answer(script, 4, "T-400");
        Answer(script, 3, "rom 2");
        Answer(script, 8, "127.0.0.1");
        Answer(script, 16, "press-7");
    }
    std::future<std::vector<SimTerminalResult>> PlayAll(const std::vector<SimTerminalSpec>& terminals,
                                                        int receiveTimeoutMs = 5000)
    {
        return std::async(std::launch::async, [this, terminals, receiveTimeoutMs] {
            SimOptions sim;
            sim.receiveTimeoutMs = static_cast<int>(TestTime(std::chrono::milliseconds(receiveTimeoutMs)).count());
            sim.port = static_cast<uint16_t>(Port());
            return RunTerminals(sim, terminals);
        });
    }
    std::future<SimTerminalResult> Play(const SimScript& script, int receiveTimeoutMs = 5000)
    {
        return std::async(std::launch::async, [this, script, receiveTimeoutMs] {
            SimOptions sim;
            sim.receiveTimeoutMs = static_cast<int>(TestTime(std::chrono::milliseconds(receiveTimeoutMs)).count());
            sim.port = static_cast<uint16_t>(Port());
            return RunTerminals(sim, {{script, kMac}}).at(0);
        });
    }
    static std::vector<int> FrameCodes(const SimTerminalResult& result)
    {
        std::vector<int> codes;
        for (const SimStepResult& step : result.steps)
            if (step.name == StepName(SimStepKind::ExpectFrame)) codes.push_back(step.code);
        return codes;
    }
    std::map<std::string, int> ResultByPeer()
    {
        std::lock_guard lock(resultsMutex);
        return resultByPeer;
    }

    MonitorServices monitor;
    std::mutex resultsMutex;
    std::vector<int> results;
    std::map<std::string, int> resultByPeer;
};

}  // namespace monitor_tests
