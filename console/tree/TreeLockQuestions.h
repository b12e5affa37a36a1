#pragma once
// The question asked when another console holds the lock of a terminal server, display client,
// overlay, camera or vCenter server: Yes takes the lock over.
#include <string>

enum class LockedObject
{
    TerminalServer,
    DisplayClient,
    Overlay,
    Camera,
    VCenterServer,
};

// True on Yes; the name goes in place of %s.
bool AskTakeOverLock(LockedObject object, const std::string& name, unsigned icon = 0);
