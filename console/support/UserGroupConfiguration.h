#pragma once
// A user group: a user whose rows its members can inherit.
#include "UserConfiguration.h"

class CUserGroupConfiguration : public CUserConfiguration
{
public:
    CUserGroupConfiguration(CServer* server, const TREEITEMDATA& item, int64_t parentId);
    CUserGroupConfiguration(CServer* server, int64_t parentId);
};
