#pragma once
#include <array>
#include <cstdint>
#include <string>

// A write's place in one server's journal of writes: the journal's origin and the write's number.
// Seq 0: no place.
struct SyncJournalPlace
{
    std::string origin;
    uint64_t seq = 0;
};

// The places a configuration change carries: its sender's, and for a replayed write the place it
// has with the server that first acknowledged it.
using SyncChangePlaces = std::array<SyncJournalPlace, 2>;
