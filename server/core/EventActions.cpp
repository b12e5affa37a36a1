/*
 * Carries out configured event actions: a mail becomes a table row, and a message goes to the
 * monitors under the terminal's client name. Two helpers test an action list for a word and turn a
 * time into text. The functions share no state.
 */
#include "EventActions.h"

#include "BrevaneQuery.h"
#include "LogFile.h"
#include "ServerParts.h"
#include "SplitText.h"
#include "TerminalLookups.h"

#include <algorithm>

void QueueEmailMessage(CDBThread& database, const std::string& from, const std::string& to,
                       const std::string& subject, const std::string& body)
{
    CBrevaneQuery query;
    query.SetTable("EmailMessages", CConstructSql::StatementInsert);
    query.AddValueString("From", from, true);
    if (!to.empty()) query.AddValueString("To", to, true);
    if (!subject.empty()) query.AddValueString("Subject", subject, true);
    query.AddValueString("Body", body, true);
    query.ForwardToMaster = true;
    query.Execute(database);
}

void SendTerminalMessage(CDBThread& database, ITermServMonitorMgr& monitors, int64_t terminalId,
                         const std::string& text)
{
    // The lookup requires `found`, but only the name decides here.
    bool found = false;
    const std::string name = GetTerminalName(database, terminalId, found);
    if (name.empty()) {
        GetLogFile().Log(LOG_COMMANDS, "Event message not sent: terminal %lld has an empty name\n",
                         static_cast<long long>(terminalId));
        return;
    }
    monitors.SendCommandToAll(name, kMonitorSendMessage, text);
}

bool HasEventAction(const std::string& actions, const std::string& word)
{
    // Whole items are compared, so "Mail" is not found in "MailAll;Popup".
    const std::vector<std::string> items = SplitEvery(actions, ';');
    return std::find(items.begin(), items.end(), word) != items.end();
}

std::string EventTimeText(time_t when)
{
    struct tm local {};
    if (!localtime_r(&when, &local)) return {};
    char text[128];
    // strftime returns the length without the terminator, 17 characters for this format.
    const size_t length = strftime(text, sizeof text, "%m/%d/%y %H:%M:%S", &local);
    return std::string(text, length);
}
