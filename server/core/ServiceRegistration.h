#pragma once
// Registration as a systemd service: the unit "brevane.service" in a unit folder, and a settings
// file when none exists yet. Run as root it also makes the account "brevane" when missing, gives
// it the install folder and the settings file's group, and writes the PAM service file "brevane"
// when there is none. The results are the program's exit codes (0 success, 1 failure,
// with the reason on standard error).

#include <string>

// RegServer replaces the unit; Register (keepExisting) leaves an existing one alone. `systemPrefix`
// is the folder whose etc/ holds the accounts and the PAM services ("/" for the system's own).
int RegisterServer(const std::string& unitDir, bool keepExisting, const std::string& systemPrefix);
// Removes the unit only: the settings file holds keys that stored data need.
int UnregisterServer(const std::string& unitDir);

// Longer than the server's stop wait (15 s after the latest request, then the backup and close).
constexpr int kUnitStopTimeoutSec = 60;
