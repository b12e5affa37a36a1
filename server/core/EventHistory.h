#pragma once
// Rows of the history database's EventHistory table: the option that lets an event family be
// written, the row's statement, and the time stamp its callers pass (DateToTimestamp of an OLE date).
#include <cstdint>
#include <string>

class CDataTable;
class CDBThread;

struct EventHistoryRow
{
    std::string parameter;
    std::string value;
    std::string objectType;
    int64_t objectId = 0;
    std::string objectName;
    std::string user;
    std::string description;
    int64_t timestamp = 0;
};

// True for "system" in any case; otherwise the settings row's column of that name (any case),
// read as an integer, must be non-zero. No row or no such column is off.
bool IsSystemEventOption(const std::string& option);
bool IsEventOptionOn(const CDataTable& settings, const std::string& option);

// Inserts the row on the history thread and waits. `forward` offers it to the master first and
// lets the master replicate it; without it the row stays on this server. 0 once written, else
// the statement's error.
int InsertEventHistory(CDBThread& history, const EventHistoryRow& row, bool forward);
