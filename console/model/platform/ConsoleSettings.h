#pragma once
// The user's own settings of the console: sections are groups ("Settings/MainFrameX"), a key's
// own values stand at the top level.
#include <string>

std::string GetProfileString(const std::string& section, const std::string& key, const std::string& fallback);
int GetProfileInt(const std::string& section, const std::string& key, int fallback);
void WriteProfileString(const std::string& section, const std::string& key, const std::string& value);
void WriteProfileInt(const std::string& section, const std::string& key, int value);
