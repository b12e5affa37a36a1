#pragma once
// Server synchronisation as the server manager starts, checks and stops it: the partner links'
// manager on the manager's databases, settings and consoles.
#include "ServerParts.h"

#include <memory>

std::unique_ptr<ISyncManager> MakeSyncPart();
