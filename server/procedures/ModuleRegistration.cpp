/*
 * Keeps one process-wide check that may be replaced at any time.
 */
#include "ModuleRegistration.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::function<bool()> g_check;

}  // namespace

void SetModuleRegistrationCheck(std::function<bool()> check)
{
    std::lock_guard guard(g_mutex);
    g_check = std::move(check);
}

bool ModulesRegisteredThisStart()
{
    std::function<bool()> check;
    {
        // Only the copy is taken under the lock, so a check that calls SetModuleRegistrationCheck
        // cannot deadlock.
        std::lock_guard guard(g_mutex);
        check = g_check;
    }
    return check && check();
}
