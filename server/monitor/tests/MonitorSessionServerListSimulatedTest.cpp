#include "MonitorSessionFixture.h"

#include "QueueingDataList.h"
#include "SimScript.h"

#include <gtest/gtest.h>

namespace {

using namespace monitor_tests;

class MonitorSessionServerListSimulated : public MonitorSessionTest
{
protected:
    void SetUp() override
    {
        MonitorSessionTest::SetUp();
        GetQueueingDataList().RemoveAll();
        AddTerminal(7, "Press 7", kMac);
        Exec("Insert into Terminals (TerminalId, Attribute, Value) values (7, 'UseServerGroups', 'YES'), "
             "(7, 'TerminalServerGroup', '10')");
        Exec("Insert into TerminalServers (id, Name, HostName, IPAddress) values (1, 'TS1', 'ts1', '127.0.1.1'), "
             "(2, 'TS2', 'ts2', '127.0.1.2')");
        Exec("Insert into TerminalServerGroups (id, Name, GroupType, TerminalServers, LoadBalanced) values "
             "(10, 'Office', 'RDP', '1;2', 1)");
        StartListener();
    }
    void TearDown() override
    {
        GetQueueingDataList().RemoveAll();
        MonitorSessionTest::TearDown();
    }
    // The terminal asks for its servers and, once answered, reports that it connected to the second one.
    SimTerminalResult AskAndConnect()
    {
        SimScript script = Start(true);
        AnswerIdentity(script);
        script.push_back(SimStep::Frame(10, 1, Text("Office\nanna")));
        script.push_back(ParseSimScript("monitor " + std::to_string(WaitBoundMs(30000)) + " until 10").at(0));
        script.push_back(SimStep::Frame(10, 2, Text("Office:127.0.1.2\n\nOffice")));
        script.push_back(ParseSimScript("monitor 500").at(0));
        script.push_back(SimStep::Close());
        return Play(script).get();
    }
    // The server's answers to the terminal's server-list requests.
    static std::vector<std::pair<int, std::string>> ListAnswers(const SimTerminalResult& result)
    {
        std::vector<std::pair<int, std::string>> answers;
        for (const SimStepResult& step : result.steps)
            if (step.code == 10 && (step.flags & 2) != 0)
                answers.emplace_back(step.flags, std::string(step.payload.begin(), step.payload.end()));
        return answers;
    }
};

TEST_F(MonitorSessionServerListSimulated, ASimulatedTerminalGetsItsListAndWhetherToWait)
{
    // A second connection of the terminal keeps its adjustment rows when this one ends.
    const SlotPtr other = slots.Acquire();
    slots.SetIdentity(other, kMac, 7, "Press 7");
    struct Case
    {
        int okToQueue;
        int flags;
    };
    for (const Case& c : std::vector<Case>{{0, 6}, {1, 0x26}})
    {
        Exec("Delete from EvenloadLoad");
        Exec("Insert into EvenloadLoad (ServerId, GroupId, Load, OkToQueue) values (1, 10, 20, " +
             std::to_string(c.okToQueue) + "), (2, 10, 30, 0)");
        Exec("Delete from EvenloadAdjustments");
        const SimTerminalResult result = AskAndConnect();
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(ListAnswers(result), (std::vector<std::pair<int, std::string>>{{c.flags, "Office:127.0.1.1;127.0.1.2"}}));
        ASSERT_TRUE(WaitFor([this] { return slots.CountBusy() == 1; }));
        EXPECT_EQ(Value("Select group_concat(ServerId || '=' || SessionAdjustment || '/' || GroupConnected, ' ') from "
                        "EvenloadAdjustments where TermId = 7 and GroupId = 10"),
                  "1=0.0/1 2=1.0/1");
    }
    slots.Release(other);
}

}  // namespace
