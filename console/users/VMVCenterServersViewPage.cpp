/*
 * Counts the `VMServer` rows whose attribute "Type" is "VMWare", one such row standing for one
 * vCenter server. A lost connection keeps the previous count on display instead of showing 0.
 */
#include "VMVCenterServersViewPage.h"

#include "ComSqlQuery.h"
#include "Server.h"

void VMVCenterServersViewPage::FillTab(CServer* server, const TREEITEMDATA*)
{
    if (!server) return;
    CComSqlQuery query;
    query.SetTable("VMServer", CConstructSql::StatementSelect);
    query.AddWhereString("Attribute", "Type", "=", "AND", true);
    query.AddWhereString("Value", "VMWare", "=", "", true);
    CDataTable servers;
    server->Query(query, servers);
    if (!server->IsConnected()) return;
    m_rows->clear();
    AddHeaderRow("VCenter Servers View Summary", " ", 0);
    AddRow("Total VCenter Servers", std::to_string(servers.GetRowCount()), 0);
    ShowItems();
}
