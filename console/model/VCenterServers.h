#pragma once
// The vCenter servers the server mirrors: `VMServer` attribute rows turned into one row per
// server with `ServerId`, `Type` and `Name`.
class CDataTable;
class CServer;

// False, with no rows, when the query fails or finds nothing.
bool LoadVCenterServers(CServer* server, CDataTable& servers);
