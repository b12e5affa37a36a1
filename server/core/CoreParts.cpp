/*
 * Fills the server's parts struct with concrete implementations, some from factory functions and
 * some built in place. The two adapters in the unnamed namespace hold no state: each call goes
 * straight on to the thread data array or to a stored-procedure object made for that call.
 */
#include "CoreParts.h"

#include "OldConfigImportPart.h"
#include "ServerParts.h"
#include "StoredProcedures.h"
#include "SyncPart.h"
#include "TerminalIntegrityPart.h"
#include "TerminalListenerPart.h"
#include "TftpService.h"
#include "ThreadDataArray.h"

#include <memory>
#include <string>

namespace {

// The 2031 listener's table of connection slots.
class CConnectionSlots final : public IConnectionSlots
{
public:
    bool RenameTerminal(int64_t terminalId, const std::string& name) override
    {
        return GetThreadDataArray().RenameTerminal(terminalId, name);
    }
    void MarkAllForRefresh() override { GetThreadDataArray().MarkAllForRefresh(); }
};

class CDisabledTerminalServers final : public IDisabledTerminalServers
{
public:
    void BroadcastDisabledTerminalServers(CDBThread& database) override
    {
        CStoredProcedures().BroadcastDisabledTerminalServers(database);
    }
};

}  // namespace

// Assigns these members only; whatever else the struct holds stays as it was.
void InstallCoreParts(CServerParts& parts)
{
    parts.tftp = CreateTftpService();
    parts.authListener = MakeTerminalListener();
    parts.sync = MakeSyncPart();
    parts.integrity = std::make_unique<CTerminalIntegrityPart>();
    parts.import = std::make_unique<COldConfigImportPart>();
    // The adapters look up their targets when called, not when built.
    parts.connections = std::make_unique<CConnectionSlots>();
    parts.disabledServers = std::make_unique<CDisabledTerminalServers>();
}
