/*
 * Provides the steps that boot dialogues share: stoppable pauses, the count of wrong passwords,
 * the booted name and the length of status lines. The steps that end a session throw CSocketError,
 * and RunBootSession, which wraps the whole dialogue, turns it into -1 after removing the
 * terminal's waiting rows.
 */
#include "BootSessionServices.h"

#include "ConfigurationServer.h"
#include "ConnectionSessions.h"
#include "DataTable.h"
#include "EventLog.h"
#include "LogFile.h"
#include "PropertyValues.h"
#include "SocketError.h"
#include "TerminalIdentification.h"
#include "ThreadDataArray.h"
#include "WaitReportingBooting.h"

namespace {

constexpr size_t kMaxStatusLine = 1023;

}  // namespace

void PauseBootSession(const ConnectionPeer& peer, int milliseconds)
{
    if (!SleepUnlessStopped(milliseconds, peer.stopping)) throw CSocketError(0, "server stopping");
}

void CountWrongPassword(int& wrongAnswers, const std::string& mac, const ConnectionPeer& peer)
{
    // The caller keeps the counter for its connection. With five tries allowed, answers one to
    // four return here and the fifth is logged and throws.
    if (++wrongAnswers < kMaxPasswordTries) return;
    const std::string text = "Unknown terminal " + mac + " at " + peer.peerAddress + " gave " +
                             std::to_string(wrongAnswers) + " wrong passwords; connection closed";
    WriteEventLogEntry(EVENTLOG_WARNING_TYPE, text);
    GetLogFile().Log(LOG_THREADS, "%s\n", text.c_str());
    throw CSocketError(0, "too many wrong passwords");
}

void KeepBootedName(const BootSessionServices& services, const ConnectionPeer& peer, const CDataTable& properties,
                    const std::string& mac)
{
    const int64_t row = FindPropertyRow(properties, "Name");
    services.slots->SetBootedName(peer.slot, row >= 0 ? properties.GetString(row, "Value") : mac);
}

std::string StatusLine(std::string text)
{
    if (text.size() > kMaxStatusLine) text.resize(kMaxStatusLine);
    return text;
}

int RunBootSession(const BootSessionServices& services, const ConnectionPeer& peer,
                   const std::function<int(const std::string& mac)>& session)
{
    // Read before the session runs, so the clean-up has the MAC however the session ends.
    // Exceptions other than CSocketError pass through to the caller.
    const std::string mac = services.slots->GetIdentity(peer.slot).mac;
    try
    {
        return session(mac);
    }
    catch (const CSocketError&)
    {
        DeleteUnknownTerminals(services.server->ConfigDB(), mac);
        return -1;
    }
}
