#include "TablePolicy.h"

#include <sqlite3.h>
#include <strings.h>

namespace {

// Requirement for delete/insert, update and read/select; every other action needs nothing.
uint64_t Require(int action, uint64_t create, uint64_t modify, uint64_t read)
{
    switch (action) {
    case SQLITE_DELETE:
    case SQLITE_INSERT: return create;
    case SQLITE_UPDATE: return modify;
    case SQLITE_READ:
    case SQLITE_SELECT: return read;
    default: return 0;
    }
}

// Rows only the server itself writes (it runs as "System"): commands carry the issuer's rights,
// and mail goes out through the configured relay. Callers may read and delete them. Runtime rows
// of this server, never replicated.
uint64_t PolicyServerWritten(int a, const char*, const char*)
{
    switch (a) {
    case SQLITE_DELETE: return kNotReplicated | 0x2;
    case SQLITE_INSERT:
    case SQLITE_UPDATE: return kNotReplicated | uint64_t(kAllRights);
    case SQLITE_READ:
    case SQLITE_SELECT: return kNotReplicated | 0x1;
    default: return kNotReplicated;
    }
}

}  // namespace

bool NoCaseLess::operator()(const std::string& a, const std::string& b) const
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

uint64_t PolicyAdministration(int a, const char*, const char*) { return Require(a, 0x10, 0x10, 0x1); }
uint64_t PolicyModules(int a, const char*, const char*) { return Require(a, 0x200, 0x200, 0x1); }
uint64_t PolicyTerminals(int a, const char*, const char*) { return Require(a, 0x400, 0x200, 0x1); }
uint64_t PolicyLocks(int a, const char*, const char*) { return Require(a, 0x2, 0x2, 0x1); }
uint64_t PolicyUsers(int a, const char*, const char*) { return Require(a, 0x10000, 0x80000, 0x1); }
uint64_t PolicyPermissions(int a, const char*, const char*) { return Require(a, 0x2, 0x2, 0x1); }
uint64_t PolicyTerminalServers(int a, const char*, const char*) { return Require(a, 0x40000, 0x200000, 0x1); }
uint64_t PolicyManagementServers(int a, const char*, const char*) { return Require(a, 0x10, 0x10, 0x1); }
uint64_t PolicyDisplayClients(int a, const char*, const char*) { return Require(a, 0x20000, 0x100000, 0x1); }
uint64_t PolicySchedule(int a, const char*, const char*) { return Require(a, 0x400000, 0x400000, 0x1); }
uint64_t PolicyCameras(int a, const char*, const char*) { return Require(a, 0x2000000, 0x4000000, 0x1); }
uint64_t PolicyVMware(int a, const char*, const char*) { return Require(a, 0x10000000, 0x20000000, 0x1); }
uint64_t PolicyTerminalCommands(int a, const char*, const char*) { return Require(a, 0x2, 0x2, 0x1); }
uint64_t PolicyFree(int, const char*, const char*) { return 0; }

// The audit history: every caller reads and adds events, only administrators (and the server's
// purge) change or remove them.
uint64_t PolicyEventHistory(int a, const char*, const char*)
{
    return a == SQLITE_DELETE || a == SQLITE_UPDATE ? 0x10 : 0;
}
uint64_t PolicyNotReplicated(int, const char*, const char*) { return kNotReplicated; }

PolicyMap ConfigurationPolicies()
{
    PolicyMap map;
    const auto add = [&map](TablePolicy policy, std::initializer_list<const char*> tables) {
        for (const char* t : tables) map[t] = policy;
    };
    add(PolicyAdministration, {"AccessGroups", "BrevaneConfig", "SystemConfig", "BrevanePermissions"});
    add(PolicyModules, {"ConfiguredModules", "ModuleSettings"});
    add(PolicyTerminals, {"Terminals", "Tree"});
    add(PolicyLocks, {"Locks"});
    add(PolicyUsers, {"Users", "UserTree"});
    add(PolicyPermissions, {"Permissions"});
    add(PolicyTerminalServers, {"TerminalServers"});
    add(PolicyManagementServers, {"CorvisklineServers"});
    add(PolicyDisplayClients, {"TerminalServerGroups", "OverlayOwner", "Overlays"});
    add(PolicySchedule, {"ScheduledEvents"});
    add(PolicyCameras, {"Cameras", "CameraTree"});
    add(PolicyVMware, {"VMServer"});
    add(PolicyTerminalCommands, {"TerminalCommands", "UnknownTerminals"});
    add(PolicyServerWritten, {"VMCommands", "EmailMessages"});
    add(PolicyFree, {"TerminalData", "ArpTable", "ConfigurationOverride", "TerminalArp", "ObjectIdMap",
                     "triggerdata", "temptriggerdata"});
    return map;
}

PolicyMap HistoryPolicies()
{
    return PolicyMap{{"EventHistory", PolicyEventHistory},
                     {"triggerdata", PolicyFree},
                     {"temptriggerdata", PolicyFree},
                     {"HistoricalData", PolicyNotReplicated}};
}

bool IsReplicatedTable(const PolicyMap& policies, const std::string& table)
{
    const auto it = policies.find(table);
    return it != policies.end() && (it->second(SQLITE_INSERT, table.c_str(), nullptr) & kNotReplicated) == 0;
}

uint64_t WriteRequirement(const PolicyMap& policies, const std::string& table)
{
    const auto it = policies.find(table);
    if (it == policies.end()) return 0x2;
    return (it->second(SQLITE_DELETE, table.c_str(), nullptr) | it->second(SQLITE_INSERT, table.c_str(), nullptr)) &
           ~kNotReplicated;
}
