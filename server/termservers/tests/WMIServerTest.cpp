/*
 * Runs WMIServer against a simulated terminal server and checks the records it collects and the
 * calls it makes for power and service commands. A test fills the simulator's class tables,
 * connects and collects; rates need a second collection after the tables change, because they come
 * from the difference between two samples. The simulator is the shared state: its tables answer
 * the reads, its call log is counted, and failures are queued on it just before the call they
 * should hit. The later tests feed the same reads with decoded helper answers and with numbers
 * wider than 32 bits.
 */
#include <gtest/gtest.h>

#include "ImpacketWmiReplies.h"
#include "SimTermServers.h"
#include "WMIEnumerator.h"
#include "WMIServer.h"

namespace
{
// Builds one raw counter instance with its 64-bit figures as text. PercentProcessorTime carries
// idle time, so the processor's busy rate is 100 minus its share. The performance timestamp is a
// tenth of time and the frequency is 1000, so time 11000 gives 1100 / 1000, an up time of 1 whole
// second.
SimProperties PerfSample(const std::string& name, int64_t idle, int64_t user, int64_t privileged, int64_t time)
{
    return {{"Name", name},
            {"TimeStamp_Sys100NS", std::to_string(time)},
            {"Timestamp_PerfTime", std::to_string(time / 10)},
            {"Frequency_PerfTime", std::string("1000")},
            {"PercentProcessorTime", std::to_string(idle)},
            {"PercentUserTime", std::to_string(user)},
            {"PercentPrivilegedTime", std::to_string(privileged)}};
}

// Gives each test a fresh simulator with server "ts1" and a WMIServer that is not yet connected; a
// test has to call Connect itself before it collects.
class WMIServerTest : public ::testing::Test
{
protected:
    WMIServerTest()
    {
        SimServer& server = sim.AddServer("ts1");
        // The two processors carry different properties on purpose: only CPU1 has a cache size and
        // only CPU0 a name, so the reads also meet missing properties.
        server.classes["Win32_Processor"] = {
            {{"DeviceId", std::string("CPU0")}, {"CurrentClockSpeed", int32_t(2000)}, {"Name", std::string("Xeon")}},
            {{"DeviceId", std::string("CPU1")}, {"CurrentClockSpeed", int32_t(2400)}, {"L2CacheSize", int32_t(512)}},
        };
        SetPerf(0, 0, 0, 1000);
    }

    // Both processors and "_Total" at the same counters, plus an instance without a device.
    void SetPerf(int64_t idle, int64_t user, int64_t privileged, int64_t time)
    {
        // The assignment replaces the whole instance list, so the next collection sees only these
        // samples and none of the earlier ones.
        sim.Server("ts1").classes["Win32_PerfRawData_PerfOS_Processor"] = {
            PerfSample("0", idle, user, privileged, time), PerfSample("1", idle, user, privileged, time),
            PerfSample("2", idle, user, privileged, time), PerfSample("_Total", idle, user, privileged, time)};
    }

    // The pointer belongs to the list and is good only while the list keeps that entry. An unknown
    // device gives null, so a test that is unsure of the device has to check before it
    // dereferences.
    const WTS_PROCESSOR_INFORMATION* Find(const WTSProcessorList& list, const std::string& device)
    {
        for (const auto& processor : list)
            if (processor->deviceId == device) return processor.get();
        return nullptr;
    }

