/*
 * Finds terminals by id, MAC or IP address, and answers small questions about models and multicast
 * failures. An id that is not found comes back as -1, and a missing name as a text that can still
 * be shown or logged.
 */
#include "TerminalLookups.h"

#include "BoundStatement.h"
#include "DataTable.h"
#include "StoredTimestamp.h"

// Callers need found to tell the fallback text from a terminal that really has that name.
std::string GetTerminalName(CDBThread& db, int64_t terminalId, bool& found)
{
    CDataTable result;
    RunBound(db, "Select Value from Terminals where TerminalId=? and Attribute='Name'", {terminalId},
             {.result = &result});
    found = result.GetRowCount() > 0;
    return found ? result.GetStringAt(0, 0) : "UnknownTerminal";
}

std::string FindTerminalByMac(CDBThread& db, const std::string& mac, int64_t& terminalId)
{
    CDataTable result;
    // The MAC and the name are separate rows of one terminal, so the table is joined to itself on
    // TerminalId. A terminal with a MAC but no Name row is not found here, though
    // FindTerminalIdByMac does find it.
    RunBound(db,
             "Select t.TerminalId as TerminalId, t.Value as Name from Terminals t join Terminals t1 on "
             "t1.TerminalId=t.TerminalId and t1.Attribute='MAC' and t1.Value=? where t.Attribute='Name'",
             {mac}, {.result = &result});
    if (result.GetRowCount() == 0)
    {
        terminalId = -1;
        return mac;
    }
    terminalId = result.GetInt64(0, "TerminalId");
    return result.GetString(0, "Name");
}

int64_t FindTerminalIdByMac(CDBThread& db, const std::string& mac)
{
    CDataTable result;
    RunBound(db, "Select TerminalId from Terminals where Attribute='MAC' and Value=? limit 1", {mac},
             {.result = &result});
    return result.GetRowCount() > 0 ? result.GetInt64At(0, 0) : -1;
}

bool IsVyxModel(CDBThread& db, const std::string& model)
{
    return SelectText(db, "Select V1 from TerminalCapabilities where Model=? and Attribute='MANUFACTURER'", {model},
                      {"TerminalCapabilities"}) == "Vyx";
}

bool IsPersonalComputer(const std::string& model)
{
    return model == "PersonalComputer";
}

int64_t FindTerminalByIp(CDBThread& db, const std::string& address)
{
    CDataTable result;
    RunBound(db, "Select TerminalId from TerminalArp where IPAddress=?", {address}, {.result = &result});
    return result.GetRowCount() > 0 ? result.GetInt64At(0, 0) : -1;
}

bool HasMulticastFailure(CDBThread& db, const std::string& address)
{
    CDataTable result;
    // StoredTimestampIn(0) is the present moment. A row counts only while its Timestamp compares
    // greater than that, so it works as an expiry time and old rows need not be deleted first.
    RunBound(db, "Select IPAddress from MulticastFailures where IPAddress=? and timestampcompare(Timestamp,?) > 0",
             {address, StoredTimestampIn(0)}, {.result = &result});
    return result.GetRowCount() > 0;
}
