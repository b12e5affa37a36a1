/*
 * Builds two quoted configuration lines from server tables, each holding a joined list of names or
 * addresses. The terminal server line follows the id list item by item, so its order and gaps are
 * kept. The partner line follows the rows of the query, so an id without a server leaves no gap
 * there.
 */
#include "ServerListLines.h"

#include "BoundStatement.h"
#include "ConfigurationLine.h"
#include "ConfigurationServer.h"
#include "DataTable.h"
#include "GroupNames.h"

void BuildTerminalServerLine(CConfigurationServer& server, const std::string& serverIdList, bool useNames,
                             CStringArrayEx& lines)
{
    const CTableIdArray ids = ParseIdList(serverIdList);
    std::string sql = "Select Id, HostName as Name, IPAddress from TerminalServers";
    std::vector<BoundValue> values;
    const std::string condition = AnyIdCondition("Id", ids, values);
    // Without a condition the query reads every server, but the loop below still adds items for
    // the listed ids only.
    if (!condition.empty()) sql += " where " + condition;
    CDataTable servers;
    RunBound(server.ConfigDB(), sql, values, {.result = &servers, .cachedFrom = {"TerminalServers"}});
    CStringArrayEx items;
    for (const int64_t id : ids)
    {
        // For the list 7, 9 with 9 unknown, the items are the name or address of 7 and an empty
        // string, so later positions do not shift.
        const int64_t row = servers.FindRowInt64("Id", id);
        items.Add(row < 0 ? std::string() : servers.GetString(row, useNames ? "Name" : "IPAddress"));
    }
    lines.Add(QuotedLine("ICASERVER", items.Join()));
}

void BuildPartnerServerLine(CConfigurationServer& server, const std::string& partnerIdList, bool useNames,
                            CStringArrayEx& lines)
{
    CDataTable partners;
    // A terminal sets its own Brevanes value: the list is a bound value, never part of the statement.
    if (server.GetAutoSync())
        RunBound(server.ConfigDB(), "Select Id, Name, IPAddress from CorvisklineServers", {},
                 {.result = &partners, .cachedFrom = {"CorvisklineServers"}});
    else
        RunBound(server.ConfigDB(), "Select Id, Name, IPAddress from CorvisklineServers where listcontains(id,?,';')",
                 {partnerIdList}, {.result = &partners, .cachedFrom = {"CorvisklineServers"}});
    CStringArrayEx items;
    for (int64_t row = 0; row < partners.GetRowCount(); ++row)
        items.Add(partners.GetString(row, useNames ? "Name" : "IPAddress"));
    lines.Add(QuotedLine("BREVANE", items.Join()));
}
