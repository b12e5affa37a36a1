// The passes that bring files of versions 2 to 4 to the current layout. They work on copies of the
// old tables and write them back, so that a cell's text is only ever compared, never read as a
// condition (a value starting with "!" would otherwise select every other row).
#include "ConvertOldDatabase.h"

#include "Atoi.h"
#include "ImportValues.h"
#include "LogFile.h"
#include "OldRowIndex.h"

namespace {

// The items of one column over the rows that `wanted` accepts, split and without repeats.
template <class Wanted>
CStringArrayEx CollectItems(const AssocArray& table, const char* column, Wanted wanted)
{
    CStringArrayEx items;
    for (int row = 0; row < table.GetRowCount(); ++row) {
        const std::string cell = table.GetValue(column, row);
        if (!cell.empty() && wanted(row)) CConvertOldDatabase::SplitList(cell, items);
    }
    CConvertOldDatabase::RemoveDuplicates(items);
    return items;
}

}  // namespace

void CConvertOldDatabase::PassA()
{
    AssocArray terminals;
    ReadOldTable("Terminals", terminals);

    const CStringArrayEx servers = CollectItems(terminals, "ICASERVER", [&](int row) {
        return terminals.GetValue("PUBAPP", row) != "YES";
    });
    for (const std::string& server : servers)
        Insert("TermServList", {"TERMSERVNAME", "TERMSERVIP", "DEVICESERVICES", "RDP"}, {server, server, "YES", "YES"});

    const CStringArrayEx brevanes = CollectItems(terminals, "BREVANE", [](int) { return true; });
    for (const std::string& brevane : brevanes) Insert("BrevaneList", {"BREVANENAME", "BREVANEIP"}, {brevane, brevane});

    // A user name taken from the group becomes the group's own. Looked up in the rows as read,
    // written to the copy.
    const AssocArray read = terminals;
    const COldRowIndex byName(read, "Name");
    bool changed = false;
    for (int row = 0; row < read.GetRowCount(); ++row) {
        const std::string userName = read.GetValue("USERNAME", row);
        if (userName.empty() || userName[0] != '~') continue;
        const std::string name = read.GetValue("Name", row);
        const int group = byName.First(read.GetValue("GROUP", row));
        if (group < 0) {
            // Keeps its own name (its "~" is dropped later); the passes go on.
            GetLogFile().LogAlways("Old configuration: terminal %s takes its user name from group %s, which "
                                   "does not exist\n",
                                   name.c_str(), read.GetValue("GROUP", row).c_str());
            continue;
        }
        for (int target : byName.Rows(name)) terminals.SetValue("USERNAME", target, read.GetValue("USERNAME", group));
        changed = true;
    }
    if (changed) WriteOldTable("Terminals", terminals);
}

void CConvertOldDatabase::PassB()
{
    AssocArray terminals;
    ReadOldTable("Terminals", terminals);
    for (int row = 0; row < terminals.GetRowCount(); ++row) terminals.SetValue("CONNTYPE", row, "ICA");
    WriteOldTable("Terminals", terminals);

    AssocArray servers;
    ReadOldTable("TermServList", servers);
    const AssocArray read = servers;
    const COldRowIndex byName(read, "TERMSERVNAME");
    for (int row = 0; row < read.GetRowCount(); ++row) {
        const std::string name = read.GetValue("TERMSERVNAME", row);
        // A name such as a dotted address starts with a number other than 0.
        if (!read.GetValue("TERMSERVIP", row).empty() || Atoi(name) == 0) continue;
        for (int target : byName.Rows(name)) servers.SetValue("TERMSERVIP", target, name);
    }
    WriteOldTable("TermServList", servers);
}

void CConvertOldDatabase::PassC()
{
    AssocArray servers;
    ReadOldTable("TermServList", servers);
    const COldRowIndex serversByName(servers, "TERMSERVNAME");
    const AssocArray readServers = servers;
    for (int row = 0; row < readServers.GetRowCount(); ++row)
        for (int target : serversByName.Rows(readServers.GetValue("TERMSERVNAME", row)))
            servers.SetValue("SERVERID", target, std::to_string(row));
    WriteOldTable("TermServList", servers);

    AssocArray terminals;
    ReadOldTable("Terminals", terminals);
    const COldRowIndex terminalsById(terminals, "TermID");
    const AssocArray readTerminals = terminals;
    for (int row = 0; row < readTerminals.GetRowCount(); ++row) {
        const std::string value = HasTilde(readTerminals.GetValue("ICASERVER", row)) ? "~NO" : "NO";
        for (int target : terminalsById.Rows(readTerminals.GetValue("TermID", row)))
            terminals.SetValue("USE_SERVER_GROUPS", target, value);
    }
    WriteOldTable("Terminals", terminals);
}
