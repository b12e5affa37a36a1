#pragma once
// The members of one access group (`Permissions` rows), with the terminals and users that belong
// through a group that is a member: those are shown, marked "Temp", and never stored.
#include "ConfigurationTable.h"

class CPermissionGroupMembersConfiguration : public CConfigurationTable
{
public:
    explicit CPermissionGroupMembersConfiguration(CServer* server = nullptr);

    void SetAccessGroup(int64_t groupId);
    // The new row's temporary id.
    int64_t AddMember();
    void Load();
    // Whether the object's own permissions are its own, not its group's.
    bool IsEditable(const std::string& objectType, int64_t objectId);
    int Save();

    int64_t GroupId = -1;
};
