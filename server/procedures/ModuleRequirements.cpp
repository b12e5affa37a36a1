/*
 * Reads a module's requirement rows and searches the capability rows for each, stopping at the
 * first that none meets.
 */
#include "ModuleRequirements.h"

#include "BrevaneQuery.h"
#include "DataTable.h"
#include "ProcedureSelect.h"

std::optional<ModuleRequirement> FirstUnmetRequirement(CDBThread& db, const std::string& modId,
                                                       const CDataTable& capabilities)
{
    CBrevaneQuery query;
    query.SetTable("ModuleRequirements", CConstructSql::StatementSelect);
    query.AddColumn("Attribute");
    query.AddColumn("Value");
    query.AddWhereString("ModId", modId, "=", "AND", true);
    const CDataTable requirements = SelectKeptRows(db, query, {"ModuleRequirements"});
    for (int64_t r = 0; r < requirements.GetRowCount(); ++r)
    {
        ModuleRequirement requirement{requirements.GetString(r, "Attribute"), requirements.GetString(r, "Value")};
        bool met = false;
        // One row must match both fields: capabilities A=1 and B=2 do not meet the requirement
        // A=2. Without capability rows, the first requirement is already unmet.
        for (int64_t c = 0; c < capabilities.GetRowCount() && !met; ++c)
            met = capabilities.GetString(c, "Attribute") == requirement.attribute &&
                  capabilities.GetString(c, "V1") == requirement.value;
        if (!met) return requirement;
    }
    return std::nullopt;
}
