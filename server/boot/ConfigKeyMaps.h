#pragma once
// The attribute-name to configuration-key maps of the texts terminals read. The 2031 listener fills
// them once when it starts, before any connection; afterwards they are only read, without a lock.
#include <string>
#include <unordered_map>

using ConfigKeyMap = std::unordered_map<std::string, std::string>;

const ConfigKeyMap& TerminalConfigKeyMap();
const ConfigKeyMap& UserConfigKeyMap();
const ConfigKeyMap& OverlayKeyMap();

void InitTerminalConfigKeys();
void InitUserConfigKeys();
void BuildOverlayKeyMap();
// The listener's start hook: fills each map that is still empty, so a restart adds nothing.
void InitConfigKeyMaps();

// Exact look-ups. "" when the attribute has no key: no line is sent for it.
std::string GetTerminalConfigKey(const std::string& attribute);
// An attribute the user map lacks is sent under its own name.
std::string GetUserConfigKey(const std::string& attribute);
std::string LookupOverlayKey(const std::string& attribute);
