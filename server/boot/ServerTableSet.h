#pragma once
// The five terminal-server tables of one terminal or user configuration, owned together and
// shared by all of its display clients.
#include "DataTable.h"
#include "ServerAndOverrideTables.h"

#include <cstdint>
#include <string>

struct ServerTableSet
{
    CDataTable terminalServers;
    CDataTable groupOverrides;
    CDataTable overrides;
    CDataTable virtualIds;
    CDataTable virtualObjects;

    void Load(CDBThread& db, const std::string& objectType, int64_t objectId, int64_t groupId)
    {
        LoadServerAndOverrideTables(db, objectType, objectId, groupId,
                                    {terminalServers, groupOverrides, overrides, virtualIds, virtualObjects});
    }
};
