#pragma once
// One terminal server being edited: a copy of its row and its scheduled events, committed back
// into the list it came from.
#include "DataTable.h"
#include "EventScheduleConfiguration.h"
#include "TableIdArray.h"

#include <map>
#include <string>

class CServer;
class CTerminalServerConfiguration;

class CTerminalServerData : public CDataTable
{
public:
    explicit CTerminalServerData(CServer* server = nullptr);

    void Attach(CTerminalServerConfiguration* configuration, int64_t serverId);
    void Commit();
    bool CheckDuplicateAddress(std::string& message) const;
    bool Validate(std::string& message) const;
    void FindGroupsContaining(bool skip, const std::string& column, const std::string& value, CTableIdArray& ids);

    CTerminalServerConfiguration* Configuration = nullptr;
    CEventScheduleTerminalServerConfiguration Schedule;
    // -1 for a new server.
    int64_t ListRow = -1;
    int64_t ServerId = -1;
    // By capability column: the display clients the user agreed this server leaves when that
    // capability stays cleared; Commit hands them to the list's save.
    std::map<std::string, CTableIdArray> LeavingGroups;
};
