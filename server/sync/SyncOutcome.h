#pragma once
// How a statement or script a peer asked for ended: its return code and error text. They follow
// the result of the answer, where a peer that does not know them stops reading; an answer without
// them reads as success.
#include <cstdint>
#include <string>

class CSyncPayloadReader;
class CSyncPayloadWriter;

// What a slave's caller reads when its write could not go to the master (or reached a server that
// is master no more) or was not confirmed.
inline constexpr const char* kNotSynchronisedText =
    "Not synchronized with the master server: the change was not made";
inline constexpr const char* kUnconfirmedText =
    "The master server did not confirm the change: the link was lost or no answer came in time";

struct SyncOutcome
{
    int32_t resultCode = 0;
    std::string errorText;
};

// The database could not take the change, whatever the change: its file, its room or its memory
// failed (full, read-only, I/O, damaged), or this server's own bounds stopped it (interrupted, a
// value past its "SqlMaxValueBytes"). A statement's own error (a constraint, a syntax error) is
// not one: the master may have met it too.
bool IsStorageFailure(int resultCode);

void WriteOutcome(CSyncPayloadWriter& writer, const SyncOutcome& outcome);
// Reads what is left of the answer after its result.
SyncOutcome ReadOutcome(CSyncPayloadReader& reader);
