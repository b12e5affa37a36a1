/*
 * Answers two questions about a terminal: which modules are configured for it, directly or through
 * its groups, and what values the parameters of one installation have there. Both procedures begin
 * with the terminal's ancestor chain, select rows by the chain's ids, gather them in plain entries
 * and write the entries to the output table at the end. The position in the chain carries the
 * precedence: 0 is the terminal itself and higher positions are groups nearer the root. The module
 * list turns that position into a sort key, the parameter list into the order in which settings
 * override each other.
 */
#include "StoredProcedures.h"

#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "Int64Array.h"
#include "ModuleRequirements.h"
#include "ProcedureSelect.h"
#include "SqlIdList.h"

#include <algorithm>
#include <vector>

namespace {

// One configured module on its way from the joined select to the output table. Entries are
// completed in two passes: the select fills the texts and the sort key, then the requirement check
// sets requirementsMet.
struct ModuleEntry
{
    std::string modId;
    int64_t installId = 0;
    std::string download;
    std::string description;
    std::string version;
    bool fromGroup = false;
    bool requirementsMet = true;
    // Level and stored order combined. It is also what the output's Order column carries, so
    // readers of that column do not see the stored Order.
    int64_t sortKey = 0;
};

// One declared property of a module. The value starts as the declared default and is replaced by
// each setting that applies to it.
struct PropertyEntry
{
    std::string name;
    std::string description;
    std::string value;
    std::string type;
    // Starts as the origin of the installation and then follows the last setting applied, so it
    // tells where the current value comes from.
    bool fromGroup = false;
};

// The terminal, its groups and the root's 0; empty outside the tree.
CInt64Array GroupChain(int64_t terminalId)
{
    CInt64Array chain;
    GetServerGroupTrees().GetAncestors(CGroupTrees::TerminalTree, terminalId, chain);
    return chain;
}

// Type 3 columns take the integers and type 1 columns the texts, so a new column needs the setter
// that matches its type. The columns are added before the rows, which gives an empty list the same
// columns as a filled one.
void WriteModuleList(int64_t terminalId, const std::vector<ModuleEntry>& entries, CDataTable& output)
{
    output.Clear();
    const int64_t termId = output.AddColumn("TermId", 3);
    const int64_t modId = output.AddColumn("ModId", 1);
    const int64_t installId = output.AddColumn("InstallId", 3);
    const int64_t download = output.AddColumn("Download", 1);
    const int64_t description = output.AddColumn("Description", 1);
    const int64_t version = output.AddColumn("Version", 1);
    const int64_t order = output.AddColumn("Order", 3);
    const int64_t use = output.AddColumn("Use", 3);
    const int64_t fromGroup = output.AddColumn("FromGroup", 3);
    const int64_t reqOk = output.AddColumn("ReqOK", 3);
    for (const ModuleEntry& entry : entries)
    {
        const int64_t row = output.AddRows(1);
        output.SetInt64At(row, termId, terminalId);
        output.SetStringAt(row, modId, entry.modId);
        output.SetInt64At(row, installId, entry.installId);
        output.SetStringAt(row, download, entry.download);
        output.SetStringAt(row, description, entry.description);
        output.SetStringAt(row, version, entry.version);
        output.SetInt64At(row, order, entry.sortKey);
        output.SetInt64At(row, use, 1);
        output.SetInt64At(row, fromGroup, entry.fromGroup ? 1 : 0);
        output.SetInt64At(row, reqOk, entry.requirementsMet ? 1 : 0);
    }
}

void WriteParameterList(const std::vector<PropertyEntry>& entries, CDataTable& output)
{
    output.Clear();
    const int64_t name = output.AddColumn("PropName", 1);
    const int64_t description = output.AddColumn("PropDesc", 1);
    const int64_t value = output.AddColumn("PropValue", 1);
    const int64_t type = output.AddColumn("Type", 1);
    const int64_t fromGroup = output.AddColumn("FromGroup", 3);
    for (const PropertyEntry& entry : entries)
    {
        const int64_t row = output.AddRows(1);
        output.SetStringAt(row, name, entry.name);
        output.SetStringAt(row, description, entry.description);
        output.SetStringAt(row, value, entry.value);
        output.SetStringAt(row, type, entry.type);
        output.SetInt64At(row, fromGroup, entry.fromGroup ? 1 : 0);
    }
}

// The settings rows of one chain level applied to the properties of the same name.
void ApplySettings(const CDataTable& settings, int64_t levelId, bool fromGroup, std::vector<PropertyEntry>& entries)
{
    for (int64_t row = 0; row < settings.GetRowCount(); ++row)
    {
        // The table holds the settings of all the levels of the chain; the caller picks one level
        // per call.
        if (settings.GetInt64(row, "TermId") != levelId) continue;
        const std::string name = settings.GetString(row, "PropertyName");
        for (PropertyEntry& entry : entries)
        {
            // The search goes on after a match, so entries sharing a name all get the value. If
            // one level has two rows for a name, the later row wins. A setting without a declared
            // property changes nothing.
            if (entry.name != name) continue;
            entry.value = settings.GetString(row, "PropertyValue");
            entry.fromGroup = fromGroup;
        }
    }
}

}  // namespace

