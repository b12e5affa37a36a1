#include "Brevane.h"

#include "BrevaneSecurity.h"
#include "BrevaneWindow.h"
#include "CallerContext.h"
#include "CallerPermissions.h"
#include "DataTable.h"
#include "LogFile.h"
#include "ProcedureRights.h"
#include "ServiceModule.h"
#include "SharedQueryScope.h"

namespace {

constexpr int32_t kVersion = 13;
constexpr auto kSharedQueryWait = std::chrono::milliseconds(2000);

struct BuiltInRight
{
    const char* name;
    int64_t mask;
};

const BuiltInRight kBuiltInRights[] = {
    {"Read", 0x1},
    {"Write", 0x2},
    {"Create", 0x10070400},
    {"Edit", 0x20380200},
    {"Terminal Server Admin", 0x7040},
};

bool Holds(int64_t mask, int64_t required) { return (mask & required) == required; }

}  // namespace

CBrevane::CBrevane(const std::atomic<bool>& startingFlag, CBrevaneSecurity& security)
    : m_starting(startingFlag), m_security(security)
{
    // An ended stream takes its registrations along, so the next console on its slot starts clean.
    m_sinks.SetUnadviseHook([this](int32_t cookie) { m_callbackMap.RemoveCookie(uint32_t(cookie)); });
    m_sinks.SetAdmission([this] { return MayConnect(); });
}

CBrevane::~CBrevane()
{
    m_sinks.SetUnadviseHook(nullptr);
    m_sinks.SetAdmission(nullptr);
    std::lock_guard guard(m_sharedQueryMutex);
    m_sharedQuery.Finalize();
}

void CBrevane::FinalConstruct()
{
    m_ready = true;
    PostToBrevaneWindow(WM_OBJECT_CREATED, 0, LPARAM(this));
}

void CBrevane::OnWindowClose()
{
    {
        CSharedQueryScope scope(*this);
        m_sharedQuery.Finalize();
    }
    m_ready = false;
}

bool CBrevane::IsServing() const { return !m_starting && m_ready; }

bool CBrevane::MayConnect() { return HasCallerPermission(kRightConnect); }

uint32_t CBrevane::GetConsoleCount()
{
    if (!IsServing()) return 0;
    std::lock_guard guard(m_lock);
    return uint32_t(m_sinks.GetLiveCount());
}

int64_t CBrevane::GetCallerPermissions(std::string* name) { return ::GetCallerPermissions(m_security, name); }

bool CBrevane::HasCallerPermission(int64_t required, std::string* name)
{
    return Holds(GetCallerPermissions(name), required);
}

bool CBrevane::LockSharedQuery(std::optional<std::chrono::milliseconds> limit)
{
    const auto deadline = limit ? std::chrono::steady_clock::now() + *limit : std::chrono::steady_clock::time_point::max();
    for (;;) {
        const auto left = deadline - std::chrono::steady_clock::now();
        const auto slice = limit ? std::min<std::chrono::steady_clock::duration>(left, kSharedQueryWait) : kSharedQueryWait;
        if (m_sharedQueryMutex.try_lock_for(slice)) break;
        if (limit && std::chrono::steady_clock::now() >= deadline) return false;
    }
    return true;
}

void CBrevane::UnlockSharedQuery()
{
    m_sharedQueryMutex.unlock();
}

HRESULT CBrevane::GetPermissions(std::vector<std::string>& permissions)
{
    CDataTable roles;
    CBrevaneSecurity::GetRoles(roles);
    const int64_t mask = GetCallerPermissions();
    permissions.clear();
    for (int row = 0; row < roles.GetRowCount(); ++row)
        if (Holds(mask, roles.GetInt64(row, "MaskValue"))) permissions.push_back(roles.GetString(row, "MaskString"));
    for (const auto& right : kBuiltInRights)
        if (Holds(mask, right.mask)) permissions.push_back(right.name);
    return S_OK;
}

HRESULT CBrevane::Version(int32_t& version)
{
    if (!IsServing()) return BREVANE_E_NOTREADY;
    version = kVersion;
    return S_OK;
}

HRESULT CBrevane::GetLastErrorMsg(std::string& msg)
{
    if (!MayConnect()) return BREVANE_S_ACCESSDENIED;
    // A console reads the error of its own last statement, never another console's.
    if (const CCallerSession* session = GetCurrentSession()) {
        msg = session->LastError();
        return S_OK;
    }
    try {
        CSharedQueryScope scope(*this);
        msg = m_sharedQuery.GetErrorText();
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CBrevane::GetComUserName(std::string& username)
{
    std::string name;
    if (!HasCallerPermission(1, &name)) return BREVANE_S_ACCESSDENIED;
    username = name;
    return S_OK;
}

HRESULT CBrevane::GetConnectionCount(uint32_t& count)
{
    if (!IsServing()) return BREVANE_E_NOTREADY;
    try {
        std::lock_guard guard(m_lock);
        count = uint32_t(m_sinks.GetSlotCount());
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}
