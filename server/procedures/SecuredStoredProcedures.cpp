/*
 * Finds a procedure's handler by name and settles whose rights it runs under. Execute hands the
 * handler this object, and the permission methods answer from the run-as identity once SetRunAs
 * was called, otherwise from the caller of the current request.
 */
#include "SecuredStoredProcedures.h"

#include "CallerContext.h"
#include "CallerPermissions.h"
#include "ProcedureCall.h"
#include "ProcedureTable.h"
#include "TablePolicy.h"

CSecuredStoredProcedures::CSecuredStoredProcedures(CBrevaneSecurity& security) : m_security(security) {}

CSecuredStoredProcedures::CSecuredStoredProcedures() : CSecuredStoredProcedures(GetBrevaneSecurity()) {}

void CSecuredStoredProcedures::SetRunAs(int64_t mask, std::string userName)
{
    m_runAs = true;
    m_runAsMask = mask;
    m_runAsUser = std::move(userName);
}

void CSecuredStoredProcedures::SetRunAsScheduler()
{
    SetRunAs(kAllRights, "system");
    m_scheduler = true;
}

int64_t CSecuredStoredProcedures::GetPermissions(std::string* userName)
{
    // `userName` is left as it was here, so a default the caller put in it stands; HasPermission
    // does overwrite it.
    if (m_runAs) return m_runAsMask;
    return GetCallerPermissions(m_security, userName);
}

bool CSecuredStoredProcedures::HasPermission(int64_t required, std::string* userName)
{
    if (!m_runAs) return HasCallerPermission(m_security, required, userName);
    if (userName) *userName = m_runAsUser;
    // Every required bit must be held: a mask of 0x1 fails a required 0x3, because 0x1 & 0x3 is
    // 0x1.
    return (m_runAsMask & required) == required;
}

std::string CSecuredStoredProcedures::ActingUserFromInput(const std::string& named) const
{
    if (m_scheduler) return named;
    if (m_runAs && !m_runAsUser.empty()) return m_runAsUser;
    const CCallerIdentity* caller = GetCurrentCaller();
    return caller ? caller->userName : std::string();
}

bool CSecuredStoredProcedures::Execute(CDBThread& db, const std::string& name, CDataTable& input, CDataTable& output)
{
    const ProcedureEntry* procedure = FindProcedure(name);
    if (!procedure) return true;
    CProcedureCall call{*this, db, input, output};
    procedure->run(call);
    return true;
}
