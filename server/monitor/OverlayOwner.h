#pragma once
// The display client (TerminalServerGroups row) that owns a camera overlay.
#include <cstdint>

class CDBThread;

// The owning group's id, or -1 without an owner that exists.
int64_t GetOverlayOwnerGroup(CDBThread& db, int64_t overlayId);
