/*
 * Checks the layer under the server object: connecting with different credentials, walking a
 * class, reading properties, running methods on an object's path, and turning raw samples into
 * rates. The WMI tests share one simulator, which answers through its port, logs the calls as text
 * and counts open handles, so they can check the order of calls and that handles are given back. A
 * walk or method needs a connected WMIInterface, and an enumerator must go out of scope before the
 * handles are counted. The counter tests use neither simulator nor connection.
 */
#include <gtest/gtest.h>

#include "SimTermServers.h"
#include "WMIClassObject.h"
#include "WMIEnumerator.h"
#include "WMIInterface.h"
#include "WMIPerfCounter.h"

namespace
{
class WMITest : public ::testing::Test
{
protected:
    WMITest()
    {
        SimServer& server = sim.AddServer("ts1");
        server.accounts["CORP\\admin"] = "pw";
        server.accounts["admin"] = "pw";
        // The first instance holds one property per kind of value: number, text, wide number as
        // text, null, another type and text that is no number. The second only proves that the
        // walk moves on.
        server.classes["Win32_Thing"] = {
            {{"Count", int32_t(7)}, {"Label", std::string("seven")}, {"Big", std::string("12345678901234")},
             {"Empty", WmiNull{}}, {"Flag", WmiOther{}}, {"Bad", std::string("x12")}},
            {{"Count", int32_t(8)}},
        };
        // The empty name stands for the local server, which the connection test reaches without a
        // server part in the path.
        sim.AddServer("");
        port = sim.Backend().wmi;
    }

