/*
 * Answers which rights the current caller has, from a cache with one entry per uid that stays good
 * for just under four minutes. On a miss the groups are fetched and the derived class turns them
 * into a mask, both without the lock held here, and the result is stored under the lock. The
 * generation counter ties the two locked parts together: it shows whether the cache was
 * invalidated in between.
 */
#include "SecurityDescriptorEx.h"

#include "LogFile.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>

uint64_t SteadyMilliseconds()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

CSecurityDescriptorEx::CSecurityDescriptorEx(IIdentityProvider& provider, Clock clock)
    : provider_(provider), clock_(clock ? std::move(clock) : Clock(SteadyMilliseconds)), log_(&GetLogFile()),
      logCategory_(LOG_SECURITY)
{
}

void CSecurityDescriptorEx::LogLine(uint32_t category, const char* format, ...)
{
    if (!log_) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text past 1023 characters is cut. The result is logged through "%s", so percent signs in it
    // are not read as directives again.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log_->Log(category, "%s", text);
}

std::optional<gid_t> CSecurityDescriptorEx::FindAccount(const std::string& name) const
{
    for (const auto& entry : accountCache_)
        if (entry.name == name) return entry.gid;
    return std::nullopt;
}

void CSecurityDescriptorEx::InvalidateAllLocked()
{
    ++generation_;
    for (auto& entry : rightsCache_) entry.valid = false;
}

bool CSecurityDescriptorEx::GetCachedAccess(uid_t user, int64_t& mask)
{
    std::lock_guard guard(lock_);
    const uint64_t now = Now();
    for (auto& entry : rightsCache_) {
        if (entry.uid != user) continue;
        // An entry 239999 ms old still counts, one of 240000 ms does not.
        if (entry.valid && now - entry.validated <= kValidForMs) {
            entry.lastUse = now;
            mask = entry.mask;
            return true;
        }
        break;
    }
    mask = 0;
    return false;
}

HRESULT CSecurityDescriptorEx::GetAllowedAccess(int64_t& mask)
{
    mask = 0;
    const CCallerIdentity* caller = GetCurrentCaller();
    if (!caller) {
        LogLine(logCategory_, "CSecurityDescriptorEx::GetAllowedAccess() impersonation failed %x\n",
                unsigned(E_ACCESSDENIED));
        return E_ACCESSDENIED;
    }
    if (GetCachedAccess(caller->uid, mask)) return S_OK;
    uint64_t generation;
    {
        std::lock_guard guard(lock_);
        // Must be read before the groups are fetched, or an invalidation during the look-up would
        // go unnoticed.
        generation = generation_;
    }

    // Group look-ups go to NSS, which may ask a directory server: never under the lock.
    const auto groups = provider_.GetGroups(*caller);
    if (!groups) {
        LogLine(logCategory_, "CSecurityDescriptorEx::GetAllowedAccess() GetTokenUserSID failed %x\n",
                unsigned(E_FAIL));
        return E_FAIL;
    }
    int64_t computed = 0;
    // An override that uses FindAccount has to take the lock itself.
    const HRESULT hr = GetTokenPermissions(*groups, computed);

    std::lock_guard guard(lock_);
    const uint64_t now = Now();
    // After an invalidation in between, the entry is stored as not valid: this caller still gets
    // the mask, the next request computes it anew.
    const PermEntry entry{caller->uid, computed, now, now, generation == generation_};
    auto it = std::find_if(rightsCache_.begin(), rightsCache_.end(),
                           [&](const PermEntry& e) { return e.uid == caller->uid; });
    if (it == rightsCache_.end()) {
        rightsCache_.push_back(entry);
    } else {
        *it = entry;
    }
    mask = computed;
    return hr;
}
