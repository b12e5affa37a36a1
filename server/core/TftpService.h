#pragma once
// The server manager's TFTP part: the TFTP server of server/boot on the manager's firmware store,
// install folder and event logs.
#include "ServerParts.h"

#include <memory>

std::unique_ptr<ITftpService> CreateTftpService();
