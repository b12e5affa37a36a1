#pragma once
// The terminal whose MAC attribute is exactly the text, or -1; it needs no Name row.
#include <cstdint>
#include <string>

class CDBThread;

int64_t FindTerminalIdByMac(CDBThread& db, const std::string& mac);
