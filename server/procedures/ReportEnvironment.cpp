/*
 * Keeps one process-wide report environment; the mutex covers both calls, and each reader gets its
 * own copy.
 */
#include "ReportEnvironment.h"

#include <mutex>

namespace {

std::mutex g_mutex;
ReportEnvironment g_environment;

}  // namespace

void SetReportEnvironment(ReportEnvironment environment)
{
    std::lock_guard guard(g_mutex);
    g_environment = std::move(environment);
}

ReportEnvironment GetReportEnvironment()
{
    std::lock_guard guard(g_mutex);
    return g_environment;
}
