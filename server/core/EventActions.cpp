#include "EventActions.h"

#include "BrevaneQuery.h"
#include "DataTable.h"
#include "LogFile.h"
#include "ServerParts.h"
#include "SplitText.h"

#include <algorithm>

namespace {

// The "Name" attribute of the terminal, or "UnknownTerminal" without one.
std::string TerminalName(CDBThread& database, int64_t terminalId)
{
    CBrevaneQuery query;
    query.SetTable("Terminals", CConstructSql::StatementSelect);
    query.AddColumn("Value");
    query.AddWhereInt64("TerminalId", terminalId, "=", "AND");
    query.AddWhereString("Attribute", "Name", "=", "", true);
    CDataTable rows;
    if (query.ExecuteInto(database, rows) != 0 || rows.GetRowCount() == 0) return "UnknownTerminal";
    return rows.GetStringAt(0, 0);
}

}  // namespace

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
    const std::string name = TerminalName(database, terminalId);
    if (name.empty()) {
        GetLogFile().Log(LOG_COMMANDS, "Event message not sent: terminal %lld has an empty name\n",
                         static_cast<long long>(terminalId));
        return;
    }
    monitors.SendCommandToAll(name, kMonitorSendMessage, text);
}

bool HasEventAction(const std::string& actions, const std::string& word)
{
    const std::vector<std::string> items = SplitEvery(actions, ';');
    return std::find(items.begin(), items.end(), word) != items.end();
}

std::string EventTimeText(time_t when)
{
    struct tm local {};
    if (!localtime_r(&when, &local)) return {};
    char text[128];
    const size_t length = strftime(text, sizeof text, "%m/%d/%y %H:%M:%S", &local);
    return std::string(text, length);
}
