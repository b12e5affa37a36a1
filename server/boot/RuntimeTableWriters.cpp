/*
 * Writes single rows of the runtime tables through bound statements on the caller's database
 * thread. The writers follow two patterns. Where an unchanged row should stay untouched, the
 * current row is read first, then inserted if missing or updated where it differs. Where the new
 * row simply takes the old one's place, a Replace does both in one statement. Rows that expire
 * carry a Timestamp that StoredTimestampIn computes from a validity in seconds.
 */
#include "RuntimeTableWriters.h"

#include "BoundStatement.h"
#include "DataTable.h"
#include "StoredTimestamp.h"
#include "TerminalLookups.h"

#include <ctime>

namespace {

constexpr int kMulticastFailureSeconds = 15 * 60;

}  // namespace

void InsertTerminalProperty(CDBThread& db, int64_t terminalId, const std::string& property, const std::string& value)
{
    if (terminalId < 0) return;
    RunBound(db, "Insert into TerminalProperties (TerminalId, Property, Value) values (?,?,?)",
             {terminalId, property, value});
}

// The comparison is made here on the stored text, so an equal value causes no write. With a
// negative id and no stored row the insert does nothing either.
void SetTerminalProperty(CDBThread& db, int64_t terminalId, const std::string& property, const std::string& value)
{
    CDataTable current;
    RunBound(db, "Select Value from TerminalProperties where TerminalId=? and Property=?", {terminalId, property},
             {.result = &current});
    if (current.GetRowCount() == 0)
        InsertTerminalProperty(db, terminalId, property, value);
    else if (current.GetStringAt(0, 0) != value)
        RunBound(db, "Update TerminalProperties set Value=? where TerminalId=? and Property=?",
                 {value, terminalId, property});
}

void InsertUserProperty(CDBThread& db, int64_t userId, int64_t terminalId, const std::string& property,
                        const std::string& value)
{
    if (userId < 0) return;
    RunBound(db, "Insert into UserProperties (UserId, TerminalId, Property, Value) values (?,?,?,?)",
             {userId, terminalId, property, value});
}

// The row is looked up by user and property alone, so the terminal is data and not part of the
// lookup. With ("A", 5) stored, a call with ("A", 8) changes just TerminalId to 8.
void SetUserProperty(CDBThread& db, int64_t userId, int64_t terminalId, const std::string& property,
                     const std::string& value)
{
    CDataTable current;
    RunBound(db, "Select TerminalId, Value from UserProperties where UserId=? and Property=?", {userId, property},
             {.result = &current});
    if (current.GetRowCount() == 0)
    {
        InsertUserProperty(db, userId, terminalId, property, value);
        return;
    }
    ColumnValues changed;
    if (current.GetString(0, "Value") != value) changed.emplace_back("Value", value);
    if (current.GetInt64(0, "TerminalId") != terminalId) changed.emplace_back("TerminalId", terminalId);
    UpdateColumns(db, "UserProperties", changed, "UserId=? and Property=?", {userId, property});
}

void DeleteUserProperties(CDBThread& db, int64_t userId)
{
    RunBound(db, "Delete from UserProperties where UserId=?", {userId});
}

void SetUserLogin(CDBThread& db, int64_t terminalId, int64_t userId)
{
    CDataTable current;
    RunBound(db, "Select UserId from UserLogin where TerminalId=?", {terminalId}, {.result = &current});
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // UserId and Time change in one statement, so the time belongs to the user beside it. If the
    // user is the same, neither branch runs.
    if (current.GetRowCount() == 0)
        RunBound(db, "Insert into UserLogin (TerminalId, UserId, Time) values (?,?,?)", {terminalId, userId, now});
    else if (current.GetInt64At(0, 0) != userId)
        RunBound(db, "Update UserLogin set UserId=?, Time=? where TerminalId=?", {userId, now, terminalId});
}

void ClearUserLogin(CDBThread& db, int64_t terminalId)
{
    RunBound(db, "Delete from UserLogin where TerminalId=?", {terminalId});
}

void SetTerminalArp(CDBThread& db, int64_t terminalId, const std::string& address)
{
    RunBound(db, "Replace into TerminalArp (TerminalId, IPAddress) values (?,?)", {terminalId, address});
}

void WriteBootStatus(CDBThread& db, int64_t terminalId, const std::string& status, int validitySeconds)
{
    // Replace lets the newest status take the place of a row with the same key, expiry included.
    RunBound(db, "Replace into BootStatus (TerminalId, Status, Timestamp) values (?,?,?)",
             {terminalId, status, StoredTimestampIn(validitySeconds)});
}

void SetBootStatus(CDBThread& db, const std::string& address, const std::string& status, int validitySeconds)
{
    const int64_t terminalId = FindTerminalByIp(db, address);
    // A negative id means that no terminal was found for the address; no status row is written
    // then.
    if (terminalId >= 0) WriteBootStatus(db, terminalId, status, validitySeconds);
}

// FailCount is written as 1 and not added up; the expiry is set 900 seconds ahead on each call.
void AddMulticastFailure(CDBThread& db, const std::string& address)
{
    RunBound(db, "Replace into MulticastFailures (IPAddress, FailCount, Timestamp) values (?,1,?)",
             {address, StoredTimestampIn(kMulticastFailureSeconds)});
}

void InsertMonitorConnection(CDBThread& db, const MonitorConnectionRow& row)
{
    // TerminalType is not among the columns, so a row that is replaced loses its type and gets the
    // column's default.
    RunBound(db, "Replace into MonitorConnections (Mac, BrevaneIp, TerminalId, TerminalIp, State) values (?,?,?,?,?)",
             {row.mac, row.serverAddress, row.terminalId, row.terminalAddress, row.state});
}

void DeleteMonitorConnection(CDBThread& db, int64_t terminalId, const std::string& serverAddress)
{
    RunBound(db, "Delete from MonitorConnections where TerminalId=? and BrevaneIp=?", {terminalId, serverAddress});
}

void SetMonitorConnection(CDBThread& db, const MonitorConnectionRow& row, const std::string& terminalType)
{
    CDataTable current;
    RunBound(db, "Select State, TerminalType from MonitorConnections where TerminalId=? and BrevaneIp=?",
             {row.terminalId, row.serverAddress}, {.result = &current});
    // Without a row the whole record is stored, Mac and TerminalIp included; once it exists, this
    // method changes no more than State and TerminalType.
    if (current.GetRowCount() == 0)
    {
        InsertMonitorConnection(db, row);
        return;
    }
    ColumnValues changed;
    // An empty state or type leaves the stored one as it is.
    if (!row.state.empty() && current.GetString(0, "State") != row.state) changed.emplace_back("State", row.state);
    if (!terminalType.empty() && current.GetString(0, "TerminalType") != terminalType)
        changed.emplace_back("TerminalType", terminalType);
    UpdateColumns(db, "MonitorConnections", changed, "TerminalId=? and BrevaneIp=?", {row.terminalId, row.serverAddress});
}
