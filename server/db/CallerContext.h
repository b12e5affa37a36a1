#pragma once
// The account on whose behalf this thread serves a request. The RPC layer sets it for the length
// of a call after the caller has authenticated; rights are always computed from it, never from a
// name the caller sends.
#include <string>
#include <sys/types.h>

struct CCallerIdentity {
    std::string userName;
    uid_t uid = 0;
};

// The caller of the current request, or null outside a request.
const CCallerIdentity* GetCurrentCaller();

// Makes `caller` the current caller of this thread until the scope ends.
class CCallerScope {
public:
    explicit CCallerScope(CCallerIdentity caller);
    ~CCallerScope();
    CCallerScope(const CCallerScope&) = delete;
    CCallerScope& operator=(const CCallerScope&) = delete;

private:
    CCallerIdentity caller_;
    const CCallerIdentity* previous_;
};