    CSimTermServers sim;
    std::shared_ptr<IWmiPort> port;
};

TEST_F(WMITest, CredentialsNeverDefaultTheDomain)
{
    struct Case
    {
        std::string domain, user, wantDomain, wantUser;
    };
    // A domain inside the user name is split off when none is given separately. A bare user name
    // leaves the domain empty; nothing is filled in for it.
    const Case cases[] = {
        {"CORP", "admin", "CORP", "admin"},
        {"", "CORP\\admin", "CORP", "admin"},
        {"", "admin", "", "admin"},
    };
    for (const Case& c : cases)
    {
        WMIInterface wmi(port, "ts1", c.domain, c.user, "pw");
        EXPECT_EQ(wmi.GetDomain(), c.wantDomain);
        EXPECT_EQ(wmi.GetUserName(), c.wantUser);
    }
}

TEST_F(WMITest, ConnectPathsUserTextsAndIdentity)
{
    struct Case
    {
        const char* name;
        std::string server, domain, user;
        std::string connectCall, blanketCall;
    };
    // The two steps want the user in different shapes: ConnectServer takes one text, CORP\admin,
    // while the proxy step takes domain and user apart. Without a user no identity is passed, and
    // the password given to the object is left out as well.
    const Case cases[] = {
        {"domain user", "ts1", "CORP", "admin", "ConnectServer(\\\\ts1\\root\\cimv2,CORP\\admin,pw)",
         "CoSetProxyBlanket(1,4,CORP|admin)"},
        {"plain user", "ts1", "", "admin", "ConnectServer(\\\\ts1\\root\\cimv2,admin,pw)",
         "CoSetProxyBlanket(1,4,|admin)"},
        {"no user", "ts1", "", "", "ConnectServer(\\\\ts1\\root\\cimv2,-,-)", "CoSetProxyBlanket(1,4,-)"},
        {"local server", "", "", "", "ConnectServer(root\\cimv2,-,-)", "CoSetProxyBlanket(1,4,-)"},
    };
    for (const Case& c : cases)
    {
        // The log is shared by all cases, so it has to be emptied before the calls can be checked
        // by position.
        sim.ClearCalls();
        WMIInterface wmi(port, c.server, c.domain, c.user, "pw");
        EXPECT_EQ(wmi.Connect(), S_OK) << c.name;
        EXPECT_TRUE(wmi.IsConnected()) << c.name;
        const std::vector<std::string> calls = sim.Calls();
        // Positions 0 and 2 are read below, so a shorter log must end the test here.
        ASSERT_GE(calls.size(), 3u) << c.name;
        EXPECT_EQ(calls[0], c.connectCall) << c.name;
        EXPECT_EQ(calls[2], c.blanketCall) << c.name;
    }
}

TEST_F(WMITest, ConnectFailures)
{
    WMIInterface wrong(port, "ts1", "CORP", "admin", "nope");
    EXPECT_EQ(wrong.Connect(), E_ACCESSDENIED);
    EXPECT_FALSE(wrong.IsConnected());
    EXPECT_EQ(wrong.GetLastResult(), E_ACCESSDENIED);

    // A failed proxy-security step drops the connection.
    WMIInterface unsecured(port, "ts1", "", "", "");
    sim.Fail("CoSetProxyBlanket", 0x80070005);
    EXPECT_EQ(unsecured.Connect(), E_ACCESSDENIED);
    EXPECT_FALSE(unsecured.IsConnected());

    // A name too long for the namespace path fails before any call.
    sim.ClearCalls();
    // The path is two backslashes, the name and \root\cimv2 with its 11 characters. 243 gives 2 +
    // 243 + 11 = 256 and is refused; 242 gives 255 and passes.
    WMIInterface longName(port, std::string(243, 'n'), "", "", "");
    EXPECT_EQ(longName.Connect(), WBEM_E_INVALID_PARAMETER);
    EXPECT_EQ(sim.CountCalls("ConnectServer"), 0);
    WMIInterface longestName(port, std::string(242, 'n'), "", "", "");
    // This server does not exist in the simulator, so Connect may still fail, but not because of
    // the length.
    EXPECT_NE(longestName.Connect(), WBEM_E_INVALID_PARAMETER);
    EXPECT_EQ(sim.OpenWmiHandles(), 0u);
}

TEST_F(WMITest, PropertyReads)
{
    WMIInterface wmi(port, "ts1", "", "", "");
    ASSERT_EQ(wmi.Connect(), S_OK);
    {
        // Begin is not called here: the first Next starts the walk. The inner scope ends the walk
        // before handles are counted.
        WMIEnumerator walk(wmi, "Win32_Thing");
        const WMIClassObject* object = walk.Next();
        ASSERT_NE(object, nullptr);
        uint32_t number = 99;
        EXPECT_TRUE(object->GetUInt32("Count", number));
        EXPECT_EQ(number, 7u);
        number = 99;
        // A null or missing property gives false, and the number keeps its old value.
        EXPECT_FALSE(object->GetUInt32("Empty", number));
        EXPECT_EQ(number, 99u);
        // True says only that the property exists and is not null. Text is no 32-bit number, so
        // the variable stays 99, and a caller should set it beforehand.
        EXPECT_TRUE(object->GetUInt32("Label", number));
        EXPECT_EQ(number, 99u);
        EXPECT_FALSE(object->GetUInt32("Missing", number));

        std::string text = "old";
        EXPECT_TRUE(object->GetString("Label", text));
        EXPECT_EQ(text, "seven");
        // Unlike the number reads, a null clears the text. A missing property or one of another
        // type leaves it as it was.
        EXPECT_FALSE(object->GetString("Empty", text));
        EXPECT_EQ(text, "");
        text = "old";
        EXPECT_TRUE(object->GetString("Flag", text));
        EXPECT_EQ(text, "old");
        EXPECT_FALSE(object->GetString("Missing", text));
        EXPECT_EQ(text, "old");

        int64_t big = -1;
        EXPECT_TRUE(object->GetInt64("Big", big));
        EXPECT_EQ(big, 12345678901234);
        // Text that does not start with a number counts as read and gives 0, while a null below
        // leaves the old value.
        EXPECT_TRUE(object->GetInt64("Bad", big));
        EXPECT_EQ(big, 0);
        big = 5;
        EXPECT_FALSE(object->GetInt64("Empty", big));
        EXPECT_EQ(big, 5);

        const WMIClassObject* second = walk.Next();
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(second->GetUInt32("Count", number));
        EXPECT_EQ(number, 8u);
        EXPECT_EQ(walk.Next(), nullptr);
        EXPECT_EQ(walk.Next(), nullptr);
        EXPECT_FALSE(walk.Failed());
    }
    // Two objects and the end make three calls; the Next after the end is answered without asking
    // the server again.
    EXPECT_EQ(sim.CountCalls("Next("), 3);
    // The one handle left is the connection.
    EXPECT_EQ(sim.OpenWmiHandles(), 1u);
}

TEST_F(WMITest, WalksThatFail)
{
    WMIInterface wmi(port, "ts1", "", "", "");
    {
        WMIEnumerator notConnected(wmi, "Win32_Thing");
        EXPECT_EQ(notConnected.Next(), nullptr);
    }
    ASSERT_EQ(wmi.Connect(), S_OK);
    sim.Fail("CreateInstanceEnum", 0x80041010);
    {
        WMIEnumerator walk(wmi, "Win32_Thing");
        // The failure shows up in Begin's result and in the connection's last result, and Next
        // then has nothing to ask.
        EXPECT_EQ(walk.Begin(), int32_t(0x80041010));
        EXPECT_EQ(wmi.GetLastResult(), int32_t(0x80041010));
        EXPECT_EQ(walk.Next(), nullptr);
        EXPECT_EQ(sim.CountCalls("Next("), 0);
    }
    sim.Fail("Next", 0x800706BA, 1);
    {
        WMIEnumerator walk(wmi, "Win32_Thing");
        EXPECT_NE(walk.Next(), nullptr);
        EXPECT_EQ(walk.Next(), nullptr);
        EXPECT_TRUE(walk.Failed());
    }
    // One for the connection and one for the enumerator that was created; the failed creation gave
    // nothing to secure.
    EXPECT_EQ(sim.CountCalls("CoSetProxyBlanket"), 2);
    EXPECT_EQ(sim.OpenWmiHandles(), 1u);
}

TEST_F(WMITest, MethodsRunOnThePathOfTheObject)
{
    sim.Server("ts1").classes["Win32_Service"] = {{{"Name", std::string("Spooler")}}};
    WMIInterface wmi(port, "ts1", "", "", "");
    ASSERT_EQ(wmi.Connect(), S_OK);
    WMIClassObject serviceClass;
    ASSERT_EQ(wmi.GetObjectByPath("Win32_Service", serviceClass), S_OK);
    WMIClassObject in;
    // The parameters come from the class object, while the method runs on the instance, whose path
    // must appear in the call.
    ASSERT_EQ(serviceClass.GetMethodParameters("StopService", in), S_OK);
    EXPECT_NE(in.Get(), 0u);
    WMIClassObject instance;
    ASSERT_EQ(wmi.GetObjectByPath("Win32_Service.Name=\"Spooler\"", instance), S_OK);
    WMIClassObject out;
    EXPECT_EQ(instance.ExecMethod(wmi, "StopService", in, out), S_OK);
    EXPECT_EQ(sim.CountCalls("ExecMethod(Win32_Service.Name=\"Spooler\",StopService,in)"), 1);
    WMIClassObject missing;
    EXPECT_EQ(wmi.GetObjectByPath("Win32_Service.Name=\"Nope\"", missing), WBEM_E_NOT_FOUND);
    EXPECT_EQ(wmi.GetLastResult(), WBEM_E_NOT_FOUND);
}

TEST(WMIPerfCounterTest, Rates)
{
    struct Case
    {
        const char* name;
        bool inverse;
        std::vector<std::pair<int64_t, int64_t>> samples;
        double want;
    };
    // Each sample is a raw value and its time, and the rate is 100 * dv / dt, or 100 minus that
    // for the inverse kind. No pair or no time between samples gives 0. In the last case (110 -
    // 10) / (200 - 100) is 100; measured from the first sample it would be 55.
    const Case cases[] = {
        {"one sample", false, {{500, 1000}}, 0},
        {"same time twice", false, {{500, 1000}, {900, 1000}}, 0},
        {"half", false, {{0, 0}, {50, 100}}, 50},
        {"inverse with dv = dt", true, {{0, 0}, {100, 100}}, 0},
        {"inverse with dv = 0", true, {{40, 0}, {40, 100}}, 100},
        {"inverse quarter idle", true, {{0, 1000}, {250, 2000}}, 75},
        {"not clamped", false, {{0, 0}, {300, 100}}, 300},
        {"three samples use the last pair", false, {{0, 0}, {10, 100}, {110, 200}}, 100},
    };
    for (const Case& c : cases)
    {
        WMIPercentCounter percent;
        WMIInvPercentCounter inverse;
        // The cast gives both branches a common base type; the two counter classes are siblings
        // and could not be mixed in one conditional without it.
        WMIPerfCounter& counter = c.inverse ? static_cast<WMIPerfCounter&>(inverse) : percent;
        for (const auto& [raw, time] : c.samples) counter.AddSample(raw, time);
        EXPECT_DOUBLE_EQ(counter.GetValue(), c.want) << c.name;
    }
    WMIPerfCounter plain;
    plain.AddSample(0, 0);
    plain.AddSample(5, 10);
    EXPECT_DOUBLE_EQ(plain.GetValue(), 0.5);
    // Switching to percent is followed by Calculate, which works the value out again from the
    // stored samples: 5 / 10 becomes 50.
    plain.SetPercent(true);
    plain.Calculate();
    EXPECT_DOUBLE_EQ(plain.GetValue(), 50);

    WMIInvPercentCounter original;
    original.AddSample(0, 0);
    // The copy takes the first sample along. Without it, the sample added next would stand alone
    // and the rate would be 0.
    WMIInvPercentCounter copy = original;
    copy.AddSample(50, 100);
    EXPECT_DOUBLE_EQ(copy.GetValue(), 50);
}
}  // namespace
