#pragma once
// What a configured event does: queue a mail for the mail thread, and show a message in the
// terminal-server sessions of a terminal.
#include <cstdint>
#include <ctime>
#include <string>

class CDBThread;
class ITermServMonitorMgr;

// One EmailMessages row, offered to the master first; `To` and `Subject` are left to the table's
// defaults when empty. The result is ignored.
void QueueEmailMessage(CDBThread& database, const std::string& from, const std::string& to,
                       const std::string& subject, const std::string& body);

// The text, titled by each monitor, in the sessions whose client name is the terminal's name
// ("UnknownTerminal" without a "Name" row). A terminal whose name is empty gets nothing, as every
// session of every server would.
void SendTerminalMessage(CDBThread& database, ITermServMonitorMgr& monitors, int64_t terminalId,
                         const std::string& text);

// Whether the ";" list holds the word exactly (case and blanks count).
bool HasEventAction(const std::string& actions, const std::string& word);

// The local time as "07/01/24 09:30:00"; empty when it has no local form.
std::string EventTimeText(time_t when);
