#pragma once
// Writers of the runtime rows that the boot, TFTP and monitor sessions publish for consoles. Each
// runs on the given database thread; a failing statement is not reported. The Set* writers read the
// row first and write only what changed.
#include <cstdint>
#include <string>

class CDBThread;

// Nothing for a negative terminal id.
void InsertTerminalProperty(CDBThread& db, int64_t terminalId, const std::string& property, const std::string& value);
// Inserts, or updates a value that differs (case counts).
void SetTerminalProperty(CDBThread& db, int64_t terminalId, const std::string& property, const std::string& value);
// Nothing for a negative user id.
void InsertUserProperty(CDBThread& db, int64_t userId, int64_t terminalId, const std::string& property,
                        const std::string& value);
// Inserts, or updates the value and the terminal where they differ.
void SetUserProperty(CDBThread& db, int64_t userId, int64_t terminalId, const std::string& property,
                     const std::string& value);
void DeleteUserProperties(CDBThread& db, int64_t userId);
// A login of another user replaces the row and its Time (seconds since 1970); the same user keeps
// the first Time.
void SetUserLogin(CDBThread& db, int64_t terminalId, int64_t userId);
void ClearUserLogin(CDBThread& db, int64_t terminalId);
void SetTerminalArp(CDBThread& db, int64_t terminalId, const std::string& address);
// The row expires validitySeconds from now.
void WriteBootStatus(CDBThread& db, int64_t terminalId, const std::string& status, int validitySeconds);
// WriteBootStatus for the terminal TerminalArp lists for the address; nothing for an unknown one.
void SetBootStatus(CDBThread& db, const std::string& address, const std::string& status, int validitySeconds);
// A failure that lasts 15 minutes.
void AddMulticastFailure(CDBThread& db, const std::string& address);

struct MonitorConnectionRow
{
    std::string mac;
    std::string serverAddress;
    int64_t terminalId = -1;
    std::string terminalAddress;
    std::string state;
};
void InsertMonitorConnection(CDBThread& db, const MonitorConnectionRow& row);
void DeleteMonitorConnection(CDBThread& db, int64_t terminalId, const std::string& serverAddress);
// Inserts the row (without its type), or updates a non-empty state or type that differs.
void SetMonitorConnection(CDBThread& db, const MonitorConnectionRow& row, const std::string& terminalType);
