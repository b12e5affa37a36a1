/*
 * Hands the old terminal rows to CTerminalConversion and passes back the name-server texts it
 * gathered; without old terminals, the caller's three strings stay as they were.
 */
#include "ConvertOldDatabase.h"

#include "TerminalConversion.h"

void CConvertOldDatabase::ConvertTerminals(CDBThread& database, std::string& nameServerDomain,
                                           std::string& searchDomain, std::string& nameServer)
{
    AssocArray old;
    ReadOldTable("Terminals", old);
    if (old.GetRowCount() == 0) return;
    CTerminalConversion conversion(database, old, m_progress);
    conversion.Run();
    nameServerDomain = conversion.NameServerDomain();
    searchDomain = conversion.SearchDomain();
    nameServer = conversion.NameServer();
}
