#pragma once
// How a statement or script a peer asked for ended: its return code and error text. They follow
// the result of the answer, where a peer that does not know them stops reading; an answer without
// them reads as success.
#include <cstdint>
#include <string>

class CSyncPayloadReader;
class CSyncPayloadWriter;

struct SyncOutcome
{
    int32_t resultCode = 0;
    std::string errorText;
};

void WriteOutcome(CSyncPayloadWriter& writer, const SyncOutcome& outcome);
// Reads what is left of the answer after its result.
SyncOutcome ReadOutcome(CSyncPayloadReader& reader);
