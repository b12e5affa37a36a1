#include "TftpService.h"

#include "BVDBMgr.h"
#include "EventHistory.h"
#include "EventLogWriter.h"
#include "StoredTimestamp.h"
#include "TftpRuntimeRecords.h"
#include "TftpServer.h"

namespace {

// Boot status and multicast failures in the terminal runtime tables, the failed download in the
// event history, and the server's event log.
class CTftpRecords final : public CTftpRuntimeRecords
{
public:
    void AddFailedDownload(const std::string& description) override
    {
        CBVDBMgr& manager = GetBVDBMgr();
        manager.AddEventHistory(manager.GetHistoryDB(), "System", "TFTP", "File Download Failed", "system", 0, "system",
                                "", description, StoredTimestampIn(0));
    }
    void WriteEventLog(int type, const std::string& text) override { ::WriteEventLog(type, text); }
};

class CTftpService final : public ITftpService
{
public:
    void StartTftpThread(CDBThread& database, bool rereadSettings) override
    {
        if (!m_server) {
            CServerFiles* files = GetBVDBMgr().GetServerFiles();
            if (!files) return;
            m_server = std::make_unique<CTftpServer>(files->Firmware(), m_records, GetBVDBMgr().InstallDirectory);
        }
        m_server->StartTftpThread(database, rereadSettings);
    }
    void ReadTftpSettings(CDBThread& database) override
    {
        if (m_server) m_server->ReadTftpSettings(database);
    }
    bool ListenerRestartDue() override { return m_server && m_server->ListenerRestartDue(); }
    void Stop() override
    {
        if (m_server) m_server->Stop();
    }

private:
    CTftpRecords m_records;
    // Made at the first start, when the manager's files exist.
    std::unique_ptr<CTftpServer> m_server;
};

}  // namespace

std::unique_ptr<ITftpService> CreateTftpService() { return std::make_unique<CTftpService>(); }
