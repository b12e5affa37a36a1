#include "MonitorSessionFixture.h"

#include "SimCodec.h"
#include "SimScript.h"

#include <gtest/gtest.h>

namespace {

using namespace monitor_tests;

class MonitorSessionSimulated : public MonitorSessionTest
{
protected:
    std::string Property(const std::string& property)
    {
        return Value("Select Value from TerminalProperties where TerminalId = 7 and Property = '" + property + "'");
    }
};

TEST_F(MonitorSessionSimulated, ASimulatedTerminalsAnswersAreStored)
{
    AddTerminal(7, "Press 7", kMac);
    StartListener();
    // A second connection of the terminal keeps its runtime rows when this one ends.
    const SlotPtr other = slots.Acquire();
    slots.SetIdentity(other, kMac, 7, "Press 7");

    SimScript script;
    AppendOpening(script, 1, "");
    script.push_back(SimStep::Expect(SimStepKind::ExpectRawCode));
    script.push_back(SimStep::RawString("v03.00"));
    script.push_back(SimStep::Expect(SimStepKind::ExpectRawCode));
    script.push_back(SimStep::Key(SimKeyMode::Answer));
    const auto hex = [](const std::string& text) { return "hex:" + ToHex(ToBytes(text)); };
    const SimScript served = ParseSimScript(
        "monitor 1500 answer 10=" + hex("A:s1\n\nA\n\nkiosk\nanna\n1024x768") +
        " answer 14=UPTIME=10.00;IDLETIME=5.00 answer 15=ARM answer 48=dhcp answer 16=press-7 answer 55=" +
        hex("cmd=3\ncam_id=3\nstate=playing") + " answer 56=" + hex("cmd=53\novl_id=4\nshown=1"));
    script.push_back(served.at(0));
    script.push_back(SimStep::Close());
    const SimTerminalResult result = Play(script).get();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.keyed);
    ASSERT_TRUE(WaitFor([this] { return slots.CountBusy() == 1; }));

    EXPECT_EQ(Property("TERMINALSERVERS"), "A:s1");
    EXPECT_EQ(Property("GROUPONTOP"), "A");
    EXPECT_EQ(Property("SCREENINFO"), "1024x768");
    EXPECT_EQ(Property("TERMSTATS"), "UPTIME=10.00;IDLETIME=5.00");
    EXPECT_EQ(Property("CPUINFO"), "ARM");
    EXPECT_EQ(Property("IPSETTINGS"), "dhcp");
    EXPECT_EQ(Value("Select TerminalId || '/' || CameraId || ':' || Property || '=' || Value from CameraStatus"),
              "7/3:state=playing");
    EXPECT_EQ(Value("Select TerminalId || '/' || OverlayId || ':' || Property || '=' || Value from OverlayStatus"),
              "7/4:shown=1");
    slots.Release(other);
}

}  // namespace
