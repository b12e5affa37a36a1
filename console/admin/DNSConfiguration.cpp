/*
 * Moves the DNS fields between memory and the server through SQL queries. Load and Save use the
 * same three columns, while ReadServerHostSettings only replaces fields in memory, so a Save has
 * to follow to store them.
 */
#include "DNSConfiguration.h"

#include "DistinctList.h"
#include "Server.h"

CDNSConfiguration::CDNSConfiguration(CServer* server) : m_server(server)
{
    if (server) Load();
}

void CDNSConfiguration::Load()
{
    // Emptied before the query, so a failed read or a missing row leaves no values from an earlier
    // server.
    NameServers.clear();
    Domain.clear();
    SearchDomain.clear();
    UsesDNS = false;
    if (!m_server) return;
    CComSqlQuery query;
    query.SetTable("BrevaneConfig", CConstructSql::StatementSelect);
    for (const char* column : {"NameServer", "NameServerDomain", "SearchDomain"}) query.AddColumn(column);
    CDataTable rows;
    if (!m_server->Query(query, rows) || rows.GetRowCount() == 0 || rows.GetColumnCount() < 3) return;
    Domain = rows.GetString(0, "NameServerDomain");
    SearchDomain = rows.GetString(0, "SearchDomain");
    NameServers = SplitDistinctList(rows.GetString(0, "NameServer"));
    // Not stored itself: a saved empty list loads as false.
    UsesDNS = !NameServers.empty();
}

int CDNSConfiguration::Save()
{
    if (!m_server) return kCallFailed;
    CComSqlQuery update;
    update.SetTable("BrevaneConfig", CConstructSql::StatementUpdate);
    update.AddSetString("NameServer", NameServers.Join(), true);
    update.AddSetString("NameServerDomain", Domain, true);
    update.AddSetString("SearchDomain", SearchDomain, true);
    if (m_server->ExecuteQuery(update)) return 0;
    // The update has failed here, so an error code of 0 becomes kCallFailed; callers take 0 as
    // success.
    return m_server->LastError ? int(m_server->LastError) : kCallFailed;
}

void CDNSConfiguration::ReadServerHostSettings()
{
    if (!m_server) return;
    CComSqlQuery query;
    query.SetTable("ServerProperties", CConstructSql::StatementSelect);
    query.AddColumn("Property");
    query.AddColumn("Value");
    // OR joins this condition to the next; the last one has no joiner.
    query.AddWhereString("Property", "DomainName", "=", "OR", true);
    query.AddWhereString("Property", "NameServer", "=", "", true);
    CDataTable rows;
    if (!m_server->Query(query, rows) || rows.GetRowCount() == 0 || !rows.FindColumn("Value")) return;
    Domain = rows.LookupStringByString("Property", "DomainName", "Value");
    SearchDomain.clear();
    NameServers = SplitDistinctList(rows.LookupStringByString("Property", "NameServer", "Value"));
}
