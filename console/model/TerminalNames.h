#pragma once
// The names of every terminal and terminal group of a server (TerminalId, Value), and the tree
// they hang in, as the terminal pickers take them.
class CDataTable;
class CServer;

bool QueryTerminalNames(CServer* server, CDataTable& names);
// The Tree rows (TerminalId, ParentId) of every terminal and terminal group.
bool QueryTerminalTree(CServer* server, CDataTable& rows);
// Adds NotAllowed to the names: 0 for a terminal, 1 for a group, so that a picker takes
// terminals only.
void MarkTerminalsAllowed(CServer* server, CDataTable& names);
