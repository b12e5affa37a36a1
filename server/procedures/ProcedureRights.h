#pragma once
// The right bits that procedures require (the rights catalogue's masks); administration
// (kRightAdminister) and installing files (kRightInstallFiles) come with the table policies.
#include "TablePolicy.h"

#include <cstdint>

constexpr int64_t kRightRead = 0x1;
constexpr int64_t kRightWrite = 0x2;
// "Connect": without it a console may only ask who it is and what it may do.
constexpr int64_t kRightConnect = kRightRead | kRightWrite;
constexpr int64_t kRightResetSessions = 0x40;
constexpr int64_t kRightEditTerminals = 0x200;
constexpr int64_t kRightCreateTerminals = 0x400;
constexpr int64_t kRightKillProcesses = 0x1000;
constexpr int64_t kRightRebootTerminalServers = 0x4000;
constexpr int64_t kRightCreateUsers = 0x10000;
constexpr int64_t kRightCreateTerminalServers = 0x40000;
constexpr int64_t kRightEditUsers = 0x80000;
constexpr int64_t kRightEditTerminalServers = 0x200000;

// Any one of them lets a caller check account credentials: the rights of those who store them.
constexpr int64_t kCredentialRights = kRightAdminister | kRightCreateUsers | kRightEditUsers |
                                      kRightCreateTerminalServers | kRightEditTerminalServers;
