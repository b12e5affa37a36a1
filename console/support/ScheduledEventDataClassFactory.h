#pragma once
// Builds the event object of the right kind for a `ScheduledEvents` row and rewrites the row's
// procedure, parameters or SQL from it.
#include "ScheduledEventData.h"

class CServer;

class CScheduledEventDataClassFactory
{
public:
    // Looks the object's kind up on the server; a vanished object gives a plain event, kind 0.
    std::unique_ptr<CScheduledEventData> CreateFromRow(CServer* server, CDataTable& table, int64_t row) const;
    std::unique_ptr<CScheduledEventData> CreateForKind(CDataTable& table, int64_t row, int nodeKind) const;
    // Replaces the list's events with one per row; the row count.
    int64_t CreateAll(CDataTable& table, CScheduledEventDataArray& list, int nodeKind) const;
};
