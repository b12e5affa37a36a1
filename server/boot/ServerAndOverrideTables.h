#pragma once
// The in-memory tables from which a terminal's or user's display-client lines are built, loaded once
// per configuration. Each is the caller's; a failed query leaves its table empty.
#include <cstdint>
#include <string>

class CDataTable;
class CDBThread;

struct ServerAndOverrideTables
{
    // "TerminalServers": Id, Name (the host name), IPAddress, Disabled of every server; indexed on Id.
    CDataTable& terminalServers;
    // "GroupOverrides": the overrides of the group that supplies the display clients; empty when
    // the object supplies its own. Indexed on OverrideObjectId.
    CDataTable& groupOverrides;
    // "Overrides": the object's own overrides, indexed on OverrideObjectId.
    CDataTable& overrides;
    // "VirtualIdTable": every VMObjectIdMap row.
    CDataTable& virtualIds;
    // "VirtualObjectTable": the Name, HostName and IPAddress rows of VMObject.
    CDataTable& virtualObjects;
};

// objectType "Terminal" or "User"; groupId is the object's own id when it supplies its display clients.
void LoadServerAndOverrideTables(CDBThread& db, const std::string& objectType, int64_t objectId, int64_t groupId,
                                 const ServerAndOverrideTables& tables);
