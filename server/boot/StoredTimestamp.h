#pragma once
// The stored date-time of the runtime tables (an OLE date's 64 bits in an integer column).
#include <cstdint>

// Now plus the seconds.
int64_t StoredTimestampIn(int64_t seconds);
