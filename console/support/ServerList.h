#pragma once
// The saved server list, the top-level setting "ServerList": each name followed by ",".
#include <string>
#include <vector>

class CServerInterface;

// The names of a value; empty pieces are skipped.
std::vector<std::string> ParseServerList(const std::string& value);
// The user's saved list, read whole.
std::vector<std::string> LoadServerList();
void SaveServerList(const CServerInterface& servers);
