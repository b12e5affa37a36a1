/*
 * Compares terminals with what their model can do and repairs settings that no longer fit. The
 * resolved properties of the terminals are read once and split by terminal, and then each terminal
 * goes through monitor, video mode and module checks in that order. A module is tested first for
 * being installed, then for its requirements and last for its parameter values, and a failed step
 * ends the work on that module. One check object serves the whole run, so the installed modules
 * and the capabilities of each model are shared between terminals. Repairs are written as they are
 * found, with or without a report table.
 */
#include "StoredProcedures.h"

#include "Atoi.h"
#include "BrevaneQuery.h"
#include "DBRequests.h"
#include "DBThread.h"
#include "DataTable.h"
#include "Int64Array.h"
#include "LogFile.h"
#include "ModuleRegistration.h"
#include "ModuleRequirements.h"
#include "ProcedureSelect.h"
#include "StringArrayEx.h"
#include "StringEx.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Writes go to the master first when this server is not the master.
void Write(CDBThread& db, CBrevaneQuery& query)
{
    query.ForwardToMaster = true;
    query.Execute(db);
}

void WriteAll(CDBThread& db, const CStringArrayEx& statements)
{
    // The statements go out as one batch with full rights and no user name, since the check itself
    // makes the change.
    db.ExecuteQueries(statements, nullptr, nullptr, "", kAllRights, kForwardToMaster);
}

void SetTerminalValue(CDBThread& db, int64_t terminalId, const char* attribute, const std::string& value)
{
    CBrevaneQuery query;
    // This is an update, so it changes an attribute row that exists and does not create one for a
    // terminal without it.
    query.SetTable("Terminals", CConstructSql::StatementUpdate);
    query.AddSetString("Value", value, true);
    query.AddWhereInt64("TerminalId", terminalId, "=", "AND");
    query.AddWhereString("Attribute", attribute, "=", "AND", true);
    Write(db, query);
}

// "delete from <table> where <condition>" for both module tables.
void DeleteModuleRows(CDBThread& db, const std::string& condition)
{
    // The condition goes into the statement as SQL text and is applied to both tables, so it may
    // name just columns that both have. The callers build it from numbers.
    CStringArrayEx statements;
    for (const char* table : {"ConfiguredModules", "ModuleSettings"})
    {
        CConstructSql remove;
        remove.SetTable(table, CConstructSql::StatementDelete);
        remove.AddWhereClause(condition, "AND");
        statements.Add(remove.GetSql());
    }
    WriteAll(db, statements);
}

// The resolved rows of one terminal.
class TerminalRows
{
public:
    TerminalRows(const CDataTable& resolved, std::vector<int64_t> rows) : m_resolved(resolved), m_rows(std::move(rows))
    {
    }
    // The first row of the attribute, or -1.
    int64_t Find(const char* attribute) const
    {
        // Attribute names are compared with case, and the lowest resolved row wins when a name
        // occurs twice.
        for (const int64_t row : m_rows)
            if (m_resolved.GetString(row, "Attribute") == attribute) return row;
        return -1;
    }
    std::string Value(const char* attribute, const std::string& absent = {}) const
    {
        // `absent` stands in for a missing row, not for an empty value: a terminal whose Name row
        // is empty keeps the empty name.
        const int64_t row = Find(attribute);
        return row < 0 ? absent : m_resolved.GetString(row, "Value");
    }
    int64_t ValueFromGroup(const char* attribute) const
    {
        // Zero also comes back when the attribute is missing, so callers that need the difference
        // must use Find first.
        const int64_t row = Find(attribute);
        return row < 0 ? 0 : m_resolved.GetInt64(row, "ValueFromGroup");
    }

private:
    // Held by reference, so the resolved table must outlive this object and keep its row order,
    // since `m_rows` stores indexes into it.
    const CDataTable& m_resolved;
    std::vector<int64_t> m_rows;
};

