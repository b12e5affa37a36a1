#pragma once
// The server's terminal servers with their scheduled events: address checks, the display clients
// holding a server, and the save that also takes removed servers out of the terminals.
#include "EventScheduleConfiguration.h"
#include "ServerConfiguration.h"
#include "TableIdArray.h"

#include <map>
#include <vector>

class CTerminalServerConfiguration : public CServerConfiguration
{
public:
    explicit CTerminalServerConfiguration(CServer* server = nullptr);

    void SetServer(CServer* server);
    void ResetQuery();
    void Load();
    // 0 when the server took the new servers, the schedule and the list's batch, else the first
    // failure's code; a failure takes the servers it inserted out again, their schedules with them.
    int Save();
    bool IsInUse(int64_t id);
    // True, with the message, when another terminal server has the edited row's address.
    bool CheckDuplicateAddress(const CDataTable& edited, int64_t id, std::string& message) const;
    bool Validate(const CDataTable& edited, int64_t id, std::string& message) const;
    // Appends the display clients whose column equals the value and that hold the server.
    void FindGroupsContaining(bool skip, int64_t id, const std::string& column, const std::string& value,
                              CTableIdArray& ids);

    CEventScheduleTerminalServerConfiguration Schedule;
    // By server id: the display clients whose member lists lose that server at the next save.
    std::map<int64_t, CTableIdArray> LeavingGroups;

private:
    struct CreatedServer
    {
        int64_t temporary;
        int64_t id;
        // The schedule's rows that moved with it.
        std::vector<int64_t> events;
    };
    // One INSERT per new server; its schedule rows move to the id it got.
    int InsertNewServers(std::vector<CreatedServer>& created);
    void TakeBackCreated(const std::vector<CreatedServer>& created, bool scheduleSaved);
    // One UPDATE of TerminalServers per display client that loses a server.
    void RemoveServersFromGroups();
};
