#pragma once
// The `Permissions` rows (object type, object id, access group) of one object, or of every
// object, with the server's access groups.
#include "ConfigurationTable.h"
#include "TableIdArray.h"

class CObjectPermissions : public CConfigurationTable
{
public:
    explicit CObjectPermissions(CServer* server = nullptr);

    void ApplyFilter();
    void LoadAccessGroups();
    void LoadAll();
    void Load(const std::string& type, int64_t id, bool includeSystem);
    // A row for "Unrestricted"; none when system groups are left out or the server has no such
    // group (a row naming no group would refer to nothing).
    void AddDefaultGroup(const std::string& type, int64_t id);
    std::string GetGroupName(int64_t groupId) const;
    void SetObjectId(int64_t id);
    void SetGroups(const CTableIdArray& ids);
    void FindRows(const std::string& type, int64_t id, CTableRowArray& rows) const;
    void GetGroups(const std::string& type, int64_t id, CTableIdArray& ids) const;
    void GetGroupsSplit(const std::string& type, int64_t id, CTableIdArray& assigned, CTableIdArray& unassigned) const;
    void CopyFrom(const std::string& type, int64_t id, const CObjectPermissions& other, bool includeSystem);

    std::string ObjectType;
    int64_t ObjectId = -1;
    CDataTable AccessGroups;
    bool LoadAllObjects = true;
    bool IncludeSystem = true;
};
