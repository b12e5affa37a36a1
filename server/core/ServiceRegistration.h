#pragma once
// Registration as a systemd service: the unit "brevane.service" in a unit folder, and a settings
// file when none exists yet. The results are the program's exit codes (0 success, 1 failure,
// with the reason on standard error).

#include <string>

// RegServer replaces the unit; Register (keepExisting) leaves an existing one alone.
int RegisterServer(const std::string& unitDir, bool keepExisting);
// Removes the unit only: the settings file holds keys that stored data need.
int UnregisterServer(const std::string& unitDir);

// Longer than the server's stop wait (15 s after the latest request, then the backup and close).
constexpr int kUnitStopTimeoutSec = 60;