// Holds what one run shares between terminals and applies the repairs. It keeps references to the
// caller's objects, so it is meant to live no longer than the call that creates it.
class IntegrityCheck
{
public:
    IntegrityCheck(CStoredProcedures& procedures, CDBThread& db, CDataTable* report)
        : m_procedures(procedures), m_db(db), m_report(report)
    {
        CBrevaneQuery query;
        query.SetTable("Modules", CConstructSql::StatementSelect);
        query.AddColumn("ModId");
        const CDataTable modules = SelectRows(db, query);
        for (int64_t row = 0; row < modules.GetRowCount(); ++row) m_installed.Add(modules.GetStringAt(row, 0));
        // Before the module files are registered `Modules` says nothing about what is installed.
        m_mayRemoveUninstalled = ModulesRegisteredThisStart() && !m_installed.empty();
    }

    void Check(int64_t terminalId, const TerminalRows& rows)
    {
        const CDataTable& capabilities = Capabilities(rows.Value("Model"));
        // Without capability rows there is nothing to measure against. Going on would make each
        // video mode look invalid and could remove modules for requirements that cannot be judged.
        if (capabilities.GetRowCount() == 0) return;
        const std::string name = rows.Value("Name", "Unknown Terminal");
        CheckMonitors(terminalId, rows, capabilities);
        CheckVideoMode(terminalId, name, rows, capabilities);
        CheckModules(terminalId, name, capabilities);
    }

private:
    // The capability rows do not change during a check: each model is read once.
    const CDataTable& Capabilities(const std::string& model)
    {
        // The entry is added before the read, so a model without rows is also queried just once.
        // References to unordered_map elements survive later insertions, so a returned table stays
        // valid while other models are added.
        auto [found, added] = m_capabilities.try_emplace(model);
        if (added)
        {
            CBrevaneQuery query;
            query.SetTable("TerminalCapabilities", CConstructSql::StatementSelect);
            query.AddColumn("*");
            query.AddWhereString("Model", model, "=", "AND", true);
            found->second = SelectRows(m_db, query);
        }
        return found->second;
    }

    void Report(const std::string& line)
    {
        // Without a report table the line is dropped, but the repair it describes has still been
        // made.
        if (m_report) m_report->SetString(m_report->AddRows(1), "Result", line);
    }

    void CheckMonitors(int64_t terminalId, const TerminalRows& rows, const CDataTable& capabilities)
    {
        if (rows.Find("NumberOfMonitors") < 0) return;
        const int monitors = Atoi(rows.Value("NumberOfMonitors"));
        if (monitors <= 1) return;
        const int64_t maxRow = capabilities.FindRowString("Attribute", "MAX_MONITORS");
        // A model without a MAX_MONITORS row is taken to support one monitor. With a limit of 2, a
        // terminal set to 4 monitors is lowered to 2, while one set to 2 is left as it is.
        const int limit = maxRow < 0 ? 1 : Atoi(capabilities.GetString(maxRow, "V1"));
        if (limit >= monitors) return;
        SetTerminalValue(m_db, terminalId, "NumberOfMonitors", std::to_string(limit));
        // Screens are lowered just when they exceed the new limit: with a limit of 2, 3 screens
        // become 2 and 1 stays 1.
        if (rows.Find("NumberOfScreens") >= 0 && Atoi(rows.Value("NumberOfScreens")) > limit)
            SetTerminalValue(m_db, terminalId, "NumberOfScreens", std::to_string(limit));
    }

    void CheckVideoMode(int64_t terminalId, const std::string& name, const TerminalRows& rows,
                        const CDataTable& capabilities)
    {
        if (rows.Find("VideoMode") < 0) return;
        const std::string mode = rows.Value("VideoMode");
        // A mode is valid when some VIDEO row lists exactly this text in V1. The attribute name
        // may differ in case, the mode may not.
        for (int64_t row = 0; row < capabilities.GetRowCount(); ++row)
            if (EqualNoCase(capabilities.GetString(row, "Attribute"), "VIDEO") &&
                capabilities.GetString(row, "V1") == mode)
                return;
        const std::string chosen = m_procedures.ChooseClosestVideoMode(mode, capabilities);
        // The terminal's own row is rewritten when the mode is its own. A nonzero ValueFromGroup
        // marks a mode that comes from a group, and then nothing is written here.
        if (rows.ValueFromGroup("VideoMode") == 0) SetTerminalValue(m_db, terminalId, "VideoMode", chosen);
        Report("Terminal " + name + " - Invalid Video Mode, was " + mode + ", changed to " + chosen);
    }

