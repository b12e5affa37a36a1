#pragma once
// The logged-on consoles: a random token per logon, kept with the account, a session of its own
// (CCallerSession, numbered from 1) and the time of its last use. A token unused for longer than
// the idle limit is gone, and its session with it. An account holds a few sessions at most: its
// logon past them ends its least recently used one, so that logons cost the account, not others.
#include "CallerContext.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

class CRpcSessions
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Asked at each check, so that a changed setting holds for the sessions there are.
    using IdleLimit = std::function<std::chrono::seconds()>;

    static constexpr size_t kMaxAccountSessions = 16;

    explicit CRpcSessions(IdleLimit idleLimit, Clock clock = &std::chrono::steady_clock::now);

    // A new token (64 hex digits from 32 random bytes); empty when no random bytes could be had.
    std::string Create(CCallerIdentity caller);
    // The account and session of a live token, whose last use becomes now.
    std::optional<CCallerIdentity> Find(const std::string& token);
    // Whether the token is still live; its last use stays as it was.
    bool IsLive(const std::string& token);

private:
    struct Session
    {
        CCallerIdentity caller;
        std::chrono::steady_clock::time_point lastUse;
    };
    void DropIdle(std::chrono::steady_clock::time_point now);
    // Ends the account's least recently used session when it holds the bound already.
    void MakeRoomFor(uid_t account);
    // The token's session while it is live; an idle one is dropped. Under the lock.
    Session* Live(const std::string& token, std::chrono::steady_clock::time_point now);

    const IdleLimit m_idleLimit;
    const Clock m_clock;
    std::mutex m_mutex;
    std::unordered_map<std::string, Session> m_sessions;
    uint64_t m_lastSession = 0;
};
