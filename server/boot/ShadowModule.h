#pragma once
// Terminals that a display client of type "VNC" makes shadowable get the shadow module.
#include <cstdint>

class CDataTable;
class CDBThread;

// One of the ids in the terminal's own TerminalServerGroup value (not an inherited one) names a
// display client whose GroupType is exactly "VNC".
bool InShadowGroup(CDBThread& db, const CDataTable& properties);
// Appends the TERM_SHADOW row (install id 0, no download) to ModuleList rows; missing columns are added.
void AddShadowModule(CDataTable& modules, int64_t terminalId);
