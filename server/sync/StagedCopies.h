#pragma once
// The configuration copies partners exchange through the staging folder "tmp/": the one a slave
// receives from its master, installed under the master's file name, and the online copies a master
// makes for its slaves. A kill while one is made, checked or installed leaves it there, perhaps with
// the journal or log SQLite kept beside it.
#include <string>

inline constexpr const char* kReceivedCopyName = "Corviskline.db";
inline constexpr const char* kSentCopyPrefix = "sync-copy-";

// Deletes every such copy with SQLite's files beside it (at the start, when none is under way).
void RemoveUnfinishedStagedCopies(const std::string& installDirectory);