// Lists the modules of the terminal and its groups, root level first, and marks those whose
// requirements the terminal's model does not meet. The model is looked up first because the
// capabilities are stored per model.
void CStoredProcedures::ModuleList(CDBThread& db, int64_t terminalId, CDataTable& output)
{
    const CInt64Array chain = GroupChain(terminalId);

    CBrevaneQuery modelQuery;
    modelQuery.SetTable("Terminals", CConstructSql::StatementSelect);
    modelQuery.AddColumn("Value");
    modelQuery.AddWhereString("Attribute", "Model", "=", "AND", true);
    modelQuery.AddWhereInt64("TerminalId", terminalId, "=", "AND");
    const CDataTable model = SelectRows(db, modelQuery);
    // Without a Model row there are no capabilities to check against, so the procedure ends here
    // with a cleared table.
    if (model.GetRowCount() == 0)
    {
        output.Clear();
        return;
    }

    CBrevaneQuery capabilityQuery;
    capabilityQuery.SetTable("TerminalCapabilities", CConstructSql::StatementSelect);
    capabilityQuery.AddColumn("*");
    capabilityQuery.AddWhereString("Model", model.GetStringAt(0, 0), "=", "AND", true);
    // These rows depend on the model alone, so terminals of the same model can share the kept
    // rows.
    const CDataTable capabilities = SelectKeptRows(db, capabilityQuery, {"TerminalCapabilities"});

    std::vector<ModuleEntry> entries;
    // Outside the tree there is no chain to select by: no modules rather than every terminal's.
    if (!chain.IsEmpty())
    {
        CBrevaneQuery moduleQuery;
        moduleQuery.SetTable("ConfiguredModules", CConstructSql::StatementSelect);
        moduleQuery.AddColumn("ConfiguredModules.*");
        moduleQuery.AddColumn("Modules.Description");
        moduleQuery.AddColumn("Modules.Download");
        moduleQuery.AddColumn("Modules.Version");
        // Kept without a `Modules` row, so that the integrity check sees modules no longer installed.
        moduleQuery.AddJoinOn("Modules", "ConfiguredModules.ModId = Modules.ModId", "", "LEFT JOIN");
        // The chain ends with the root's 0, so modules configured under TermId 0 are selected for
        // this terminal too.
        moduleQuery.AddWhereClause(SqlIdListCondition("TermId", chain), "AND");
        const CDataTable modules = SelectRows(db, moduleQuery);
        const int64_t levels = chain.GetCount();
        for (int64_t row = 0; row < modules.GetRowCount(); ++row)
        {
            ModuleEntry entry;
            entry.modId = modules.GetString(row, "ModId");
            entry.installId = modules.GetInt64(row, "InstallId");
            entry.download = modules.GetString(row, "Download");
            entry.description = modules.GetString(row, "Description");
            entry.version = modules.GetString(row, "Version");
            const int64_t termId = modules.GetInt64(row, "TermId");
            entry.fromGroup = termId != terminalId;
            // Levels are 1000 apart, with the root lowest. For the chain 12, 5, 0 there are 3
            // levels: a row of 0 gets 1000 plus its Order, a row of group 5 gets 2000 plus its
            // Order, and the terminal's own row gets 3000 plus its Order. Order 4 on group 5 thus
            // gives 2004. The levels stay apart as long as Order lies between 0 and 999.
            entry.sortKey = (levels - chain.Find(termId)) * 1000 + modules.GetInt64(row, "Order");
            entries.push_back(std::move(entry));
        }
    }
    // A module with an unmet requirement stays in the list and is written with ReqOK 0, so the
    // reader can see it rather than miss it.
    for (ModuleEntry& entry : entries) entry.requirementsMet = !FirstUnmetRequirement(db, entry.modId, capabilities);
    // The stable sort keeps rows with equal keys in the order in which the select returned them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ModuleEntry& a, const ModuleEntry& b) { return a.sortKey < b.sortKey; });
    WriteModuleList(terminalId, entries, output);
}

