#pragma once
// The question asked when another console holds the lock of a terminal server, display client,
// overlay, camera or vCenter server: Yes takes the lock over.
#include <string>

class CServer;

enum class LockedObject
{
    TerminalServer,
    DisplayClient,
    Overlay,
    Camera,
    VCenterServer,
};

// True on Yes; the name goes in place of %s. A lock refused because the server's connection is
// gone is no other console's: that is said instead, and false; a removed server gives false.
bool AskTakeOverLock(const CServer* server, LockedObject object, const std::string& name, unsigned icon = 0);
