#pragma once
// Names of management servers from a ";"-separated list of their ids.
#include "TerminalServerList.h"

class CBrevaneList : public CTerminalServerList
{
public:
    CBrevaneList(CServer* server, const std::string& table, const std::string& idColumn, const std::string& nameColumn)
        : CTerminalServerList(server, table, idColumn, nameColumn)
    {
    }
};
