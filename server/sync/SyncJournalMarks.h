#pragma once
// Which writes of each server's journal a configuration holds: runs of sequence numbers per
// origin. A write may reach a server by more than one path (replayed by the server that first
// acknowledged it, relayed in another server's replay) and in any order, so only the write itself
// counts as applied, never a higher one of the same origin. The rows travel with every copy of
// the database, so a server that gives way replays onto the master exactly the writes its copy
// lacks. They are this group's bookkeeping, not configuration: never replicated nor compared.
#include "SyncJournalPlace.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CDBThread;
struct sqlite3;

// First and last sequence number of a run of writes, both included.
using SyncSeqRun = std::pair<uint64_t, uint64_t>;

// Creates the table; marks an earlier version kept (one highest number per origin) become a run
// from the first write.
void CreateJournalMarks(CDBThread& db);
// True when the configuration holds that very write.
bool IsWriteApplied(CDBThread& db, const SyncJournalPlace& place);
// The origin's writes the configuration holds, in order.
std::vector<SyncSeqRun> AppliedRuns(CDBThread& db, const std::string& origin);
// Notes the write through an open connection, inside its transaction when one is open; SQLite's
// result (0 for no place).
int WriteJournalMark(sqlite3* db, const SyncJournalPlace& place);
// Notes the origin's writes up to `seq` in a database copy about to leave for a partner, all but
// those of `notHeld` (in order): the copy holds the others. False when it could not be written.
bool MarkDatabaseCopy(const std::string& path, const std::string& origin, uint64_t seq, const std::vector<uint64_t>& notHeld);
