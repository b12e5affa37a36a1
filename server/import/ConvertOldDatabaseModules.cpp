// Modules configured on terminals and groups. A group's instance that some members switch off or
// configure differently is given to each direct child that does not switch it off.
#include "ConvertOldDatabase.h"

#include "BrevaneQuery.h"
#include "DataTable.h"
#include "ImportQueries.h"
#include "ImportValues.h"

#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

using InstanceOwner = std::pair<int64_t, int64_t>;

// Decides which object gets which module instance and fills the two new tables, one Convert call
// per row of the old module table. The constructor indexes all rows first, because the decision
// about one row depends on rows that may stand later in the file. The old arrays and new tables
// are held by reference, so they have to outlive this object.
class ModuleRows
{
public:
    ModuleRows(const AssocArray& used, const AssocArray& values, const CDataTable& types, const CDataTable& tree,
               CDataTable& modules, CDataTable& settings)
        : m_used(used), m_values(values), m_modules(modules), m_settings(settings)
    {
        for (int64_t row = 0; row < types.GetRowCount(); ++row)
            m_types.emplace(types.GetInt64(row, "TerminalId"), types.GetString(row, "Value"));
        // A repeated id keeps its first parent, as emplace does not overwrite, while m_children
        // records the id under the parent of each of its rows.
        for (int64_t row = 0; row < tree.GetRowCount(); ++row) {
            const int64_t id = tree.GetInt64(row, "TerminalId"), parent = tree.GetInt64(row, "ParentId");
            m_parents.emplace(id, parent);
            m_children[parent].push_back(id);
        }
        for (int row = 0; row < used.GetRowCount(); ++row) {
            const InstanceOwner key{Instance(used, row), Owner(used, row)};
            m_instances.insert(key);
            // Counted per instance over all owners, groups included; IsUniform takes the group's
            // own row off again.
            if (used.GetValue("Use", row) == "NO") {
                m_switchedOff.insert(key);
                ++m_offCount[used.GetValue("InstID", row)];
            }
        }
        for (int row = 0; row < values.GetRowCount(); ++row) {
            m_valueOwners[values.GetValue("InstID", row)].insert(values.GetValue("TermID", row));
            m_valueRows[Instance(values, row)].push_back(row);
        }
    }

    void Convert(int row)
    {
        const int64_t owner = Owner(m_used, row);
        // Old owner numbers lie one below the ids in the new database: TermID 4 is object 5. Going
        // back from an object or parent id to an owner therefore subtracts 1.
        const int64_t object = owner + 1;
        const auto type = m_types.find(object);
        // An owner without a type row in the new database gets no modules.
        if (type == m_types.end()) return;
        const int64_t instance = Instance(m_used, row);
        const std::string module = m_used.GetValue("ModID", row);
        if (IsUniform(row, type->second == "Group")) {
            const auto parent = m_parents.find(object);
            const int64_t parentOwner = (parent == m_parents.end() ? 0 : parent->second) - 1;
            // The parent has its own row of this instance.
            if (m_instances.count({instance, parentOwner})) return;
            Add(object, module, instance, parentOwner, owner);
            return;
        }
        // With children 8 and 9, a "NO" row of owner 7 leaves out child 8, and only child 9 gets
        // the instance. A group without children adds nothing.
        for (int64_t child : m_children[object])
            if (!m_switchedOff.count({instance, child - 1})) Add(child, module, instance, owner, child - 1);
    }

private:
    static int64_t Instance(const AssocArray& table, int row) { return OldNumber(table.GetValue("InstID", row)); }
    static int64_t Owner(const AssocArray& table, int row) { return OldNumber(table.GetValue("TermID", row)); }

    // Every member takes the group's instance unchanged (texts compared exactly).
    bool IsUniform(int row, bool isGroup)
    {
        if (!isGroup) return true;
        const std::string instance = m_used.GetValue("InstID", row);
        const int ownOff = m_used.GetValue("Use", row) == "NO" ? 1 : 0;
        // A "NO" on the group and on one member counts 2, and 2 - 1 = 1 is left, so the instance
        // is not uniform. The group's own "NO" alone leaves 0 and passes.
        if (m_offCount[instance] - ownOff > 0) return false;
        const std::string termId = m_used.GetValue("TermID", row);
        // One value row of another owner is enough to split the instance up; an instance without
        // value rows passes.
        for (const std::string& owner : m_valueOwners[instance])
            if (owner != termId) return false;
        return true;
    }

