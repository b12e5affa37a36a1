#pragma once
// The attribute rows (node id, Attribute, Value) of one object in one server table, and the
// creation of a new object's tree row together with this console's lock on it.
#include "DataTable.h"

#include <string>

class CServer;

class CPropertyTable : public CDataTable
{
public:
    explicit CPropertyTable(CServer* server = nullptr);
    CPropertyTable(std::string tableName, CServer* server);
    virtual ~CPropertyTable() = default;

    void ResetColumns();
    void SetNodeId(int64_t id);
    int64_t GetNodeId() const { return NodeId; }
    int64_t FindAttribute(const std::string& name) const;
    std::string GetValue(const std::string& name) const;
    // Only an attribute the table holds is set.
    void SetValue(const std::string& name, const std::string& value);
    void DeleteRowsOf(int64_t value);
    bool Lock(bool force);
    bool Unlock(bool force);

    // Node id -1 loads every row of the table.
    virtual void Load();
    // As CConfigurationTable::Save: the marks stay after a refused batch.
    virtual int Save();
    // The new object's id, locked by this console; -1 when the server gave no row.
    virtual int64_t InsertNewObject(const std::string& treeTable, const std::string& parentColumn, int64_t parentId);
    virtual void LoadDefaults() {}

    CServer* Server = nullptr;
    std::string TableName;
    int64_t NodeId = -1;
    std::string KeyColumn = "nodeid";
    std::string AttributeColumn = "Attribute";
    std::string ValueColumn = "Value";
};
