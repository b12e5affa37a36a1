#pragma once
// The server's connection to its history database: measurements and the event log. It opens,
// versions and tracks changes as the configuration database does, with its own schema, no runtime
// tables, its own fetch text and table policies, and notifications that carry database index 1.
#include "BVDB.h"

class CBVHistDB : public CBVDB
{
public:
    CBVHistDB();

    // The change table, the version row, HistoricalData and EventHistory.
    int CreateTables() override;
    int CreateRuntimeTables(CSqlConn* conn) override;
    // None.
    const std::vector<IndexDefinition>& StoredIndexes() const override;
    // Version 1 gains EventHistory.Severity; every older version is then stamped current.
    int Upgrade(int storedVersion, std::string& errorText) override;
};
