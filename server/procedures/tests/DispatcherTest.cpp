#include "ProcedureTable.h"
#include "ProceduresFixture.h"

#include <set>
#include <stdexcept>

namespace {

const Lines kDenied{"Result|Error", "Access Denied|"};
const Lines kUntouched{"kept", "x"};

class DispatcherTest : public ProceduresFixture
{
};

// Every procedure run by a console caller whose groups grant nothing (the read-right cases by one
// who may only read): refusals answer in the procedure's own shape; procedures without a right run.
TEST_F(DispatcherTest, EveryNameAnswersInItsRefusalShape)
{
    const Lines oneRow{"a|b|c", "5|2|Scheduler"};
    const struct
    {
        const char* name;
        Account caller;
        Lines input;
        Lines expected;  // the answer begins with these lines
    } cases[] = {
        {"DelTable", kReader, {"a", "Terminals"}, kDenied},
        {"ModuleList", kNobody, oneRow, kUntouched},
        {"ModuleListDirect", kNobody, oneRow, kUntouched},
        {"ModuleParameterList", kNobody, oneRow, kUntouched},
        {"IntegrityCheck", kNobody, oneRow, {"Result"}},
        {"TerminalProps", kNobody, oneRow, kUntouched},
        {"TerminalProps2", kNobody, oneRow, kUntouched},
        {"UserProps", kNobody, oneRow, kUntouched},
        {"UserProps2", kNobody, oneRow, kUntouched},
        {"TerminalDefaults", kNobody, oneRow, kUntouched},
        {"ExtendedTerminalDefaults", kNobody, oneRow, kUntouched},
        {"OverlayDefaults", kNobody, oneRow, {"id|OverlayId|Attribute|Value", "0|-1|Name|"}},
        {"CameraDefaults", kNobody, oneRow, {"id|CameraId|Attribute|Value", "0|-1|Type|Camera"}},
        {"UserDefaults", kNobody, oneRow, kUntouched},
        {"VMHostDefaults", kNobody, oneRow, kUntouched},
        {"VMServerDefaults", kNobody, oneRow, {"id|ServerId|Attribute|Value", "0|-1|Type|VMWare"}},
        {"CopyTerminal", kReader, oneRow, kUntouched},
        {"ChangeUserPassword", kNobody, oneRow, kDenied},
        {"ValidateUserPassword", kNobody, oneRow, {"Result", "OK"}},
        {"ExecOnTerminal", kNobody, oneRow, kUntouched},
        {"ExecOnTerminalDirect", kNobody, oneRow, kUntouched},
        {"InstallModule", kReader, oneRow, kDenied},
        {"InstallTermcap", kReader, oneRow, kDenied},
        {"InstallFirmware", kReader, oneRow, kDenied},
        {"InstallConfiguration", kReader, oneRow, kDenied},
        {"InstallReportFile", kReader, oneRow, kDenied},
        {"InstallReportQueryFile", kReader, oneRow, kDenied},
        {"FileList", kNobody, oneRow, kUntouched},
        {"InstallFile2", kReader, {"src|dest|overwrite", "a|b|1"}, kDenied},
        {"InstallFile", kReader, oneRow, kDenied},
        {"ResetSession", kReader, oneRow, kDenied},
        {"TerminateProcess", kReader, oneRow, kDenied},
        {"SendMessage", kNobody, oneRow, kDenied},
        {"DisconnectSession", kReader, oneRow, kDenied},
        {"DisableTerminalServer", kReader, oneRow, kDenied},
        {"EnableTerminalServer", kReader, oneRow, kDenied},
        {"EnableTerminalServerDirect", kReader, oneRow, kDenied},
        {"DisableTerminalServerDirect", kReader, oneRow, kDenied},
        {"DisableTerminal", kReader, oneRow, kDenied},
        {"EnableTerminal", kReader, oneRow, kDenied},
        {"DisableUser", kReader, oneRow, kDenied},
        {"EnableUser", kReader, oneRow, kDenied},
        {"SendTerminalMessage", kNobody, oneRow, kUntouched},
        {"ResetTerminalSessions", kReader, oneRow, kDenied},
        {"ResetTerminalSessionsDirect", kReader, oneRow, kDenied},
        {"TerminalServerList", kNobody, oneRow, {"Servers"}},
        {"ClearEventLog", kNobody, oneRow, kUntouched},
        {"GetPermittedGroups", kNobody, {"termid|userid|groupid", "1|2|3"}, {"VisibleGroupIds"}},
        {"ShutdownServer", kReader, {"id|reboot", "1|1"}, kDenied},
        {"ShutdownServerDirect", kReader, {"server|reboot|user", "1|1|someone"}, kDenied},
        {"RunReport", kReader, oneRow, kDenied},
        {"RunReportDirect", kReader, {"user", "someone"}, kDenied},
        {"BackupConfigurationDirect", kNobody, {"OutputFile", "x.db"}, {"Result|Error", "Error|Access Denied"}},
        {"ValidateWindowsCredentials", kNobody, {"a", "1", "2"}, {"Result|Error", "invalid|Access Denied", "invalid|Access Denied"}},
        {"DeleteFile", kReader, {"filename", "a", "b", "c"},
         {"Result|Error", "Error|Access Denied", "Error|Access Denied", "Error|Access Denied"}},
        {"ChooseClosestVideoMode", kNobody, {"Mode|Model", "800x600 60Hz 64K Colors|RK-40-100"},
         {"Mode", "800x600 60Hz 64K Colors"}},
        {"GetHostIPInfo", kNobody, {"Host", "127.0.0.1"}, {"IPAddress|IPString", "16777343|127.0.0.1"}},
        {"InsertTerminalCommands", kNobody, oneRow, kUntouched},
        {"InsertVirtualObjectCommands", kNobody, oneRow, kUntouched},
        {"PickInitialCamera", kNobody, {"ParentId", "0"}, {"CameraId", "-1"}},
        {"GetBrevaneRoles", kNobody, oneRow,
         {"Name|Description|MaskValue|MaskString", "Connect|Users are allowed to connect to Corviskline Server|3|Connect"}},
    };
    // Answers of many rows, compared by their first lines.
    const std::set<std::string> longAnswers{"OverlayDefaults", "CameraDefaults", "VMServerDefaults", "GetBrevaneRoles"};
    std::set<std::string> covered;
    for (const auto& c : cases)
    {
        covered.insert(c.name);
        Lines answer = Dump(RunAs(c.caller, c.name, TextTable(c.input), TextTable(kUntouched)));
        if (longAnswers.count(c.name) && answer.size() > c.expected.size()) answer.resize(c.expected.size());
        EXPECT_EQ(answer, c.expected) << c.name;
    }
    for (const ProcedureEntry& procedure : Procedures()) EXPECT_EQ(covered.count(procedure.name), 1u) << procedure.name;
}

TEST_F(DispatcherTest, NamesMatchWholeWithoutRegardToCase)
{
    EXPECT_EQ(RunAs(kReader, "tErMiNaLdEfAuLtS", CDataTable()).GetRowCount(), 79);
    EXPECT_EQ(RunAs(kReader, "EXTENDEDTERMINALDEFAULTS", CDataTable()).GetRowCount(), 79 + 109);
    for (const char* unknown : {"TerminalDefaults ", " TerminalDefaults", "TerminalDefault", "", "Terminal%"})
        EXPECT_EQ(Dump(RunAs(kAdmin, unknown, CDataTable(), TextTable(kUntouched))), kUntouched) << unknown;
}

TEST_F(DispatcherTest, MissingArgumentsRaiseBeforeAnyBodyRuns)
{
    const struct
    {
        const char* name;
        Lines input;
    } cases[] = {
        {"ExecOnTerminal", {"a", "5"}},                  // no column 1
        {"ExecOnTerminalDirect", {"a|b", "5|Reboot"}},  // no column 2
        {"ClearEventLog", {}},                           // no column at all
        {"ModuleList", {"a"}},                           // no row
        {"PickInitialCamera", {}},
        {"DelTable", {"a"}},
        {"ChooseClosestVideoMode", {"Mode"}},
    };
    for (const auto& c : cases)
    {
        CCallerScope scope(Identity(kAdmin));
        CSecuredStoredProcedures procedures(security);
        CDataTable input = TextTable(c.input);
        CDataTable output = TextTable(kUntouched);
        EXPECT_THROW(procedures.Execute(thread, c.name, input, output), std::invalid_argument) << c.name;
        EXPECT_EQ(Dump(output), kUntouched) << c.name;
    }
}

TEST_F(DispatcherTest, RunAsIdentityReplacesTheCallersRights)
{
    CCallerScope scope(Identity(kAdmin));
    CSecuredStoredProcedures procedures(security);
    procedures.SetRunAs(0x1, "script");
    std::string user = "start";
    EXPECT_EQ(procedures.GetPermissions(&user), 0x1);
    EXPECT_EQ(user, "start");
    EXPECT_FALSE(procedures.HasPermission(0x40, &user));
    EXPECT_EQ(user, "script");
    CDataTable input = TextTable({"a|b", "srv|7"});
    CDataTable output;
    procedures.Execute(thread, "ResetSession", input, output);
    EXPECT_EQ(Dump(output), kDenied) << "the administrator's own rights do not count";
}

TEST_F(DispatcherTest, SecurityGroupsOffGiveEveryCallerAllRights)
{
    SetSecurityGroupsEnabled(false);
    EXPECT_EQ(RunAs(kNobody, "UserDefaults", CDataTable()).GetRowCount(), 57);
    EXPECT_EQ(Dump(RunAs(kNobody, "ResetSession", TextTable({"a|b", "srv|7"}))),
              (Lines{"Result|Error", "Error|Terminal server not monitored"}));
}

// Records the acting identity that reaches the command bodies.
class RecordingProcedures : public CSecuredStoredProcedures
{
public:
    using CSecuredStoredProcedures::CSecuredStoredProcedures;

