/*
 * Sorts SQLite result codes into storage failures and the rest, and carries a code with its error
 * text in a message, written and read in the same order.
 */
#include "SyncOutcome.h"

#include "SyncPayload.h"

#include <sqlite3.h>

bool IsStorageFailure(int resultCode)
{
    // The low byte is the primary code: SQLITE_IOERR_READ (266) counts as SQLITE_IOERR (10).
    switch (resultCode & 0xff)
    {
    case SQLITE_PERM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_NOLFS:
    case SQLITE_NOTADB:
    case SQLITE_INTERRUPT:
    case SQLITE_TOOBIG: return true;
    default: return false;
    }
}

void WriteOutcome(CSyncPayloadWriter& writer, const SyncOutcome& outcome)
{
    writer.U32(static_cast<uint32_t>(outcome.resultCode)).Text(outcome.errorText);
}

SyncOutcome ReadOutcome(CSyncPayloadReader& reader)
{
    SyncOutcome outcome;
    // No room for a code leaves the default 0.
    if (reader.Remaining() < sizeof(uint32_t)) return outcome;
    outcome.resultCode = static_cast<int32_t>(reader.U32());
    outcome.errorText = reader.Text(false);
    return outcome;
}
