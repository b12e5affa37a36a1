#include "ManagerFixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "HelperBackend.h"
#include "LogFile.h"
#include "SecuredStoredProcedures.h"
#include "testing/BuildPath.h"
#include "testing/ScratchDir.h"

namespace {

using ProcedureServices = ManagerFixture;

const std::vector<std::string> kNotMonitored{"Result|Error", "Error|Terminal server not monitored"};

// Runs the procedure as a script of the administrator "alice" (or as the scheduler) and answers
// its output as "column|column" lines.
std::vector<std::string> Execute(CDBThread& database, const std::string& name, const std::vector<std::string>& lines,
                             bool scheduler = false)
{
    CDataTable input;
    const CStringArrayEx names(lines.at(0), '|');
    for (const std::string& column : names) input.AddColumn(column, 1);
    for (size_t line = 1; line < lines.size(); ++line)
    {
        const CStringArrayEx cells(lines[line], '|');
        const int64_t row = input.AddRows(1);
        for (size_t i = 0; i < cells.size(); ++i) input.SetStringAt(row, int64_t(i), cells[i]);
    }
    CSecuredStoredProcedures procedures;
    if (scheduler)
        procedures.SetRunAsScheduler();
    else
        procedures.SetRunAs(kAllRights, "alice");
    CDataTable output;
    procedures.Execute(database, name, input, output);
    std::vector<std::string> answer;
    std::string header;
    for (int64_t c = 0; c < output.GetColumnCount(); ++c) header += (c ? "|" : "") + output.GetColumnName(c);
    answer.push_back(header);
    for (int64_t r = 0; r < output.GetRowCount(); ++r)
    {
        std::string row;
        for (int64_t c = 0; c < output.GetColumnCount(); ++c) row += (c ? "|" : "") + output.GetStringAt(r, c);
        answer.push_back(row);
    }
    return answer;
}

// Session commands go to the named server's running monitor, after the request's event row.
TEST_F(ProcedureServices, SessionCommandsReachTheRunningMonitor)
{
    Change({"insert into TerminalServers (id, Name, Domain, Username, Password) values (1, 'TS1', '', 'svc', '')"});
    const std::vector<std::string> ok{"Result", "OK"};
    EXPECT_EQ(Execute(Db(), "TerminateProcess", {"Server|Pid", "ts1|1234"}), ok);
    EXPECT_EQ(Execute(Db(), "ResetSession", {"Server|Session", "TS1|0"}), ok);
    EXPECT_EQ(Execute(Db(), "SendMessage", {"Server|Session|Text", "TS1|not a number|Lunch is 'ready'; DROP"}), ok);
    EXPECT_EQ(Execute(Db(), "DisconnectSession", {"Server|Session", "TS1|4"}), ok);
    EXPECT_EQ(Execute(Db(), "ShutdownServer", {"id|reboot", "1|7"}), std::vector<std::string>{""});
    EXPECT_EQ(Execute(Db(), "ShutdownServerDirect", {"server|reboot|user", "1|0|bob"}), std::vector<std::string>{""});
    EXPECT_EQ(monitors->commands,
              (std::vector<std::string>{"TS1:3:1234:", "TS1:1:0:", "TS1:2:0:Lunch is 'ready'; DROP", "TS1:4:4:",
                                        "TS1:5:1:", "TS1:5:0:"}));
    EXPECT_EQ(History("Parameter || '|' || Value || '|' || ObjectType || '|' || ObjectId || '|' || ObjectName || '|' || "
                      "User || '|' || Description"),
              (std::vector<std::string>{
                  "Process|Terminate|system|0|system|alice|Process Id 1234 on server ts1 terminated",
                  "Session|Reset|system|0|system|alice|Session Id 0 reset",
                  "Session|Message|system|0|system|alice|Message Lunch is 'ready'; DROP sent to session id not a number"}));
}

// Without a running monitor the caller learns that nothing was queued; the request is still recorded.
TEST_F(ProcedureServices, CommandsNobodyTookAnswerAnError)
{
    EXPECT_EQ(Execute(Db(), "TerminateProcess", {"Server|Pid", "TS9|99999999999"}), kNotMonitored);
    EXPECT_EQ(Execute(Db(), "DisconnectSession", {"Server|Session", "TS9|1"}), kNotMonitored);
    EXPECT_EQ(Execute(Db(), "ShutdownServer", {"id|reboot", "9|1"}), kNotMonitored);
    EXPECT_TRUE(monitors->commands.empty());
    EXPECT_EQ(History("Description"),
              std::vector<std::string>{"Process Id 2147483647 on server TS9 terminated"});

    // With the option off the session procedures write no event row.
    Change({"update BrevaneConfig set LogTermMonitorEvents = 0"});
    EXPECT_EQ(Execute(Db(), "ResetSession", {"Server|Session", "TS9|3"}), kNotMonitored);
    EXPECT_EQ(History("Description").size(), 1u);
}

// Without a domain and without a stored account there is no directory to read: the list is empty
// and one line says why, without a name or address looked up.
TEST_F(ProcedureServices, TerminalServerListWithoutADomainListsNothing)
{
    const std::string helper = std::filesystem::path(BREVANE_EXE).parent_path() / "brevane-tshelper";
    SetTermServBackendFactory([helper] { return MakeHelperBackend(helper, 30000); });
    CScratchDir dir;
    const std::string logName = dir.File("ts.log");
    GetLogFile().SetFileNamePattern(logName);
    EXPECT_EQ(Execute(Db(), "TerminalServerList", {"Domain"}), std::vector<std::string>{"Servers"});
    GetLogFile().Close();
    SetTermServBackendFactory(nullptr);
    std::ifstream log(logName);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Terminal servers of domain '' not listed: error 1212"), std::string::npos) << text;
}

// Disabling a server is recorded under the acting user (the rights check names it, not the input);
// the terminals that are up hear of it; an unknown server gets no event.
TEST_F(ProcedureServices, DisablingAServerTellsTheConnectedTerminals)
{
    Change({"insert into TerminalServers (id, Name, IPAddress, Disabled) values (1, 'TS1', '10.0.0.5', 0),"
            " (2, 'TS2', '10.0.0.6', 0), (3, 'TS3', '10.0.0.7', 0)",
            "insert into MonitorConnections (Mac, BrevaneIp, TerminalId, State) values ('m1', '127.0.0.1', 41, 'UP'),"
            " ('m2', '127.0.0.1', 42, 'DOWN')"});
    Execute(Db(), "DisableTerminalServer", {"Id", "1"});
    Dispatch();
    Execute(Db(), "DisableTerminalServerDirect", {"Id|User", "2|bob"}, true);
    Dispatch();
    Execute(Db(), "EnableTerminalServerDirect", {"Id|User", "404|bob"}, true);
    Dispatch();
    EXPECT_EQ(Column("select Id || ':' || Disabled from TerminalServers order by Id"),
              (std::vector<std::string>{"1:1", "2:1", "3:0"}));
    EXPECT_EQ(History("Parameter || '|' || Value || '|' || ObjectType || '|' || ObjectId || '|' || ObjectName || '|' || "
                      "User || '|' || Description"),
              (std::vector<std::string>{"TerminalServer|Disable|terminalserver|1|TS1|alice|Terminal Server disabled",
                                        "TerminalServer|Disable|terminalserver|2|TS2|system|Terminal Server disabled"}));
    EXPECT_EQ(Column("select TermId || ':' || Parameter from TerminalCommands where CmdFunction = 'DisableTerminalServer'"
                     " order by id"),
              (std::vector<std::string>{"41:10.0.0.5", "41:10.0.0.5;10.0.0.6"}));
}

}  // namespace