    void CheckModules(int64_t terminalId, const std::string& name, const CDataTable& capabilities)
    {
        CDataTable modules;
        m_procedures.ModuleList(m_db, terminalId, modules);
        for (int64_t row = 0; row < modules.GetRowCount(); ++row)
        {
            const int64_t installId = modules.GetInt64(row, "InstallId");
            const std::string modId = modules.GetString(row, "ModId");
            const bool fromGroup = modules.GetInt64(row, "FromGroup") != 0;
            // This test comes before the group and requirement tests, so a module that is not
            // installed is handled even if the terminal does not use it.
            if (m_installed.FindNoCase(modId) < 0)
            {
                // The rows are deleted by InstallId alone, not limited to this terminal, because a
                // module missing from the server is missing for all that use this installation.
                // Compare the unmet requirement below, which is removed for one terminal.
                if (m_mayRemoveUninstalled)
                    DeleteModuleRows(m_db, "[InstallId] = " + std::to_string(installId));
                else
                    GetLogFile().LogAlways("Terminal integrity check: module %s of %s kept, no modules are "
                                           "registered yet\n", modId.c_str(), name.c_str());
                continue;
            }
            // A group module that this terminal has switched off has no effect on it, so its
            // requirements and parameters are not judged.
            if (fromGroup && modules.GetInt64(row, "Use") == 0) continue;
            const std::string description = modules.GetString(row, "Description");
            // A module that fails here has been removed or has to leave the group, so its
            // parameters are not repaired.
            if (!CheckRequirements(terminalId, name, installId, modId, description, fromGroup, capabilities))
                continue;
            CheckParameters(terminalId, name, installId, description, capabilities);
        }
    }

    // False, after removing or reporting the module, at its first requirement the model lacks.
    bool CheckRequirements(int64_t terminalId, const std::string& name, int64_t installId, const std::string& modId,
                           const std::string& description, bool fromGroup, const CDataTable& capabilities)
    {
        // Just the first unmet requirement is looked at, so a module lacking two gives one report
        // line.
        const std::optional<ModuleRequirement> unmet = FirstUnmetRequirement(m_db, modId, capabilities);
        if (!unmet) return true;
        // Rows of a group module belong to more than this terminal, so it is reported for an
        // administrator to remove instead of being deleted.
        if (fromGroup)
        {
            Report("Terminal " + name + " - Module " + description + " requirement for " + unmet->attribute + " = " +
                   unmet->value + " not met. Please remove module from terminal group");
        }
        else
        {
            DeleteModuleRows(m_db, "[TermId] = " + std::to_string(terminalId) +
                                       " and [InstallId] = " + std::to_string(installId));
            Report("Terminal " + name + " - Module " + description + " Removed, Requirement for " + unmet->attribute +
                   " = " + unmet->value + " not met");
        }
        return false;
    }

    void CheckParameters(int64_t terminalId, const std::string& name, int64_t installId,
                         const std::string& description, const CDataTable& capabilities)
    {
        CDataTable parameters;
        m_procedures.ModuleParameterList(m_db, terminalId, installId, parameters);
        for (int64_t row = 0; row < parameters.GetRowCount(); ++row)
        {
            const std::string type = parameters.GetString(row, "Type");
            // These types hold free text, lists or files and are not matched against capability
            // rows. For other types the type name is itself the capability attribute to look up.
            if (type == "TEXT" || type == "LIST" || type == "FILE") continue;
            const std::string value = parameters.GetString(row, "PropValue");
            int64_t first = -1;
            bool offered = false;
            // The scan remembers the first row of the type as the replacement and stops once the
            // value is found. If a type offers "A" and "B", the value "B" is kept and "C" becomes
            // "A".
            for (int64_t c = 0; c < capabilities.GetRowCount() && !offered; ++c)
            {
                if (capabilities.GetString(c, "Attribute") != type) continue;
                if (first < 0) first = c;
                offered = capabilities.GetString(c, "V1") == value;
            }
            // With no row of this type the model says nothing about the parameter, so its value is
            // left alone.
            if (first < 0 || offered) continue;
            const std::string property = parameters.GetString(row, "PropName");
            const std::string replacement = capabilities.GetString(first, "V1");
            StoreSetting(terminalId, installId, property, replacement);
            Report("Terminal " + name + " - Module " + description + " - Property \"" + property +
                   "\" Invalid, was \"" + value + "\", changed to \"" + replacement + "\"");
        }
    }

