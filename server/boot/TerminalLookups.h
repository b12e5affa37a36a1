#pragma once
// Look-ups of terminals and models in the configuration database, run on the given database
// thread. Texts from terminals (MAC, address, model) reach SQL only as bound values.
#include <cstdint>
#include <string>

class CDBThread;

// The terminal's Name attribute, found = true; "UnknownTerminal", found = false without one.
std::string GetTerminalName(CDBThread& db, int64_t terminalId, bool& found);
// The name of the terminal whose MAC attribute is exactly the text, with its id; without one the
// text itself and id -1.
std::string FindTerminalByMac(CDBThread& db, const std::string& mac, int64_t& terminalId);
// The terminal whose MAC attribute is exactly the text, or -1; it needs no Name row.
int64_t FindTerminalIdByMac(CDBThread& db, const std::string& mac);
// The model's MANUFACTURER capability is exactly "Vyx".
bool IsVyxModel(CDBThread& db, const std::string& model);
bool IsPersonalComputer(const std::string& model);
// The terminal that TerminalArp lists for the address, or -1.
int64_t FindTerminalByIp(CDBThread& db, const std::string& address);
// MulticastFailures holds an unexpired row for the address.
bool HasMulticastFailure(CDBThread& db, const std::string& address);
