#pragma once
// Rights of the current caller, cached per account: the general mechanism. The derived class
// supplies the rule that turns a caller's groups into a rights mask.
#include "CallerContext.h"
#include "IdentityProvider.h"
#include "platform/HResult.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CLogFile;

class CSecurityDescriptorEx {
public:
    // Monotonic milliseconds; tests inject their own.
    using Clock = std::function<uint64_t()>;

    static constexpr uint64_t kValidForMs = 239999;

    CSecurityDescriptorEx(IIdentityProvider& provider, Clock clock);
    virtual ~CSecurityDescriptorEx() = default;
    CSecurityDescriptorEx(const CSecurityDescriptorEx&) = delete;
    CSecurityDescriptorEx& operator=(const CSecurityDescriptorEx&) = delete;

    void Lock() { lock_.lock(); }
    void UnLock() { lock_.unlock(); }

    // Rights of the caller of the current request (mask 0 and a failure code without one).
    HRESULT GetAllowedAccess(int64_t& mask);
    // A cached mask computed less than kValidForMs ago and not invalidated since.
    bool GetCachedAccess(uid_t user, int64_t& mask);

protected:
    virtual HRESULT GetTokenPermissions(const std::vector<gid_t>& groups, int64_t& mask) = 0;

    struct AccountEntry {
        std::string name;
        gid_t gid;
    };
    struct PermEntry {
        uid_t uid;
        int64_t mask;
        uint64_t lastUse;
        uint64_t validated;
        bool valid;
    };

    uint64_t Now() const { return clock_(); }
    // Under the lock: the resolved gid of a stored group name, compared exactly.
    std::optional<gid_t> FindAccount(const std::string& name) const;
    void LogLine(uint32_t category, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Marks every cached mask stale; a mask computed across an invalidation is not trusted.
    void InvalidateAllLocked();

    std::recursive_mutex lock_;
    uint64_t generation_ = 0;
    std::vector<AccountEntry> accountCache_;
    std::vector<PermEntry> rightsCache_;
    IIdentityProvider& provider_;
    Clock clock_;
    CLogFile* log_;
    uint32_t logCategory_;
};

// Milliseconds of the steady clock.
uint64_t SteadyMilliseconds();
