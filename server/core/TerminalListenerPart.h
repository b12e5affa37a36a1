#pragma once
// The TCP 2031 listener as the server manager starts it, on the manager's settings, events and
// configuration database.
#include "ServerParts.h"

#include <memory>

std::unique_ptr<IAuthListener> MakeTerminalListener();
