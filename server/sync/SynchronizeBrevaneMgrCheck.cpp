// The consistency-check thread the manager owns: its reads and repairs go to the mirror peer and
// never fall back to this server's own database.
#include "SynchronizeBrevaneMgr.h"

#include "DBThread.h"
#include "DataTable.h"

#include <vector>

namespace {

constexpr int64_t kAllRightsMask = 0x7FFFFFFFFFFFFFFF;

}  // namespace

SyncCheckEnvironment CSynchronizeBrevaneMgr::CheckEnvironment()
{
    SyncCheckEnvironment environment;
    environment.synchronisedMaster = [this] { return IsMaster() && m_status == kSyncSynchronized; };
    environment.readPeer = [this](CSqlQuery& query, CDataTable& rows) {
        return SubmitQuery(query, &rows, "System", kAllRightsMask, false) == 0;
    };
    // Asking for the statements' results makes the peer answer, so the repair is known to have run.
    environment.writePeer = [this](const CStringArrayEx& statements) {
        std::vector<CDataTable> tables(statements.size());
        DataTableList results;
        for (CDataTable& table : tables) results.push_back(&table);
        return SubmitMultipleQueries(statements, &results, "System", kAllRightsMask) == 0;
    };
    environment.addEvent = [this](const std::string& parameter, const std::string& value, const std::string& description) {
        m_env.core.AddSystemEvent("System", parameter, value, description);
    };
    environment.clock = m_env.checkClock;
    return environment;
}

void CSynchronizeBrevaneMgr::StartCheckThread(CDBThread& db)
{
    std::lock_guard lock(m_startMutex);
    if (StartsNothing() || m_checkThread.IsRunning()) return;
    m_checkThread.SetDatabase(db);
    m_checkThread.StartIfStopped();
}
