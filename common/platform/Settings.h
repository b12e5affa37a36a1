#pragma once
// The settings file: an INI file whose [Corviskline] section holds the server's named values.
// Path: the one given with SetSettingsPath (--config), else $BREVANE_CONFIG, else
// /etc/brevane/brevane.conf. Reads come from memory; a watch on the file reads it again whenever it
// changes, so a changed value needs no restart (it is in force a moment after the file is written).
// A file that is there but cannot be read keeps the values last read.
// Section and value names compare without regard to case.
#include <cstdint>
#include <map>
#include <string>

void SetSettingsPath(const std::string& path);
std::string GetSettingsPath();
// Why the settings file exists but cannot be read (the system's reason); empty when it can be read
// or does not exist.
std::string SettingsFileError();

std::string GetSettingString(const std::string& name, const std::string& defaultValue);
// Decimal, or hexadecimal with "0x"; a missing or unparsable value gives the default.
int64_t GetSettingInt(const std::string& name, int64_t defaultValue);
// Every name=value of one section, names as written in the file.
std::map<std::string, std::string> GetSettingsSection(const std::string& section);
