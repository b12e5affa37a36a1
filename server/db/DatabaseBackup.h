#pragma once
// An online copy of a database thread's file, made while the thread keeps serving: SQLite's backup
// runs in slices, each one request of the thread, so other requests run between them. The copy is
// written through the header VFS into a temporary file beside the target, checked, synced and
// renamed into place (mode 0600), so a failed or damaged copy never replaces an older one.
#include <sqlite3.h>

#include <functional>
#include <string>

class CDBThread;

// Pages copied per request.
constexpr int kBackupSlicePages = 256;

// What the copy is for: kept (checked and synced), or sent to a partner at once and deleted, which
// checks what it receives itself.
enum class BackupUse { Kept, Sent };

// 0 when the target holds a checked copy; SQLite's code otherwise (SQLITE_CORRUPT when the copy
// fails its integrity check), the target then left as it was.
// onCopied, when given, runs on the database thread in the turn that completes the copy.
int BackupDatabase(CDBThread& thread, const std::string& target, const std::function<void()>* onCopied = nullptr,
                   BackupUse use = BackupUse::Kept);

// A copy of the connection's main database, made at once on the connection's own thread and placed
// as BackupDatabase places its copy, without the integrity check: the source is the live database
// itself. A file in WAL mode whose log a checkpoint writes back whole is copied as it lies by the
// kernel (its blocks shared where the file system can); otherwise page by page. 0, or SQLite's code with the
// target left as it was.
int CopyDatabasePages(sqlite3* source, const std::string& target);
