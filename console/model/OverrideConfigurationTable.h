#pragma once
// The `ConfigurationOverride` rows of one object, seen through one override object at a time
// (a terminal's settings per display client).
#include "DataTable.h"

#include <string>

class CServer;

class COverrideConfigurationTable : public CDataTable
{
public:
    explicit COverrideConfigurationTable(CServer* server = nullptr) : Server(server) {}
    virtual ~COverrideConfigurationTable() = default;

    void SetObject(const std::string& type, int64_t id);
    void Load();
    int Save();
    void SetOverrideObject(const std::string& type, int64_t id);
    // Searches only the selected rows.
    int64_t FindAttribute(const std::string& attribute) const;
    void SetAttribute(const std::string& attribute, const std::string& value);
    void RemoveAttribute(const std::string& attribute);
    const CTableRowArray& GetSelectedRows() const { return SelectedRows; }

    CServer* Server = nullptr;
    std::string ObjectType;
    int64_t ObjectId = -1;
    std::string OverrideObjectType;
    int64_t OverrideObjectId = -1;
    CTableRowArray SelectedRows;

private:
    void Select();
};
