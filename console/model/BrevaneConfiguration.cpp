/*
 * Loads, checks and saves the list of management servers together with the AutoSync flag, which
 * lives in a table of its own. ValidateServer checks one edited record against the loaded rows,
 * and Validate checks the whole list. Save calls neither, so the caller has to run them first.
 */
#include "BrevaneConfiguration.h"

#include "Server.h"
#include "StringEx.h"


CBrevaneConfiguration::CBrevaneConfiguration(CServer* server) : CServerConfiguration(server)
{
    SetTableName("CorvisklineServers");
    Query.AddOrderBy("Priority", "ASC");
    KeyColumn = "Id";
    NameColumn = "Name";
    AddressColumn = "IPAddress";
    TerminalAttribute = "Brevanes";
}

void CBrevaneConfiguration::LoadAutoSync()
{
    Load();
    // Reset before the query, so a missing server, a failed query or an empty result all leave it
    // off.
    AutoSync = false;
    if (!Server) return;
    CComSqlQuery query;
    query.SetTable("BrevaneConfig", CConstructSql::StatementSelect);
    query.AddColumn("AutoSync");
    CDataTable result;
    if (Server->Query(query, result) && result.GetRowCount() > 0 && result.GetColumnCount() > 0)
        AutoSync = result.GetInt64At(0, 0) != 0;
}

bool CBrevaneConfiguration::ValidateServer(const CDataTable& record, int64_t id, std::string& message) const
{
    if (record.GetRowCount() == 0) return false;
    const std::string name = record.GetString(0, NameColumn);
    const std::string address = record.GetString(0, AddressColumn);
    for (int64_t row = 0; row < Rows.GetRowCount(); ++row) {
        // The record's own row is skipped, otherwise editing a server without renaming it would
        // clash with itself.
        if (Rows.GetInt64(row, KeyColumn) == id) continue;
        if (EqualNoCase(Rows.GetString(row, NameColumn), name)) {
            message = "Server '" + name + "' is already defined";
            return true;
        }
        // Addresses are compared only when NameServer is off. Within a row the name is tested
        // first, so its message wins.
        if (!NameServer && EqualNoCase(Rows.GetString(row, AddressColumn), address)) {
            message = "IP Address is already used on server '" + Rows.GetString(row, NameColumn) + "'";
            return true;
        }
    }
    return false;
}

std::string ServerHostName(const std::string& name)
{
    // "[fe80::1]:4000" gives "fe80::1"; without a closing bracket the name comes back whole.
    if (!name.empty() && name.front() == '[') {
        const size_t close = name.find(']');
        return close == std::string::npos ? name : name.substr(1, close - 1);
    }
    const size_t colon = name.find(':');
    // More than one colon is a bare IPv6 address, which has no port.
    if (colon == std::string::npos || name.find(':', colon + 1) != std::string::npos) return name;
    // "host:4000" gives "host".
    return name.substr(0, colon);
}

bool CBrevaneConfiguration::Validate(std::string& message)
{
    // The two-server rule binds only automatic synchronisation; with it off, a list of any length
    // passes.
    if (!AutoSync) return true;
    if (Rows.GetRowCount() != 2) {
        message = "Two Corviskline Servers must be defined";
        return false;
    }
    const std::string host = Server ? ServerHostName(Server->GetName()) : std::string();
    for (int64_t row = 0; row < Rows.GetRowCount(); ++row)
        if (EqualNoCase(Rows.GetString(row, NameColumn), host)) return true;
    // No row carries the host's name, so the server is asked for its own addresses, and one match
    // with a row is enough. A failed call ends in the message below.
    if (Server && Server->Version > 8) {
        CDataTable input;
        input.AddColumn("Host", 1);
        input.SetString(input.AddRows(1), "Host", host);
        CDataTable addresses;
        if (Server->Execute("GetHostIPInfo", &input, &addresses) && addresses.FindColumn("IPString")) {
            const std::string& column = NameServer ? NameColumn : AddressColumn;
            for (int64_t row = 0; row < Rows.GetRowCount(); ++row)
                if (addresses.FindRowString("IPString", Rows.GetString(row, column)) >= 0) return true;
        }
    }
    message = "One of the Corviskline servers in the list must be this Corviskline server.";
    return false;
}

int CBrevaneConfiguration::Save()
{
    if (!Server || !Server->IsConnected()) return kCallFailed;
    // Terminals are cleaned before the list is saved: if one step fails, the removal is not yet
    // stored and the ids are not lost from the table.
    for (int64_t id : RemovedIds(Rows))
        if (const int rc = RemoveServerFromTerminals(id)) return rc;
    if (const int rc = CConfigurationTable::Save()) return rc;
    CComSqlQuery update;
    update.SetTable("BrevaneConfig", CConstructSql::StatementUpdate);
    update.AddSetInt("AutoSync", AutoSync ? 1 : 0);
    // A failure with LastError 0 becomes kCallFailed, since 0 would read as success.
    return Server->ExecuteQuery(update) ? 0 : (Server->LastError ? int(Server->LastError) : kCallFailed);
}
