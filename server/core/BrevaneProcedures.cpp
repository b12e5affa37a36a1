// The server object's stored procedures, Tcl scripts and VMware data requests.
#include "Brevane.h"

#include "DBThread.h"
#include "DataTable.h"
#include "ProcedureRights.h"
#include "SecuredStoredProcedures.h"

#include <stdexcept>

namespace {

// EvalTcl flags, as for SqlQuery.
constexpr uint8_t kRunHereOnly = 0x01;
constexpr uint8_t kForce = 0x02;

}  // namespace

HRESULT CBrevane::execute(const std::string& funcname, const std::string& inparams, std::string& result)
{
    if (!IsServing()) return BREVANE_E_NOTREADY;
    if (!MayConnect()) return BREVANE_S_ACCESSDENIED;
    // Without the object lock: a procedure shares nothing of the object, its statements are ordered
    // by the database thread, and a slow one must not hold every other console's calls.
    CDataTable input, output;
    if (!inparams.empty() && input.FromBuffer(inparams) != 0) return E_INVALIDARG;
    // No run-as identity: the procedures check the rights of the caller of this request.
    CSecuredStoredProcedures procedures(m_security);
    try {
        procedures.Execute(m_backend->ConfigDB(), funcname, input, output);
    } catch (const std::invalid_argument&) {
        // An argument the input table does not hold: no procedure ran.
        return E_INVALIDARG;
    }
    output.ToBuffer(result);
    return S_OK;
}

HRESULT CBrevane::EvalTcl(const std::string& script, uint8_t flags, std::string& results, int32_t& retcode)
{
    if (!IsServing()) return BREVANE_E_NOTREADY;
    std::string userName;
    const std::optional<int64_t> caller = QueryCaller(userName);
    if (!caller) return BREVANE_S_ACCESSDENIED;
    const int64_t mask = *caller;
    try {
        const int forward = ((flags & kRunHereOnly) ? 0 : kForwardToMaster) | ((flags & kForce) ? kForwardAlways : 0);
        CDataTable table;
        const int rc = m_backend->ConfigDB().EvalTclScript(script, mask, userName, &table, forward);
        table.ToBuffer(results);
        retcode = rc;
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CBrevane::request_virtualobjectdata(uint32_t vcenterid, const std::string& datarequest, std::string& results)
{
    if (!MayConnect()) return BREVANE_S_ACCESSDENIED;
    CDataTable request, result;
    if (!datarequest.empty() && request.FromBuffer(datarequest) != 0) return E_INVALIDARG;
    // Not passed on: when no vCenter thread serves the id, the caller simply gets no rows.
    m_backend->RequestVirtualObjectData(vcenterid, request, result);
    result.ToBuffer(results);
    return S_OK;
}
