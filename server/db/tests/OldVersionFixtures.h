#pragma once
// Configuration database files of the older schema versions 1-8, derived from the current table
// definitions by leaving out what each later version added, with a few rows in every table; and an
// old history database file.
#include <string>

// `storedModules`: the file also stores a Modules table (only a runtime table in current files).
void WriteOldVersionFile(const std::string& path, int version, bool storedModules = false);
// An old file brought to the current schema, as a restore takes it; false when it did not open.
bool WriteUpgradedFile(const std::string& path, int version);

// A history database file of schema version 1, with one EventHistory row.
void WriteOldHistoryFile(const std::string& path);

// Rights masks of the fixture's BrevanePermissions rows.
inline constexpr long long kFixtureAdministrators = 0x263;  // Reboot, Reset Sessions, Modify Terminals, bits 0-1
inline constexpr long long kFixtureOtherCase = 0x3;         // the row "administrators"
inline constexpr long long kFixtureRebooters = 0x20;
inline constexpr long long kFixtureCreators = 0x400;
