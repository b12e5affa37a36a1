#pragma once
// The configuration lines a terminal receives at boot, built afresh from its effective attributes,
// its configured modules, the server-wide tables and the server's firmware.
#include <cstdint>

class CConfigurationServer;
class CDataTable;
class CStringArrayEx;

// Appends the lines in their fixed order. properties: GetTerminalProperties rows (its UseContextKey
// becomes "NO" when context keys are not allowed); modules: ModuleList rows. False when the build
// stops (no BrevaneConfig row, a main monitor outside the port mapping): the lines appended so far
// stay, but none may be sent.
bool BuildTerminalConfiguration(CConfigurationServer& server, int64_t terminalId, CDataTable& properties,
                                const CDataTable& modules, CStringArrayEx& lines, bool contextKeysAllowed);