    void Add(int64_t object, const std::string& module, int64_t instance, int64_t ownerA, int64_t ownerB)
    {
        // Taken before the row is added, so an empty table starts at 0. The settings rows below
        // carry the same number, which ties them to their module.
        const int64_t installId = m_modules.GetRowCount();
        const int64_t row = m_modules.AddRows(1);
        m_modules.SetInt64(row, "InstallId", installId);
        m_modules.SetString(row, "ModId", module);
        m_modules.SetInt64(row, "TermId", object);
        // The counter of a new object starts at 0, so its modules are numbered 1, 2, 3 in the
        // order they are added.
        m_modules.SetInt64(row, "Order", ++m_orders[object]);
        m_modules.SetInt64(row, "Used", 1);

        // Names in first-seen order; a later row of a name wins.
        std::vector<std::string> names;
        std::unordered_map<std::string, std::string> values;
        // Rows Port=1, Host=a, Port=2 give Port 2, then Host a. Row order alone decides, not which
        // of the two owners set the value.
        for (int valueRow : m_valueRows[instance]) {
            const int64_t owner = Owner(m_values, valueRow);
            if (owner != ownerA && owner != ownerB) continue;
            const std::string name = m_values.GetValue("PropName", valueRow);
            if (!values.count(name)) names.push_back(name);
            values[name] = m_values.GetValue("PropValue", valueRow);
        }
        for (const std::string& name : names) {
            const int64_t setting = m_settings.AddRows(1);
            m_settings.SetInt64(setting, "InstallId", installId);
            m_settings.SetString(setting, "PropertyName", name);
            m_settings.SetInt64(setting, "TermId", object);
            m_settings.SetString(setting, "PropertyValue", values[name]);
        }
    }

    const AssocArray& m_used;
    const AssocArray& m_values;
    CDataTable& m_modules;
    CDataTable& m_settings;
    std::unordered_map<int64_t, std::string> m_types;
    std::unordered_map<int64_t, int64_t> m_parents;
    std::unordered_map<int64_t, std::vector<int64_t>> m_children;
    // Ordered sets, because the standard library has no hash for a pair.
    std::set<InstanceOwner> m_instances, m_switchedOff;
    std::unordered_map<std::string, int> m_offCount;
    std::unordered_map<std::string, std::unordered_set<std::string>> m_valueOwners;
    std::unordered_map<int64_t, std::vector<int>> m_valueRows;
    std::unordered_map<int64_t, int64_t> m_orders;
};

}  // namespace

// Terminals and Tree are read from the database, so they have to be filled before this runs:
// without type rows, Convert adds nothing.
void CConvertOldDatabase::ConvertModules(CDBThread& database)
{
    AssocArray used, values;
    ReadOldTable("Used Modules", used);
    if (used.GetRowCount() == 0) return;
    ReadOldTable("Modules Values", values);

    CDataTable modules, settings, types, tree;
    if (!LoadImportSchema(database, modules, "ConfiguredModules") ||
        !LoadImportSchema(database, settings, "ModuleSettings"))
        return;
    CBrevaneQuery query;
    query.SetTable("Terminals", CConstructSql::StatementSelect);
    query.AddColumn("TerminalId");
    query.AddColumn("Attribute");
    query.AddColumn("Value");
    query.AddWhereString("Attribute", "Type", "=", "", true);
    ReadImportRows(database, query, "Terminals", types);
    ReadWholeTable(database, "Tree", tree);

    ModuleRows rows(used, values, types, tree, modules, settings);
    for (int row = 0; row < used.GetRowCount(); ++row) rows.Convert(row);
    SaveImportTable(database, modules, "ConfiguredModules", true);
    SaveImportTable(database, settings, "ModuleSettings", false);
}
