#include "RpcSessions.h"

#include "HexString.h"

#include <sys/random.h>

CRpcSessions::CRpcSessions(IdleLimit idleLimit, Clock clock)
    : m_idleLimit(std::move(idleLimit)), m_clock(std::move(clock))
{
}

std::string CRpcSessions::Create(CCallerIdentity caller)
{
    uint8_t bytes[32];
    if (getrandom(bytes, sizeof(bytes), 0) != ssize_t(sizeof(bytes))) return {};
    CHexString token;
    token.FormatBytes(bytes, sizeof(bytes));
    const auto now = m_clock();
    std::lock_guard guard(m_mutex);
    DropIdle(now);
    MakeRoomFor(caller.uid);
    caller.session = std::make_shared<CCallerSession>(++m_lastSession);
    m_sessions[token] = Session{std::move(caller), now};
    return token;
}

std::optional<CCallerIdentity> CRpcSessions::Find(const std::string& token)
{
    const auto now = m_clock();
    std::lock_guard guard(m_mutex);
    Session* session = Live(token, now);
    if (!session) return std::nullopt;
    session->lastUse = now;
    return session->caller;
}

bool CRpcSessions::IsLive(const std::string& token)
{
    const auto now = m_clock();
    std::lock_guard guard(m_mutex);
    return Live(token, now) != nullptr;
}

CRpcSessions::Session* CRpcSessions::Live(const std::string& token, std::chrono::steady_clock::time_point now)
{
    const auto it = m_sessions.find(token);
    if (it == m_sessions.end()) return nullptr;
    if (now - it->second.lastUse <= m_idleLimit()) return &it->second;
    m_sessions.erase(it);
    return nullptr;
}

// Forgotten tokens would otherwise stay for the life of the process.
void CRpcSessions::DropIdle(std::chrono::steady_clock::time_point now)
{
    const std::chrono::seconds limit = m_idleLimit();
    std::erase_if(m_sessions, [&](const auto& entry) { return now - entry.second.lastUse > limit; });
}

void CRpcSessions::MakeRoomFor(uid_t account)
{
    // Every session comes through here, so an account holds at most the bound: one to end at most.
    size_t held = 0;
    auto oldest = m_sessions.end();
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
        if (it->second.caller.uid != account) continue;
        ++held;
        if (oldest == m_sessions.end() || it->second.lastUse < oldest->second.lastUse) oldest = it;
    }
    if (held >= kMaxAccountSessions) m_sessions.erase(oldest);
}