    void StoreSetting(int64_t terminalId, int64_t installId, const std::string& property, const std::string& value)
    {
        CBrevaneQuery find;
        find.SetTable("ModuleSettings", CConstructSql::StatementSelect);
        find.AddColumn("id");
        find.AddWhereInt64("TermId", terminalId, "=", "AND");
        find.AddWhereInt64("InstallId", installId, "=", "AND");
        find.AddWhereString("PropertyName", property, "=", "AND", true);
        // The lookup is marked for the master like the write, because the choice between update
        // and insert, and the row id, must fit the data that the write will meet.
        find.ForwardToMaster = true;
        const CDataTable existing = SelectRows(m_db, find);

        CBrevaneQuery write;
        // A parameter can have a value without a row of its own for this terminal. Then a row is
        // inserted; otherwise the existing one is updated by its id, which avoids a second row for
        // the same property.
        if (existing.GetRowCount() > 0)
        {
            write.SetTable("ModuleSettings", CConstructSql::StatementUpdate);
            write.AddSetString("PropertyValue", value, true);
            write.AddWhereInt64("id", existing.GetInt64At(0, 0), "=", "AND");
        }
        else
        {
            write.SetTable("ModuleSettings", CConstructSql::StatementInsert);
            write.AddValueInt64("TermId", terminalId);
            write.AddValueInt64("InstallId", installId);
            write.AddValueString("PropertyName", property, true);
            write.AddValueString("PropertyValue", value, true);
        }
        Write(m_db, write);
    }

    CStoredProcedures& m_procedures;
    CDBThread& m_db;
    // May be null; Report is the one place that uses it.
    CDataTable* m_report;
    CStringArrayEx m_installed;
    std::unordered_map<std::string, CDataTable> m_capabilities;
    // Stays false while module registration is not done or the installed list is empty. Otherwise
    // each configured module would look uninstalled and its rows would be deleted.
    bool m_mayRemoveUninstalled = false;
};

}  // namespace

void CStoredProcedures::CheckTerminalIntegrity(CDBThread& db, const CInt64Array& terminalIds, CDataTable* report)
{
    IntegrityCheck check(*this, db, report);
    CDataTable resolved;
    // An empty id list is passed as null, which asks for all terminals rather than none.
    GetTerminalsProperties(db, terminalIds.IsEmpty() ? nullptr : &terminalIds, nullptr, resolved);

    std::unordered_map<int64_t, std::vector<int64_t>> rowsOf;
    // Starts as a copy of the request. For an empty request it is filled from the Name rows, so a
    // terminal with many attribute rows is entered once per Name row and not once per attribute.
    CInt64Array terminals = terminalIds;
    for (int64_t row = 0; row < resolved.GetRowCount(); ++row)
    {
        const int64_t id = resolved.GetInt64(row, "TerminalId");
        rowsOf[id].push_back(row);
        if (terminalIds.IsEmpty() && resolved.GetString(row, "Attribute") == "Name") terminals.Add(id);
    }
    // A requested id without resolved rows gets an empty row list here, and its lookups then give
    // their defaults. The temporary TerminalRows lives until Check returns, which is as long as it
    // is used.
    for (const int64_t id : terminals) check.Check(id, TerminalRows(resolved, rowsOf[id]));
}
