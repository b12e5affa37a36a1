#pragma once
// How far each server's journal of writes has reached a configuration: one row per origin with the
// sequence number of its last write applied here. The rows travel with every copy of the
// database, so a server that gives way replays onto the master exactly the writes its copy lacks.
// They are this group's bookkeeping, not configuration: never replicated nor compared.
#include <cstdint>
#include <string>

class CDBThread;
struct sqlite3;

void CreateJournalMarks(CDBThread& db);
// 0 when the configuration holds no write of the origin.
uint64_t ReadJournalMark(CDBThread& db, const std::string& origin);
void WriteJournalMark(CDBThread& db, const std::string& origin, uint64_t seq);
// The same row through an open connection, inside its transaction when one is open; SQLite's
// result (0 for no place).
int WriteJournalMark(sqlite3* db, const std::string& origin, uint64_t seq);
// The same row in a database copy about to leave for a partner; false when it could not be written.
bool MarkDatabaseCopy(const std::string& path, const std::string& origin, uint64_t seq);
