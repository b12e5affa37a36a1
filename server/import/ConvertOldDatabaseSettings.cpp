// The old server settings become the single BrevaneConfig row.
#include "ConvertOldDatabase.h"

#include "BrevaneQuery.h"
#include "ColumnRules.h"
#include "DBThread.h"
#include "DataTable.h"
#include "ImportQueries.h"

#include <algorithm>

namespace {

// New column, old column and rule. MessageTerminals is absent because it holds terminal names that
// have to be turned into ids first.
const ColumnMapping kSettingsColumns[] = {
    {"AutoCreate", "AutoCreate", ColumnRule::Flag},
    {"Replacement", "Replacement", ColumnRule::Flag},
    {"AutoCreateMask", "AutoCreateMask", ColumnRule::Text},
    {"DisconnectSessions", "DisconnectSessions", ColumnRule::Flag},
    {"AllowUnknown", "AllowUnknown", ColumnRule::Flag},
    // The console edits it in the clear.
    {"UnknownPassword", "UnknownPassword", ColumnRule::Text},
    {"SMTPServer", "SMTPServer", ColumnRule::Text},
    {"BrevaneStartStopEvent", "BrevaneStartStopEvent", ColumnRule::Text},
    {"TerminalServerConnectionEvent", "TerminalServerConnectionEvent", ColumnRule::Text},
    {"TerminalConnectionEvent", "TerminalConnectionEvent", ColumnRule::Text},
    {"TerminalConfigEvent", "TerminalConfigEvent", ColumnRule::Text},
    {"InstallFirmwareEvent", "InstallFirmwareEvent", ColumnRule::Text},
    {"InstallTermcapEvent", "InstallTermcapEvent", ColumnRule::Text},
    {"EmailAddresses", "EmailAddresses", ColumnRule::Text},
    {"EnableMulticast", "EnableMulticast", ColumnRule::Flag},
    {"EnableSmartMulticast", "EnableSmartMulticast", ColumnRule::Flag},
    {"MulticastAddress", "MulticastAddress", ColumnRule::Text},
    {"MulticastPort", "MulticastPort", ColumnRule::Integer},
    {"MulticastTTL", "MulticastTTL", ColumnRule::Integer},
    {"IGMPVersion", "IGMPVersion", ColumnRule::Integer},
    {"IGMPTTL", "IGMPTTL", ColumnRule::Integer},
};

// Names per statement: a longer chain of ORs passes SQLite's expression depth.
constexpr size_t kNamesPerQuery = 500;

// The ids of the terminals that the names name, in the order found, each once.
std::string TerminalIdsByName(CDBThread& database, const std::string& namesText)
{
    CStringArrayEx names;
    names.SetAllowDuplicates(false);
    // Duplicates are switched off before the split, so that a repeated name does not take up room
    // in a query.
    names.Split(namesText);
    CStringArrayEx ids;
    ids.SetAllowDuplicates(false);
    // 1200 names make three queries, for the names 0 to 499, 500 to 999 and 1000 to 1199. An empty
    // list runs none.
    for (size_t first = 0; first < names.size(); first += kNamesPerQuery) {
        CBrevaneQuery query;
        query.SetTable("Terminals", CConstructSql::StatementSelect);
        query.AddColumn("TerminalId");
        query.AddWhereString("Attribute", "Name", "=", "AND", true);
        // AND binds tighter than OR in SQL. Without the parentheses, the second and later names
        // would match the value of any attribute, not just Name.
        query.OpenParenthesis();
        const size_t end = std::min(names.size(), first + kNamesPerQuery);
        for (size_t i = first; i < end; ++i) {
            // One placeholder and one variable are added per turn, which keeps them in the same
            // order.
            query.AddWhereClause("[Value] = ?", "OR");
            query.AddVariable("Value", names[i]);
        }
        query.CloseParenthesis();
        CDataTable rows;
        // A failed query loses only its own block of names; the others still add their ids.
        if (!ReadImportRows(database, query, "Terminals", rows)) continue;
        for (int64_t row = 0; row < rows.GetRowCount(); ++row) ids.Add(std::to_string(rows.GetInt64(row, "TerminalId")));
    }
    return ids.Join();
}

}  // namespace

// Runs after ConvertTerminals, which supplies the three name-server texts and the terminals that
// MessageTerminals is looked up in.
void CConvertOldDatabase::ConvertServerSettings(CDBThread& database, const std::string& nameServerDomain,
                                                const std::string& searchDomain, const std::string& nameServer)
{
    AssocArray old;
    ReadOldTable("ServerConfig", old);
    if (old.GetRowCount() == 0) return;

    CDataTable settings;
    // A failed read must not pass for an empty table, or a second settings row could be inserted
    // beside an existing one.
    if (!ReadWholeTable(database, "BrevaneConfig", settings)) return;
    // An existing row is updated in place, else one is inserted.
    if (settings.GetRowCount() == 0) {
        if (!LoadImportSchema(database, settings, "BrevaneConfig")) return;
        settings.AddRows(1);
    } else {
        database.ApplyTableSchema(settings, "BrevaneConfig");
    }
    // Only the first old row counts; it goes to row 0, which both branches above have made sure
    // of.
    ApplyColumnRules(kSettingsColumns, old, 0, settings, 0);
    // These three are written even when empty, so they replace what an existing row held.
    settings.SetString(0, "NameServerDomain", nameServerDomain);
    settings.SetString(0, "SearchDomain", searchDomain);
    settings.SetString(0, "NameServer", nameServer);
    settings.SetString(0, "MessageTerminals", TerminalIdsByName(database, old.GetValue("MessageTerminals", 0)));
    SaveImportTable(database, settings, "BrevaneConfig", false);
}
