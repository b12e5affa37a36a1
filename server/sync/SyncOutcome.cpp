#include "SyncOutcome.h"

#include "SyncPayload.h"

void WriteOutcome(CSyncPayloadWriter& writer, const SyncOutcome& outcome)
{
    writer.U32(static_cast<uint32_t>(outcome.resultCode)).Text(outcome.errorText);
}

SyncOutcome ReadOutcome(CSyncPayloadReader& reader)
{
    SyncOutcome outcome;
    if (reader.Remaining() < sizeof(uint32_t)) return outcome;
    outcome.resultCode = static_cast<int32_t>(reader.U32());
    outcome.errorText = reader.Text(false);
    return outcome;
}
