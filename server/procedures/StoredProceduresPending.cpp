// Bodies whose work this server does not do yet; each answers that it is not available. A body
// that lands moves out of this file.
#include "StoredProcedures.h"

#include "ProcedureNotAvailable.h"

void CStoredProcedures::ExecOnTerminal(CDBThread&, int64_t, const std::string&, const std::string&, int64_t)
{
    throw CProcedureNotAvailable();
}

void CStoredProcedures::ResetTerminalSessions(CDBThread&, int64_t, const std::string&)
{
    throw CProcedureNotAvailable();
}
