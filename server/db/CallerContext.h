#pragma once
// The account on whose behalf this thread serves a request. The RPC layer sets it for the length
// of a call after the caller has authenticated; rights are always computed from it, never from a
// name the caller sends.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

// What the server keeps for one logged-on console while its session lives: its number, which owns
// its file transfers, and the error text of its last statement.
class CCallerSession {
public:
    explicit CCallerSession(uint64_t id) : id_(id) {}
    uint64_t Id() const { return id_; }
    void SetLastError(std::string text);
    std::string LastError() const;

private:
    const uint64_t id_;
    mutable std::mutex mutex_;
    std::string lastError_;
};

struct CCallerIdentity {
    CCallerIdentity() = default;
    CCallerIdentity(std::string name, uid_t id) : userName(std::move(name)), uid(id) {}

    std::string userName;
    uid_t uid = 0;
    // The console session the call came with; null for callers inside the server.
    std::shared_ptr<CCallerSession> session;
    // A partner server runs a change judged where it was first made (a master's change on its
    // slave, a write replayed onto the master): the caller's rights hold, its bounds do not.
    bool partner = false;
    // Called on the caller's thread each time its change met a lock another connection holds,
    // before it is tried again.
    std::function<void()> onHeld;
};

// The caller of the current request, or null outside a request.
const CCallerIdentity* GetCurrentCaller();
// The session of the current request, or null when it has none.
CCallerSession* GetCurrentSession();
// The current request is a console caller's own, not a partner server's run of a change: the
// bounds, turns and time limit meant for console callers apply to it.
bool ServesConsoleCaller();
// The current request is a partner server's run of a change.
bool ServesPartnerChange();
// Tells the current caller that its change met a lock another connection holds.
void NoteCallerHeld();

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
