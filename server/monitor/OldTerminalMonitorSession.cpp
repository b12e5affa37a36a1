#include "OldTerminalMonitorSession.h"

#include "BoundStatement.h"
#include "DataTable.h"
#include "LogFile.h"
#include "RawExchange.h"
#include "RuntimeTableWriters.h"
#include "ServerStop.h"
#include "TerminalCommandRules.h"
#include "TerminalLookups.h"
#include "TerminalReportedSettings.h"

#include <poll.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

constexpr uint32_t kTextLimit = 1023;
constexpr int kPollAnswerMs = 2000;
constexpr int kQuickRefreshMs = 20000;
constexpr int kSleepSliceMs = 500;

enum RawCode : int32_t
{
    kPoll = 2,
    kModuleSettings = 3,
    kFirmware = 4,
    kAddress = 5,
    kCommand = 6,
    kServerList = 7,
    kBootrom = 48,
    kModel = 49,
};

bool IsStopping(const ConnectionPeer& peer)
{
    return ServerStopFlag().load() || (peer.stopping && peer.stopping());
}

bool IsOlderFirmware(const std::string& version)
{
    return version.size() >= 6 && strncasecmp(version.c_str(), "v02.03", 6) == 0;
}

std::string Ask(int socket, int32_t code)
{
    SendRawCode(socket, code);
    return ReceiveRawStringTrimmed(socket, kTextLimit);
}

// False when the server stopped during the sleep.
bool Sleep(const ConnectionPeer& peer, int milliseconds)
{
    for (int slept = 0; slept < milliseconds; slept += kSleepSliceMs)
    {
        if (IsStopping(peer)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kSleepSliceMs, milliseconds - slept)));
    }
    return !IsStopping(peer);
}

// The first queued command line of the terminal, on the master only: off the queue first, then
// checked and sent as the message-protocol monitor does.
bool PassOneCommand(const MonitorServices& services, int socket, int64_t terminalId, const std::string& terminalName)
{
    if (terminalId <= 0 || (services.isMaster && !services.isMaster())) return false;
    CDBThread& db = *services.db;
    CDataTable commands;
    RunBound(db, "Select id, Cmd, IssuedBy, Permission from TerminalCommands where TermId = ? and Sent = 0 "
                 "order by id limit 1",
             {terminalId}, {.result = &commands});
    if (commands.GetRowCount() == 0) return false;
    const int64_t id = commands.GetInt64(0, "id");
    const std::string command = commands.GetString(0, "Cmd");
    RunBound(db, "Delete from TerminalCommands where id = ?", {id});
    if (command.empty())
    {
        GetLogFile().Log(LOG_COMMANDS, "command %lld for older terminal %s removed: it has no command line\n",
                         static_cast<long long>(id), terminalName.c_str());
        return true;
    }
    const CommandLineCheck check = CheckCommandLine(command, commands.GetInt64(0, "Permission"), "v02");
    const auto addEvent = [&](bool failed) {
        if (services.addEventHistory)
            services.addEventHistory(TerminalCommandEvent("Command", check.allowed ? check.text : command, "terminal",
                                                          terminalId, terminalName, commands.GetString(0, "IssuedBy"),
                                                          check.description, failed));
    };
    if (!check.allowed)
    {
        addEvent(false);
        return true;
    }
    try
    {
        SendRawCode(socket, kCommand);
        SendRawString(socket, check.text);
    }
    catch (...)
    {
        addEvent(true);
        throw;
    }
    addEvent(false);
    return true;
}

void ReceiveServerList(CDBThread& db, int socket, int64_t terminalId)
{
    const std::string servers = ReceiveRawString(socket, kTextLimit);
    if (terminalId > 0) SetTerminalProperty(db, terminalId, "TERMINALSERVERS", servers);
}

}  // namespace

