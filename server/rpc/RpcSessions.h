#pragma once
// The logged-on consoles: a random token per logon, kept with the account, a session of its own
// (CCallerSession, numbered from 1) and the time of its last use. A token unused for longer than
// the idle limit is gone, and its session with it. An account holds a few sessions at most, so
// that logons cost the account, not others. A console in use calls every few seconds, so a logon
// past the bound ends only a session whose console closed its event stream or that made no call
// for a while, and its console hears why; while every session is in use the logon is refused and
// told why.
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
    // Longer than a console's longest call (330 s) and the keep-alive after it: a session used
    // within this is in use.
    static constexpr std::chrono::minutes kInUseWindow{10};

    explicit CRpcSessions(IdleLimit idleLimit, Clock clock = &std::chrono::steady_clock::now);

    struct Logon
    {
        // 64 hex digits from 32 random bytes; empty when refused.
        std::string token;
        // Why the logon was refused, for the caller; empty when it got a token or no random
        // bytes could be had.
        std::string refusal;
    };
    Logon Create(CCallerIdentity caller);
    // The account and session of a live token, whose last use becomes now.
    std::optional<CCallerIdentity> Find(const std::string& token);
    // Whether the token is still live; its last use stays as it was.
    bool IsLive(const std::string& token);
    // Why the token's session was ended to make room for another logon; empty for any other.
    std::string WhyEnded(const std::string& token);
    // The session's console closed its event stream: the next logon past the account's bound may
    // take its place until the session is used again.
    void Release(const std::string& token);

private:
    struct Session
    {
        CCallerIdentity caller;
        std::chrono::steady_clock::time_point lastUse;
        bool released = false;
    };
    struct Ended
    {
        uid_t account;
        std::string why;
        std::chrono::steady_clock::time_point when;
    };
    using TimePoint = std::chrono::steady_clock::time_point;
    void DropIdle(TimePoint now);
    // Ends one of the account's sessions when it holds the bound already: a released one, else
    // the one unused longest when it is no longer in use; false when every one is in use.
    bool MakeRoomFor(const CCallerIdentity& caller, TimePoint now);
    void NoteEnded(const std::string& token, const CCallerIdentity& caller, bool released, TimePoint now);
    // The token's session while it is live; an idle one is dropped. Under the lock.
    Session* Live(const std::string& token, TimePoint now);

    const IdleLimit m_idleLimit;
    const Clock m_clock;
    std::mutex m_mutex;
    std::unordered_map<std::string, Session> m_sessions;
    // Tokens ended to make room, kept until they would have expired anyway (a few per account).
    std::unordered_map<std::string, Ended> m_ended;
    uint64_t m_lastSession = 0;
};