// Builds the parameters of one installation in layers: the declared defaults, then the settings of
// the groups, then those of the terminal. Each layer overwrites the one before it.
void CStoredProcedures::ModuleParameterList(CDBThread& db, int64_t terminalId, int64_t installId, CDataTable& output)
{
    const CInt64Array chain = GroupChain(terminalId);
    // Here the output stays as the caller passed it, whereas an unknown installation clears it.
    if (chain.IsEmpty()) return;

    CBrevaneQuery installQuery;
    installQuery.SetTable("ConfiguredModules", CConstructSql::StatementSelect);
    installQuery.AddColumn("ModId");
    installQuery.AddColumn("TermId");
    installQuery.AddWhereInt64("InstallId", installId, "=", "AND");
    const CDataTable install = SelectRows(db, installQuery);
    if (install.GetRowCount() == 0)
    {
        output.Clear();
        return;
    }
    const std::string modId = install.GetString(0, "ModId");
    // Gives the origin of a property that no setting touches: the default counts as coming from a
    // group when the module was installed on one.
    const bool installedOnGroup = install.GetInt64(0, "TermId") != terminalId;

    CBrevaneQuery propertyQuery;
    propertyQuery.SetTable("ModuleProperties", CConstructSql::StatementSelect);
    propertyQuery.AddColumn("*");
    propertyQuery.AddWhereString("ModId", modId, "=", "AND", true);
    const CDataTable properties = SelectKeptRows(db, propertyQuery, {"ModuleProperties"});
    std::vector<PropertyEntry> entries;
    // The declarations decide which rows are written. ApplySettings only changes entries made here
    // and never adds one.
    for (int64_t row = 0; row < properties.GetRowCount(); ++row)
    {
        entries.push_back({properties.GetString(row, "PropertyName"), properties.GetString(row, "Description"),
                           properties.GetString(row, "DefaultValue"), properties.GetString(row, "Type"),
                           installedOnGroup});
    }

    CBrevaneQuery settingsQuery;
    settingsQuery.SetTable("ModuleSettings", CConstructSql::StatementSelect);
    settingsQuery.AddColumn("TermId");
    settingsQuery.AddColumn("PropertyName");
    settingsQuery.AddColumn("PropertyValue");
    settingsQuery.AddWhereInt64("InstallId", installId, "=", "AND");
    // One select fetches all the levels at once; the calls below separate them again by TermId.
    settingsQuery.AddWhereClause(SqlIdListCondition("TermId", chain), "AND");
    const CDataTable settings = SelectRows(db, settingsQuery);
    // Groups from the nearest to the root, each overriding the one below; the terminal's own last.
    for (int64_t level = 1; level < chain.GetCount(); ++level) ApplySettings(settings, chain[level], true, entries);
    ApplySettings(settings, terminalId, false, entries);
    WriteParameterList(entries, output);
}
