#include "TerminalIntegrityPart.h"

#include "Int64Array.h"
#include "StoredProcedures.h"

void CTerminalIntegrityPart::CheckTerminalIntegrity(CDBThread& database)
{
    CStoredProcedures().CheckTerminalIntegrity(database, CInt64Array(), nullptr);
}
