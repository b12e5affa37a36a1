#pragma once
// A vCenter object node's row of `VMObjectIdMap`, and the queuing of a command on it.
#include <cstdint>
#include <optional>
#include <string>

class CDataTable;
class CServer;

struct VMObjectRef
{
    int64_t serverId = 0;
    std::string objectType;
    std::string objectId;
};

// None when the node id has no row.
std::optional<VMObjectRef> LookUpVMObject(CServer& server, int64_t id);
// False when the node id has no row: nothing is queued then.
bool QueueVMCommand(CServer& server, int64_t id, const std::string& command, const CDataTable* parameters, bool wait);