    // Must stay declared before wmi: members are built in declaration order, and wmi's initializer
    // already asks sim for its backend.
    CSimTermServers sim;
    WMIServer wmi{sim.Backend().wmi, "ts1", "", "", ""};
};

TEST_F(WMIServerTest, CollectionsNeedAConnection)
{
    WTSProcessList processes;
    WTSProcessorList processors;
    WTS_SESSIONS sessions;
    WTS_OS_INFORMATION os;
    EXPECT_FALSE(wmi.GetProcesses(processes));
    EXPECT_FALSE(wmi.GetProcessors(processors));
    EXPECT_FALSE(wmi.GetSessionCounts(sessions));
    EXPECT_FALSE(wmi.GetOSInfo(os));
    // The refusals come from the server object itself: no enumeration reached the simulator.
    EXPECT_EQ(sim.CountCalls("CreateInstanceEnum"), 0);
}

TEST_F(WMIServerTest, SuccessIsZeroAndFailuresPass)
{
    EXPECT_EQ(wmi.Connect(), S_OK);
    // No server of this name was added to the simulator, so the connection error has to come
    // through unchanged.
    WMIServer elsewhere(sim.Backend().wmi, "nowhere", "", "", "");
    EXPECT_EQ(elsewhere.Connect(), RPC_E_SERVER_UNAVAILABLE);
    // A queued failure hits one call and is then used up, which is why the second Open below
    // succeeds on the same object.
    sim.Fail("ConnectServer", uint32_t(WBEM_E_LOCAL_CREDENTIALS));
    EXPECT_EQ(elsewhere.Open("ts1", "", "admin", "pw"), WBEM_E_LOCAL_CREDENTIALS);
    EXPECT_EQ(elsewhere.Open("ts1"), S_OK);
}

TEST_F(WMIServerTest, ProcessorRatesFromTheSecondPass)
{
    ASSERT_EQ(wmi.Connect(), S_OK);
    WTSProcessorList first;
    ASSERT_TRUE(wmi.GetProcessors(first));
    // Two devices plus the total make three entries. The counter instance "2" has no matching
    // Win32_Processor and adds none.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[2]->deviceId, "CPU_Total");
    // The total's clock speed is the sum over the devices: 2000 + 2400 = 4400.
    EXPECT_EQ(first[2]->clockSpeed, 4400u);
    EXPECT_EQ(first[1]->l2CacheSize, 512u);
    for (const auto& processor : first)
    {
        // One sample has nothing to be compared with, so the rate is 0. This matters most for
        // processTime, where an idle share of 0 would otherwise read as 100 percent busy.
        EXPECT_EQ(processor->processTime, 0) << processor->deviceId;
        EXPECT_EQ(processor->userTime, 0);
        EXPECT_EQ(processor->serverName, "ts1");
    }
    EXPECT_EQ(first[0]->upTime, 0u);

    // 1000 units later: 250 idle, 600 user, 150 privileged.
    SetPerf(250, 600, 150, 2000);
    WTSProcessorList second;
    ASSERT_TRUE(wmi.GetProcessors(second));
    for (const auto& processor : second)
    {
        // Idle rose by 250 while time rose from 1000 to 2000, so 25 percent was idle and 75
        // percent busy. User and privileged time are direct shares: 600 / 1000 and 150 / 1000.
        EXPECT_DOUBLE_EQ(processor->processTime, 75) << processor->deviceId;
        EXPECT_DOUBLE_EQ(processor->userTime, 60);
        EXPECT_DOUBLE_EQ(processor->privilegedTime, 15);
        EXPECT_EQ(processor->performanceFrequency, 1000u);
        // The performance timestamp is now 2000 / 10 = 200, which at a frequency of 1000 is less
        // than one whole second.
        EXPECT_EQ(processor->upTime, 0u);
    }
    // The inventory is read once.
    EXPECT_EQ(sim.CountCalls("CreateInstanceEnum(Win32_Processor,"), 1);
    // The caller owns copies: clearing them keeps the rates going.
    first.clear();
    second.clear();

    // A reconnection keeps the samples; a processor without its instance keeps its last rates.
    ASSERT_EQ(wmi.Connect(), S_OK);
    // Only CPU0 gets a new sample. CPU1 and the total have no instance in this pass, yet all three
    // entries must still be listed.
    sim.Server("ts1").classes["Win32_PerfRawData_PerfOS_Processor"] = {PerfSample("0", 250, 1100, 150, 3000)};
    WTSProcessorList third;
    ASSERT_TRUE(wmi.GetProcessors(third));
    // Idle stayed at 250 from time 2000 to 3000, so nothing was idle and the rate is 100. User
    // time gives (1100 - 600) / 1000 = 50 percent. Had Connect dropped the earlier samples, both
    // would be 0.
    EXPECT_DOUBLE_EQ(Find(third, "CPU0")->processTime, 100);
    EXPECT_DOUBLE_EQ(Find(third, "CPU0")->userTime, 50);
    EXPECT_DOUBLE_EQ(Find(third, "CPU1")->processTime, 75);
    EXPECT_EQ(third.size(), 3u);
}

TEST_F(WMIServerTest, UnreadableSamplesAndFrequency)
{
    ASSERT_EQ(wmi.Connect(), S_OK);
    WTSProcessorList list;
    ASSERT_TRUE(wmi.GetProcessors(list));
    // CPU0 keeps a readable time and idle figure but loses its frequency and user time; CPU1 below
    // loses only its time. Each gap must affect no more than the values that depend on it.
    SimProperties noFrequency = PerfSample("0", 500, 0, 0, 2000);
    noFrequency.erase("Frequency_PerfTime");
    noFrequency["PercentUserTime"] = WmiNull{};
    SimProperties noTime = PerfSample("1", 500, 0, 0, 2000);
    noTime["TimeStamp_Sys100NS"] = WmiNull{};
    sim.Server("ts1").classes["Win32_PerfRawData_PerfOS_Processor"] = {noFrequency, noTime};
    WTSProcessorList second;
    ASSERT_TRUE(wmi.GetProcessors(second));
    // Idle went from 0 to 500 over 1000 units, so the readable counter still works although its
    // neighbour in the same instance is null.
    EXPECT_DOUBLE_EQ(Find(second, "CPU0")->processTime, 50);
    EXPECT_DOUBLE_EQ(Find(second, "CPU0")->userTime, 0);
    // The frequency was read on the first pass; the sample without a time feeds no counter.
    EXPECT_EQ(Find(second, "CPU0")->upTime, 0u);
    // Without a time the idle figure of 500 is not taken as a sample, so CPU1 still has only its
    // first one and its rate stays 0.
    EXPECT_DOUBLE_EQ(Find(second, "CPU1")->processTime, 0);

    // A later full sample of CPU1 pairs with its last good one.
    sim.Server("ts1").classes["Win32_PerfRawData_PerfOS_Processor"] = {PerfSample("1", 900, 0, 0, 11000)};
    WTSProcessorList third;
    ASSERT_TRUE(wmi.GetProcessors(third));
    // The pair is (0 at 1000) and (900 at 11000): 900 / 10000 is 9 percent idle, so 91 percent
    // busy.
    EXPECT_DOUBLE_EQ(Find(third, "CPU1")->processTime, 91);
    // 11000 / 10 = 1100, and 1100 / 1000 gives one whole second, using the frequency kept from the
    // first pass.
    EXPECT_EQ(Find(third, "CPU1")->upTime, 1u);

    // Never a frequency: up time 0.
    CSimTermServers other;
    SimServer& server = other.AddServer("ts2");
    server.classes["Win32_Processor"] = {{{"DeviceId", std::string("CPU0")}}};
    SimProperties zero = PerfSample("0", 0, 0, 0, 5000);
    // The timestamp is 5000 / 10 = 500 here, but a frequency of 0 cannot be a divisor, so the up
    // time has to fall back to 0.
    zero["Frequency_PerfTime"] = std::string("0");
    server.classes["Win32_PerfRawData_PerfOS_Processor"] = {zero};
    WMIServer noFrequencyServer(other.Backend().wmi, "ts2", "", "", "");
    ASSERT_EQ(noFrequencyServer.Connect(), S_OK);
    WTSProcessorList fourth;
    ASSERT_TRUE(noFrequencyServer.GetProcessors(fourth));
    EXPECT_EQ(fourth[0]->upTime, 0u);
}

TEST_F(WMIServerTest, ProcessesSessionsAndOperatingSystem)
{
    SimServer& server = sim.Server("ts1");
    // Kernel time is above the 32-bit range to show that it goes through a 64-bit read, and user
    // time is null to show that it ends up as 0.
    server.classes["Win32_Process"] = {{{"ProcessId", int32_t(4)},
                                        {"SessionId", int32_t(0)},
                                        {"Name", std::string("System")},
                                        {"KernelModeTime", std::string("99999999999")},
                                        {"UserModeTime", WmiNull{}}}};
    server.classes["Win32_OperatingSystem"] = {{{"TotalVisibleMemorySize", std::string("8388608")},
                                                {"Caption", std::string("Server 2008")},
                                                {"CSDVersion", WmiNull{}},
                                                {"Version", std::string("6.1.7601")},
                                                {"FreePhysicalMemory", std::string("1024")},
                                                {"FreeVirtualMemory", std::string("2048")},
                                                {"TotalVirtualMemorySize", std::string("4096")}}};
    ASSERT_EQ(wmi.Connect(), S_OK);

    WTSProcessList processes;
    ASSERT_TRUE(wmi.GetProcesses(processes));
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_EQ(processes[0]->processId, 4u);
    EXPECT_EQ(processes[0]->processName, "System");
    EXPECT_EQ(processes[0]->kernelModeTime, 99999999999);
    EXPECT_EQ(processes[0]->userModeTime, 0);
    EXPECT_EQ(processes[0]->serverName, "ts1");
    EXPECT_GT(processes[0]->timeStamp, 0);

    // No instances: true, record unchanged.
    WTS_SESSIONS sessions;
    // Any value the read would not produce by itself will do: 9 is still there afterwards only if
    // the record was left alone.
    sessions.totalSessions = 9;
    EXPECT_TRUE(wmi.GetSessionCounts(sessions));
    EXPECT_EQ(sessions.totalSessions, 9u);
    server.classes["Win32_PerfRawData_TermService_TerminalServices"] = {
        {{"ActiveSessions", int32_t(3)}, {"InactiveSessions", WmiNull{}}, {"TotalSessions", int32_t(5)}},
        {{"ActiveSessions", int32_t(99)}}};
    // Set beforehand so that the 0 expected below must come from the null property and not from a
    // fresh record.
    sessions.inactiveSessions = 7;
    EXPECT_TRUE(wmi.GetSessionCounts(sessions));
    // Only the first instance counts: the second one's 99 must not replace or add to the 3.
    EXPECT_EQ(sessions.activeSessions, 3u);
    EXPECT_EQ(sessions.inactiveSessions, 0u);
    EXPECT_EQ(sessions.totalSessions, 5u);

    WTS_OS_INFORMATION os;
    ASSERT_TRUE(wmi.GetOSInfo(os));
    EXPECT_EQ(os.totalPhysicalMemory, 8388608);
    EXPECT_EQ(os.freePhysicalMemory, 1024);
    EXPECT_EQ(os.totalVirtualMemory, 4096);
    EXPECT_EQ(os.version, "6.1.7601");
    // A null service pack reads as empty text and does not make the whole call fail.
    EXPECT_EQ(os.servicePack, "");
    // The facts are read once, the figures every time.
    server.classes["Win32_OperatingSystem"][0]["Version"] = std::string("10.0.14393");
    // Both properties change in the same instance, so the next read shows which is kept from the
    // first call and which is fetched again.
    server.classes["Win32_OperatingSystem"][0]["FreePhysicalMemory"] = std::string("512");
    WTS_OS_INFORMATION again;
    ASSERT_TRUE(wmi.GetOSInfo(again));
    EXPECT_EQ(again.version, "6.1.7601");
    EXPECT_EQ(again.freePhysicalMemory, 512);
}

TEST_F(WMIServerTest, CutWalksAndFailedEnumerationsFail)
{
    sim.Server("ts1").classes["Win32_Process"] = {{{"ProcessId", int32_t(4)}}, {{"ProcessId", int32_t(8)}}};
    ASSERT_EQ(wmi.Connect(), S_OK);
    // The last argument lets one Next through first, so the walk breaks after process 4 and before
    // process 8.
    sim.Fail("Next", uint32_t(RPC_E_SERVER_UNAVAILABLE), 1);
    WTSProcessList processes;
    // A list cut short is reported as a failure, so a caller cannot mistake it for the full set of
    // processes.
    EXPECT_FALSE(wmi.GetProcesses(processes));

    // This hits the first enumeration of the pass. The failure is used up by it, so the repeated
    // call below runs normally.
    sim.Fail("CreateInstanceEnum", uint32_t(RPC_E_SERVER_UNAVAILABLE));
    WTSProcessorList processors;
    EXPECT_FALSE(wmi.GetProcessors(processors));
    EXPECT_TRUE(processors.empty());
    // The inventory is tried again on the next pass.
    EXPECT_TRUE(wmi.GetProcessors(processors));
    EXPECT_EQ(processors.size(), 3u);
}

TEST_F(WMIServerTest, PowerAndServiceMethods)
{
    sim.Server("ts1").classes["Win32_Service"] = {{{"Name", std::string("TermService")}}};
    ASSERT_EQ(wmi.Connect(), S_OK);
    // Without an instance the parameters' result stands.
    EXPECT_EQ(wmi.ShutdownServer(false), S_OK);
    // With no Win32_OperatingSystem instance there is nothing to run the method on, so S_OK here
    // does not mean that a shutdown was sent.
    EXPECT_EQ(sim.CountCalls("ExecMethod"), 0);
    sim.Server("ts1").classes["Win32_OperatingSystem"] = {{{"Caption", std::string("x")}}};
    EXPECT_EQ(wmi.ShutdownServer(false), S_OK);
    EXPECT_EQ(wmi.ShutdownServer(true), S_OK);
    // The flag picks the method: false runs Shutdown and true runs Reboot, once each on the path
    // of the instance that was found.
    EXPECT_EQ(sim.CountCalls("ExecMethod(Win32_OperatingSystem=@0,Shutdown,in)"), 1);
    EXPECT_EQ(sim.CountCalls("ExecMethod(Win32_OperatingSystem=@0,Reboot,in)"), 1);

    EXPECT_EQ(wmi.StopRemoteService("TermService"), S_OK);
    EXPECT_EQ(sim.CountCalls("ExecMethod(Win32_Service.Name=\"TermService\",StopService,in)"), 1);
    // The quotes inside the name must not end it early: although TermService exists, the text is
    // taken as one service name and nothing matches.
    EXPECT_EQ(wmi.StartRemoteService("Nope\" OR Name=\"TermService"), WBEM_E_NOT_FOUND);
    // The service exists this time, but its method cannot be looked up, and that error is what the
    // caller gets.
    sim.Fail("GetMethod", 0x80041003);
    EXPECT_EQ(wmi.StartRemoteService("TermService"), int32_t(0x80041003));
    // The single call is the earlier StopService; neither failed start reached ExecMethod.
    EXPECT_EQ(sim.CountCalls("ExecMethod(Win32_Service"), 1);
}

// The helper's answers for objects encoded as Windows sends them and decoded by impacket
// (tshelper/tests/wmi_replies.py), read as the server reads them: 64-bit figures arrive whole and
// the object's path reaches the method call.
class WmiThroughImpacket : public WMIServerTest
{
protected:
    void Load(const std::string& className, const nlohmann::json& instances)
    {
        LoadWmiReplies(sim.Server("ts1"), className, instances);
    }
};

TEST_F(WmiThroughImpacket, WideFiguresArriveWholeAndThePathReachesTheMethod)
{
    const nlohmann::json replies = ImpacketWmiReplies();
    // Checked first because the lookups by name below need a JSON object, and indexing a const one
    // does not create missing keys.
    ASSERT_TRUE(replies.is_object());
    for (const char* name : {"Win32_OperatingSystem", "Win32_Process", "Win32_Processor"}) Load(name, replies[name]);
    // Perf1 is the first counter sample and Perf2, loaded after the first GetProcessors, the
    // second; the rates below need them in that order.
    Load("Win32_PerfRawData_PerfOS_Processor", replies["Perf1"]);
    ASSERT_EQ(wmi.Connect(), S_OK);

    WTS_OS_INFORMATION os;
    ASSERT_TRUE(wmi.GetOSInfo(os));
    // 1 << 36 is 68719476736, far above the 4294967295 that 32 bits can hold, so a cut anywhere on
    // the way would show.
    EXPECT_EQ(os.totalPhysicalMemory, int64_t(1) << 36);
    EXPECT_EQ(os.freePhysicalMemory, 5000000000);
    EXPECT_EQ(os.freeVirtualMemory, 9000000000);
    EXPECT_EQ(os.totalVirtualMemory, 12000000000);
    EXPECT_EQ(os.version, "10.0.17763");

    WTSProcessList processes;
    ASSERT_TRUE(wmi.GetProcesses(processes));
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_EQ(processes[0]->processId, 1234u);
    EXPECT_EQ(processes[0]->kernelModeTime, 123456789012345);
    // The added 1 sits in the lowest bit, so losing either the high or the low half of the number
    // changes the result.
    EXPECT_EQ(processes[0]->userModeTime, (int64_t(1) << 40) + 1);

    WTSProcessorList first;
    ASSERT_TRUE(wmi.GetProcessors(first));
    Load("Win32_PerfRawData_PerfOS_Processor", replies["Perf2"]);
    WTSProcessorList second;
    ASSERT_TRUE(wmi.GetProcessors(second));
    const WTS_PROCESSOR_INFORMATION* cpu = Find(second, "CPU0");
    ASSERT_NE(cpu, nullptr);
    EXPECT_EQ(cpu->clockSpeed, 2400u);
    EXPECT_DOUBLE_EQ(cpu->processTime, 75.0);
    EXPECT_DOUBLE_EQ(cpu->userTime, 50.0);
    EXPECT_DOUBLE_EQ(cpu->privilegedTime, 25.0);
    // 50 days and 1 second are 4320001 seconds; the odd second shows that the figure is not
    // rounded to days or hours.
    EXPECT_EQ(cpu->upTime, 3600u * 24 * 50 + 1);
    EXPECT_DOUBLE_EQ(Find(second, "CPU_Total")->processTime, 75.0);

    EXPECT_EQ(wmi.ShutdownServer(false), S_OK);
    const std::string path = replies["Win32_OperatingSystem"][0]["__PATH"].get<std::string>();
    // These are C++ escapes: the path itself starts with two backslashes, and the backslashes
    // inside the quoted name are doubled. The method call must carry this text unchanged.
    EXPECT_EQ(path, "\\\\TS1\\root\\cimv2:Win32_OperatingSystem.Name=\"Windows|C:\\\\Windows|\\\\Device\\\\Disk0\"");
    EXPECT_EQ(sim.CountCalls("ExecMethod(" + path + ",Shutdown,"), 1);
}

// A number too wide for 32 bits is read whole, never cut; a value of another type is refused.
TEST(WmiValues, NumbersReadWholeOrNotAtAll)
{
    CSimTermServers sim;
    // 6 << 32 and -(1 << 40) do not fit 32 bits. 4000000000 fits only as unsigned, being above
    // 2147483647 but below 4294967296, and 2.5 is not a whole number.
    sim.AddServer("ts1").classes["Sample"] = {{{"Wide", DecodeWmiValue(nlohmann::json(uint64_t(6) << 32))},
                                              {"Negative", DecodeWmiValue(nlohmann::json(-(int64_t(1) << 40)))},
                                              {"Small", DecodeWmiValue(nlohmann::json(4000000000u))},
                                              {"Real", DecodeWmiValue(nlohmann::json(2.5))}}};
    WMIServer wmi(sim.Backend().wmi, "ts1", "", "", "");
    ASSERT_EQ(wmi.Connect(), S_OK);
    WMIEnumerator walk(wmi, "Sample");
    const WMIClassObject* found = walk.Next();
    ASSERT_NE(found, nullptr);
    const WMIClassObject& object = *found;
    // None of the expected results is -1, so a variable that still holds it was not written.
    int64_t wide = -1, negative = -1, small = -1, real = -1;
    EXPECT_TRUE(object.GetInt64("Wide", wide));
    EXPECT_EQ(wide, int64_t(6) << 32);
    EXPECT_TRUE(object.GetInt64("Negative", negative));
    EXPECT_EQ(negative, -(int64_t(1) << 40));
    // GetInt64 refuses a value that fits 32 bits and leaves the variable alone; the same property
    // is read below with GetUInt32.
    EXPECT_FALSE(object.GetInt64("Small", small));
    EXPECT_EQ(small, -1);
    EXPECT_FALSE(object.GetInt64("Real", real));
    EXPECT_EQ(real, -1);
    uint32_t number = 0;
    EXPECT_TRUE(object.GetUInt32("Small", number));
    EXPECT_EQ(number, 4000000000u);
}
}  // namespace