    void ExecOnTerminal(CDBThread&, int64_t id, const std::string& command, const std::string& userName,
                        int64_t rightsMask) override
    {
        calls.push_back("exec " + std::to_string(id) + " " + command + " by '" + userName + "' " +
                        std::to_string(rightsMask));
    }
    void ResetTerminalSessions(CDBThread&, int64_t id, const std::string& userName) override
    {
        calls.push_back("reset " + std::to_string(id) + " by '" + userName + "'");
    }

    Lines calls;
};

TEST_F(DispatcherTest, ActingUserOfDirectProceduresComesFromTheCallerNeverFromItsInput)
{
    enum Who { Scheduler, Console, ConsoleGroupsOff, Script };
    const std::string all = std::to_string(kAllRights);
    const struct
    {
        Who identity;
        const char* name;
        Lines input;
        Lines calls;
    } cases[] = {
        {Scheduler, "ResetTerminalSessionsDirect", {"a|b", "5|mallory"}, {"reset 5 by 'system'"}},
        {Scheduler, "ExecOnTerminalDirect", {"a|b|c", "5|Reboot|Scheduler"}, {"exec 5 Reboot by 'Scheduler' " + all}},
        {Scheduler, "ExecOnTerminalDirect", {"a|b|c", "5|Reboot|"}, {"exec 5 Reboot by '' " + all}},
        {Console, "ResetTerminalSessionsDirect", {"a|b", "5|mallory"}, {"reset 5 by 'operator'"}},
        {Console, "ExecOnTerminalDirect", {"a|b|c", "5|Reboot|mallory"}, {"exec 5 Reboot by 'operator' 67"}},
        {Console, "ExecOnTerminal", {"a|b", "5|Reboot"}, {"exec 5 Reboot by 'operator' 67"}},
        {Console, "ResetTerminalSessions", {"a", "5"}, {"reset 5 by 'operator'"}},
        {ConsoleGroupsOff, "ResetTerminalSessionsDirect", {"a|b", "5|mallory"}, {"reset 5 by 'operator'"}},
        {ConsoleGroupsOff, "ExecOnTerminalDirect", {"a|b|c", "5|Reboot|mallory"}, {"exec 5 Reboot by 'operator' " + all}},
        {ConsoleGroupsOff, "ExecOnTerminalDirect", {"a|b|c", "5|Reboot|"}, {"exec 5 Reboot by 'operator' " + all}},
        {Script, "ResetTerminalSessionsDirect", {"a|b", "5|mallory"}, {"reset 5 by 'script'"}},
        {Script, "ExecOnTerminalDirect", {"a|b|c", "5|Reboot|mallory"}, {"exec 5 Reboot by 'script' 64"}},
    };
    for (const auto& c : cases)
    {
        SetSecurityGroupsEnabled(c.identity != ConsoleGroupsOff);
        CCallerScope scope(Identity(kOperator));
        RecordingProcedures procedures(security);
        if (c.identity == Scheduler) procedures.SetRunAsScheduler();
        if (c.identity == Script) procedures.SetRunAs(0x40, "script");
        CDataTable input = TextTable(c.input);
        CDataTable output;
        procedures.Execute(thread, c.name, input, output);
        EXPECT_EQ(procedures.calls, c.calls) << c.name << " as " << int(c.identity);
        EXPECT_EQ(output.GetColumnCount(), 0) << "the body answers nothing";
    }

    CCallerScope scope(Identity(kReader));
    RecordingProcedures procedures(security);
    CDataTable input = TextTable({"a|b", "5|admin"});
    CDataTable output;
    procedures.Execute(thread, "ResetTerminalSessionsDirect", input, output);
    EXPECT_TRUE(procedures.calls.empty()) << "naming an administrator lends no rights";
    EXPECT_EQ(Dump(output), kDenied);
}

}  // namespace
