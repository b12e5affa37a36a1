#include "TerminalMonitorThread.h"

#include "BrevaneQuery.h"
#include "LogFile.h"
#include "MonitorMessageFlags.h"
#include "SingleStatement.h"
#include "TerminalLookups.h"

#include <array>

namespace {

constexpr uint16_t kHighestCode = 57;
// How much of a refused statement the log line shows.
constexpr size_t kStatementStartLength = 60;

// Logins, commands and events act for a known terminal only; permission checks, statistics,
// attributes and trees would tell any peer of the port about users and terminals.
bool NeedsIdentity(uint16_t code)
{
    switch (code)
    {
    case 32:
    case 49:
    case 50:
    case 51:
    case 57:
        return true;
    default:
        return code >= 18 && code <= 24;
    }
}

}  // namespace

CTerminalMonitorThread::Handler CTerminalMonitorThread::HandlerFor(uint16_t code)
{
    using T = CTerminalMonitorThread;
    static const std::array<Handler, kHighestCode + 1> table = [] {
        std::array<Handler, kHighestCode + 1> codes{};
        codes.fill(&T::OnUnknownCode);
        for (const uint16_t ignored : {1, 9, 13, 25, 27, 28, 29, 30, 31, 33, 34, 52}) codes[ignored] = &T::IgnoreMessage;
        codes[2] = &T::OnVersionQuery;
        codes[3] = &T::OnBootromVersion;
        codes[4] = &T::OnHardwareModel;
        codes[5] = &T::OnMacAddress;
        codes[6] = &T::OnFirmwareVersion;
        codes[7] = &T::OnTerminalAddress;
        codes[8] = &T::OnServerAddress;
        codes[16] = &T::OnHostname;
        codes[17] = &T::OnDatabaseStatement;
        codes[18] = &T::OnUserLogin;
        codes[19] = &T::OnLogoffOtherTerminals;
        codes[20] = &T::OnUserLoggedOff;
        codes[21] = &T::OnCommandAnswer;
        codes[22] = &T::OnPasswordChange;
        codes[23] = &T::OnShadowEvent;
        codes[24] = &T::OnTerminalEvent;
        codes[53] = &T::OnSessionKey;
        codes[54] = &T::OnReloadConfiguration;
        codes[10] = &T::OnTerminalServers;
        codes[11] = &T::OnModuleSettings;
        codes[12] = &T::OnAttributeValues;
        codes[14] = &T::OnTermStats;
        codes[15] = &T::OnCpuInfo;
        codes[26] = &T::OnBuildNumber;
        codes[32] = &T::OnPermissionCheck;
        codes[35] = &T::OnTerminalData;
        codes[48] = &T::OnIpSettings;
        codes[49] = &T::OnTerminalStats;
        codes[50] = &T::OnTerminalTree;
        codes[51] = &T::OnGroupInfo;
        codes[55] = &T::OnCameraData;
        codes[56] = &T::OnOverlayStatus;
        codes[57] = &T::OnCameraTree;
        return codes;
    }();
    return code <= kHighestCode ? table[code] : &T::OnUnknownCode;
}

int CTerminalMonitorThread::DispatchMessage(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    const bool wasComplete = m_identityComplete;
    const uint16_t code = message.GetCode();
    const int result = NeedsIdentity(code) && terminalId <= 0 ? RefuseUnidentified(socket, message)
                                                        : (this->*HandlerFor(code))(socket, message);
    // Only an identified terminal has a statistics row.
    const bool statisticsDue = StatisticsDue();
    if (terminalId > 0 && (wasComplete != m_identityComplete || statisticsDue))
        UpdateTerminalStats(!m_identityComplete);
    return result;
}

int CTerminalMonitorThread::RefuseUnidentified(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    if ((message.GetFlags() & kRequest) != 0)
    {
        TerminalMonitorMsg30 reply;
        reply.SendErrorReply(socket, message.GetCode());
    }
    return 1;
}

int CTerminalMonitorThread::OnUnknownCode(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    TerminalMonitorMsg30 reply;
    reply.SendReply(socket, message.GetCode(), 0x1A);
    return 0;
}

int CTerminalMonitorThread::IgnoreMessage(TerminalMonitorSocket&, TerminalMonitorMsg30&)
{
    return 1;
}

int CTerminalMonitorThread::OnVersionQuery(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    const uint16_t flags = message.GetFlags();
    if ((flags & kRequest) != 0 && (flags & kResponse) == 0)
    {
        TerminalMonitorMsg30 reply;
        reply.SendIntReply(socket, 256, true);
    }
    return 1;
}

int CTerminalMonitorThread::OnIdentityText(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message,
                                           std::string& member)
{
    const uint16_t flags = message.GetFlags();
    if (IsPlainResponse(flags))
    {
        member = message.GetPayloadString(true);
        CheckIdentityComplete();
    }
    else if ((flags & kRequest) != 0)
    {
        TerminalMonitorMsg30 reply;
        reply.SendErrorReply(socket, message.GetCode());
    }
    return 1;
}

int CTerminalMonitorThread::OnBootromVersion(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    return OnIdentityText(socket, message, m_bootromVersion);
}

int CTerminalMonitorThread::OnHardwareModel(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    return OnIdentityText(socket, message, m_hardwareModel);
}

int CTerminalMonitorThread::OnMacAddress(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    return OnIdentityText(socket, message, mac);
}

int CTerminalMonitorThread::OnFirmwareVersion(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    return OnIdentityText(socket, message, m_firmwareVersion);
}

int CTerminalMonitorThread::OnTerminalAddress(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    return OnIdentityText(socket, message, terminalAddress);
}

int CTerminalMonitorThread::OnServerAddress(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    return OnIdentityText(socket, message, m_serverAddress);
}

int CTerminalMonitorThread::OnHostname(TerminalMonitorSocket&, TerminalMonitorMsg30& message)
{
    if (IsPlainResponse(message.GetFlags()))
        m_hostName = message.GetPayloadString(true);
    else
    {
        int64_t id = -1;
        m_hostName = FindTerminalByMac(*m_services.db, mac, id);
    }
    CheckIdentityComplete();
    return 1;
}

int CTerminalMonitorThread::OnDatabaseStatement(TerminalMonitorSocket&, TerminalMonitorMsg30& message)
{
    if (!IsPlainResponse(message.GetFlags()) || terminalId <= 0) return 1;
    const std::string statement = message.GetPayloadString(true);
    const std::string start = statement.substr(0, kStatementStartLength);
    if (!IsSingleStatement(statement))
    {
        GetLogFile().Log(LOG_DATABASE, "statement of terminal %s refused: not one statement: %s\n",
                         terminalName.c_str(), start.c_str());
        return 1;
    }
    // Rights mask 0: only the tables every caller may write can change.
    CBrevaneQuery query;
    query.UserName = "Terminal " + terminalName;
    query.RightsMask = 0;
    query.SetSql(statement);
    CDataTable result;
    if (const int error = query.ExecuteInto(*m_services.db, result); error != 0)
        GetLogFile().Log(LOG_DATABASE, "statement of terminal %s failed (%d): %s\n", terminalName.c_str(), error,
                         start.c_str());
    return 1;
}

int CTerminalMonitorThread::OnSessionKey(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    if ((message.GetFlags() & kResponse) != 0 && !socket.IsKeyed()) ApplySessionKeyReply(socket, message, m_ownKeyHalf);
    return 1;
}

int CTerminalMonitorThread::OnReloadConfiguration(TerminalMonitorSocket&, TerminalMonitorMsg30&)
{
    LoadTerminalProperties();
    return 1;
}
