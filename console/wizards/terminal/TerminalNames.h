#pragma once
// The names of every terminal and terminal group of a server (TerminalId, Value).
class CDataTable;
class CServer;

bool QueryTerminalNames(CServer* server, CDataTable& names);
