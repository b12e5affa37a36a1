#pragma once
// The old Terminals table, one wide row per terminal or terminal group, becomes attribute rows,
// tree rows and permission rows. A member's "~" (take the group's setting) becomes the group's
// UseGroupValue when every member inherits, else the group's value copied into the members that do.
#include "AssocArray.h"
#include "DataTable.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class CDBThread;

class CTerminalConversion
{
public:
    CTerminalConversion(CDBThread& database, const AssocArray& old, std::function<void()> progress);

    // Converts and saves; nothing is written when the tables cannot be prepared.
    void Run();

    // The first non-empty texts among the old rows, as they stand.
    const std::string& NameServerDomain() const { return m_nameServerDomain; }
    const std::string& SearchDomain() const { return m_searchDomain; }
    const std::string& NameServer() const { return m_nameServer; }

    // How one old column becomes attributes (TerminalConversion.cpp).
    enum class Kind;
    struct Conversion;

private:
    bool Prepare();
    void KeepUniqueRows(const AssocArray& old);
    void FindParents();
    void CutParentLoops();
    void CollectNameServers();
    void ConvertRow(int row);
    void ConvertColumn(int row, int column, const Conversion& conversion);
    void ConvertServers(int row, int column);
    void ApplyGroupRule(int row, int column, const std::string& attribute, const std::string& value,
                        bool groupMayImpose);
    // The built Terminals row of an attribute of a converted old row; -1 when there is none.
    int64_t AttributeRow(int row, const std::string& attribute) const;
    void SetValue(int row, const std::string& attribute, const std::string& value);
    void CopyUseGroupValue(int row, const std::string& from, const std::string& to);
    const std::string& Cell(int row, const char* column) const;
    void SaveTree();

    CDBThread& m_database;
    std::function<void()> m_progress;
    AssocArray m_old;
    std::unordered_map<std::string, int> m_oldColumns;
    // Per old column, how it converts; null for columns that are not converted.
    std::vector<const Conversion*> m_conversions;
    std::vector<int64_t> m_ids;
    // The old row of each row's parent, -1 at the top.
    std::vector<int> m_parents;
    // Members by the exact text of their GROUP cell.
    std::unordered_map<std::string, std::vector<int>> m_members;
    std::unordered_map<std::string, int> m_lastRowByName;

    CDataTable m_attributeSet;
    std::unordered_map<std::string, int64_t> m_attributeOffsets;
    CDataTable m_terminals, m_tree, m_permissions, m_terminalServers, m_managementServers;
    int64_t m_valueColumn = -1, m_useGroupValueColumn = -1, m_terminalIdColumn = -1;
    int64_t m_unrestricted = 0;
    // Where each old row's attributes start in m_terminals; -1 until it is converted.
    std::vector<int64_t> m_firstAttributeRow;

    std::string m_nameServerDomain, m_searchDomain, m_nameServer;
};