bool RefreshOldTerminalStats(CDBThread& db, int socket, const std::string& mac, bool quick, int64_t& terminalId,
                             bool& newerFirmware)
{
    terminalId = FindTerminalIdByMac(db, mac);
    CDataTable stored;
    RunBound(db, "Select * from TerminalStats where Mac = ?", {mac}, {.result = &stored});
    if (stored.GetRowCount() == 0)
    {
        RunBound(db, "Insert into TerminalStats (Mac) values (?)", {mac});
        return false;
    }
    if (quick) return true;
    ColumnValues changed;
    const std::pair<int32_t, const char*> questions[] = {
        {kAddress, "IpAddress"}, {kFirmware, "FirmwareVersion"}, {kModel, "HardwareModel"}, {kBootrom, "BootromVersion"}};
    for (const auto& [code, column] : questions)
    {
        const std::string answer = Ask(socket, code);
        if (code == kFirmware) newerFirmware = !IsOlderFirmware(answer);
        if (answer != stored.GetString(0, column)) changed.emplace_back(column, answer);
    }
    UpdateColumns(db, "TerminalStats", changed, "Mac = ?", {mac});
    return true;
}

void UpdateOldMonitorConnection(CDBThread& db, int64_t terminalId, const std::string& terminalAddress,
                                const std::string& mac, const std::string& serverAddress)
{
    const std::string model = SelectText(db, "Select HardwareModel from TerminalStats where Mac = ?", {mac});
    SetMonitorConnection(db, {mac, serverAddress, terminalId, terminalAddress, "UP"},
                         IsVyxModel(db, model) ? "Vyx" : "TERMINAL");
}

void ReceiveOldModuleSettings(CDBThread& db, int socket, int64_t terminalId)
{
    const std::string text = ReceiveRawString(socket, kTextLimit);
    if (terminalId <= 0) return;
    size_t start = 0;
    for (;;)
    {
        const size_t end = text.find('\n', start);
        StoreModuleSetting(db, terminalId, text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) return;
        start = end + 1;
    }
}

int OldTerminalMonitorSession(const MonitorServices& services, const ConnectionPeer& peer, bool newerFirmware)
{
    CDBThread& db = *services.db;
    const ThreadDataArray::Identity identity = services.slots->GetIdentity(peer.slot);
    const int divisor = std::max(1, services.periodDivisor);
    int64_t terminalId = -1;
    bool fullRefresh = true;
    bool quickRefresh = false;
    int sinceQuickRefreshMs = 0;
    for (;;)
    {
        if (services.slots->TakeRefreshRequest(peer.slot)) fullRefresh = true;
        if ((fullRefresh || quickRefresh) &&
            RefreshOldTerminalStats(db, peer.socket, identity.mac, !fullRefresh, terminalId, newerFirmware))
        {
            if (fullRefresh) UpdateOldMonitorConnection(db, terminalId, peer.peerAddress, identity.mac, peer.localAddress);
            fullRefresh = quickRefresh = false;
        }
        if (!PassOneCommand(services, peer.socket, terminalId, identity.terminalName))
        {
            SendRawCode(peer.socket, kPoll);
            pollfd entry{peer.socket, POLLIN, 0};
            if (poll(&entry, 1, kPollAnswerMs) <= 0) return ETIMEDOUT;
            const int32_t answer = ReceiveRawCode(peer.socket);
            if (answer == kModuleSettings)
                ReceiveOldModuleSettings(db, peer.socket, terminalId);
            else if (answer == kServerList)
                ReceiveServerList(db, peer.socket, terminalId);
        }
        if (IsStopping(peer)) return 0;
        const uint32_t consoles = services.consoleCount ? services.consoleCount() : 0;
        const int sleepMs = consoles != 0 || !newerFirmware ? 2000 : 10000;
        if (!Sleep(peer, sleepMs / divisor)) return 0;
        sinceQuickRefreshMs += sleepMs;
        if (sinceQuickRefreshMs > kQuickRefreshMs)
        {
            quickRefresh = true;
            sinceQuickRefreshMs = 0;
        }
    }
}
