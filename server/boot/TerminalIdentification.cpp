/*
 * Answers the questions a booting terminal raises and makes the few record changes that follow
 * from the answers. Each database function runs its own query with bound values and keeps nothing
 * between calls, so two calls may see different data. A missing row counts as "no", or as settings
 * that are all off. The Terminals table holds one row per attribute, which is why a takeover needs
 * an update for the MAC and another for the model.
 */
#include "TerminalIdentification.h"

#include "BoundStatement.h"
#include "DataTable.h"
#include "Int64Array.h"
#include "StoredProcedures.h"

#include <algorithm>

UnknownTerminalSettings ReadUnknownTerminalSettings(CDBThread& db)
{
    CDataTable row;
    RunBound(db, "Select AllowUnknown, UnknownPassword, AutoCreate, Replacement from BrevaneConfig limit 1", {},
             {.result = &row});
    UnknownTerminalSettings settings;
    if (row.GetRowCount() == 0) return settings;
    settings.allowUnknown = row.GetInt64(0, "AllowUnknown") != 0;
    settings.password = row.GetString(0, "UnknownPassword");
    settings.autoCreate = row.GetInt64(0, "AutoCreate") != 0;
    settings.replacement = row.GetInt64(0, "Replacement") != 0;
    return settings;
}

bool IsTerminalLocked(CDBThread& db, int64_t terminalId)
{
    CDataTable result;
    RunBound(db, "Select LockedBy from Locks where [table]='Terminals' and object=?", {std::to_string(terminalId)},
             {.result = &result});
    // The existence of a row is what counts; who holds the lock is not looked at.
    return result.GetRowCount() > 0;
}

bool IsAutoCreatePossible(CDBThread& db)
{
    // Checked first, so the template is not searched for while the setting is off.
    if (!ReadUnknownTerminalSettings(db).autoCreate) return false;
    CDataTable result;
    RunBound(db, "Select TerminalId from Terminals where Attribute='Name' and Value='Default' limit 1", {},
             {.result = &result});
    return result.GetRowCount() > 0;
}

bool IsModelInCatalogue(CDBThread& db, const std::string& model)
{
    CDataTable result;
    RunBound(db, "Select 1 from TerminalCapabilities where Model=? limit 1", {model},
             {.result = &result, .cachedFrom = {"TerminalCapabilities"}});
    return result.GetRowCount() > 0;
}

void AddUnknownTerminal(CDBThread& db, const std::string& mac, const std::string& model)
{
    // Keeps a repeated boot from adding rows. The row already there stays as it is, including the
    // model it was registered with.
    if (HasUnknownTerminal(db, mac)) return;
    RunBound(db, "Insert into UnknownTerminals (Mac, Model) values (?, ?)", {mac, model}, {.forwardToMaster = true});
}

bool HasUnknownTerminal(CDBThread& db, const std::string& mac)
{
    CDataTable result;
    RunBound(db, "Select id from UnknownTerminals where Mac=? limit 1", {mac}, {.result = &result});
    return result.GetRowCount() > 0;
}

void DeleteUnknownTerminals(CDBThread& db, const std::string& mac)
{
    RunBound(db, "Delete from UnknownTerminals where Mac=?", {mac});
}

namespace {

// A model without a manufacturer row is shown as "Unknown", so the notice can be built for models
// outside the catalogue too.
std::string ModelMaker(CDBThread& db, const std::string& model)
{
    CDataTable result;
    RunBound(db, "Select V1 from TerminalCapabilities where Model=? and Attribute='MANUFACTURER' limit 1", {model},
             {.result = &result});
    return result.GetRowCount() > 0 ? result.GetStringAt(0, 0) : "Unknown";
}

}  // namespace

std::vector<std::string> ReplacementNotice(CDBThread& db, const std::string& replacedName, const std::string& oldModel,
                                           const std::string& model)
{
    return {replacedName + " is a " + ModelMaker(db, oldModel) + " : " + oldModel + ".",
            "This Terminal is a " + ModelMaker(db, model) + " : " + model + ".",
            "This terminal may not boot correctly.",
            "Please check the terminal properties in Corviskline.",
            "To cancel this operation, reboot the terminal now..."};
}

void ReplaceTerminalRecord(CDBThread& db, int64_t targetId, const std::string& mac, const std::string& model)
{
    // An update changes only rows that exist: the MAC and Model rows of the target must already be
    // there, as none is inserted.
    RunBound(db, "Update Terminals set Value=? where Attribute='MAC' and TerminalId=?", {mac, targetId},
             {.forwardToMaster = true});
    RunBound(db, "Update Terminals set Value=? where Attribute='Model' and TerminalId=?", {model, targetId},
             {.forwardToMaster = true});
    CInt64Array ids;
    ids.Add(targetId);
    // Runs after both updates because it has to see the new model. It takes a list of ids, here
    // with the target alone.
    CStoredProcedures().CheckTerminalIntegrity(db, ids, nullptr);
}

bool SameSecret(const std::string& a, const std::string& b)
{
    // Starting at 1 for unequal lengths is needed because the shorter text is padded with zeros
    // below: "ab" and "ab" plus a zero byte would otherwise compare equal.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const size_t length = std::max(a.size(), b.size());
    // Runs over the longer text without leaving early, so the place of the first difference does
    // not show in the time taken.
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        // Differences are gathered with OR, so a later match cannot clear an earlier mismatch: 'a'
        // against 'b' leaves 3 for good.
        difference |= static_cast<unsigned char>(x ^ y);
    }
    return difference == 0;
}
