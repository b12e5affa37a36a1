#pragma once
// The server's access groups (`AccessGroups`): look-up by name, and saves that give new groups
// their ids and take a deleted group's memberships with it.
#include "ConfigurationTable.h"

class CPermissionGroupConfiguration : public CConfigurationTable
{
public:
    explicit CPermissionGroupConfiguration(CServer* server = nullptr);

    // The first row of the name, ignoring case, or -1.
    int64_t FindByName(const std::string& name) const;
    bool DeletePermissions(int64_t groupId);
    // Every change: deletions, then the new rows one by one (each gets its id), then the rest.
    int Save();
    // Only the row of the id: a new row is inserted and gets its real id (returned), a changed
    // row is updated. Pending deletions stay for Save. -1 when the server refused the row.
    int64_t SaveRow(int64_t id);
};
