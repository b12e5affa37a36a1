/*
 * Holds one process-wide services object behind a mutex and gives the answers that apply while no
 * server has installed its own: events and refresh requests are dropped, and commands and
 * enumeration report false.
 */
#include "ProcedureServices.h"

#include "LogFile.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::shared_ptr<CProcedureServices> g_services;

}  // namespace

void CProcedureServices::AddEventHistory(const std::string&, const ProcedureEvent&) {}

bool CProcedureServices::SendMonitorCommandByName(const std::string&, MonitorCommand, int32_t, const std::string&)
{
    return false;
}

bool CProcedureServices::SendMonitorCommandById(int64_t, MonitorCommand, int32_t, const std::string&) { return false; }

bool CProcedureServices::EnumerateTerminalServers(const std::string&, std::vector<std::string>&)
{
    GetLogFile().LogAlways("Terminal server enumeration is not available\n");
    return false;
}

CServerFiles* CProcedureServices::ServerFiles() { return nullptr; }

void CProcedureServices::RequestRefresh() {}

void SetProcedureServices(std::shared_ptr<CProcedureServices> services)
{
    std::lock_guard guard(g_mutex);
    g_services = std::move(services);
}

std::shared_ptr<CProcedureServices> GetProcedureServices()
{
    std::lock_guard guard(g_mutex);
    // An empty slot, at first use or after a null was set, is filled here under the lock. The
    // returned shared_ptr keeps the object alive for its holder even if another is installed
    // meanwhile.
    if (!g_services) g_services = std::make_shared<CProcedureServices>();
    return g_services;
}
