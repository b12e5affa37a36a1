/*
 * Keeps one process-wide flag in a relaxed atomic, which orders no other memory.
 */
#include "SecurityGroupsSwitch.h"

#include <atomic>

namespace {

std::atomic<bool> g_enabled{true};

}  // namespace

bool SecurityGroupsEnabled() { return g_enabled.load(std::memory_order_relaxed); }

void SetSecurityGroupsEnabled(bool enabled) { g_enabled.store(enabled, std::memory_order_relaxed); }
