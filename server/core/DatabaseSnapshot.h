#pragma once
// A consistent copy of a live database for one download: made online into the staging folder
// under a name nobody can guess, opened, and removed from the folder at once, so that only the
// open file holds it and nothing is left behind however the download ends.
#include "FilePtr.h"

class CDBThread;
class CInstallDirectory;

// Null when the copy cannot be made or opened.
FilePtr TakeDatabaseSnapshot(CDBThread& database, const CInstallDirectory& folder);
