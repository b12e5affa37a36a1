/*
 * Guards the current services with one mutex and hands out shared ownership, so a caller's copy
 * stays valid after a replacement.
 */
#include "SyncServices.h"

#include <mutex>

namespace {

std::mutex& ServicesLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<CSyncServices>& Installed()
{
    static std::shared_ptr<CSyncServices> services = std::make_shared<CStandaloneSync>();
    return services;
}

}  // namespace

std::shared_ptr<CSyncServices> GetSyncServices()
{
    std::lock_guard lock(ServicesLock());
    return Installed();
}

std::shared_ptr<CSyncServices> InstallSyncServices(std::shared_ptr<CSyncServices> services)
{
    if (!services) services = std::make_shared<CStandaloneSync>();
    std::lock_guard lock(ServicesLock());
    // The swap leaves the replaced services in the parameter, ready to return.
    Installed().swap(services);
    return services;
}
