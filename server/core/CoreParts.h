#pragma once
// The server parts the core builds from the modules below it: TFTP, the 2031 listener and its
// connection slots, the partner links, the integrity check, the old configuration's import and
// the disabled terminal servers' broadcast.
struct CServerParts;

void InstallCoreParts(CServerParts& parts);
