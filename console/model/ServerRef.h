#pragma once
// A server connection held past an event: the user may remove the server from the console
// meanwhile, which frees it.
#include "WeakRef.h"

class CServer;

std::weak_ptr<const void> LifetimeOf(const CServer* server);

using CServerRef = CWeakRef<CServer>;
