// The manager's table-change dispatch and housekeeping, until the server core
// builds them: each writes its "not available yet" line once and changes nothing.
#include "BVDBMgr.h"

#include "DBChangedData.h"
#include "LogFile.h"
#include "ServerStop.h"

void CBVDBMgr::OnTableChanged(const dbchanged_data&)
{
    if (StartingFlag()) return;
    LogNotAvailable("Table-change dispatch");
}

void CBVDBMgr::Housekeeping()
{
    if (ServerStopFlag()) return;
    LogNotAvailable("Housekeeping");
}

void CBVDBMgr::InitEvenloadLoad(CDBThread&) { LogNotAvailable("Evenload load rows"); }

void CBVDBMgr::ClearEvenloadTables() { LogNotAvailable("Evenload load rows"); }

void CBVDBMgr::StartTerminalServerMonitors() { LogNotAvailable("Terminal server monitors"); }

void CBVDBMgr::StartSync() { m_parts.sync->StartThreads(); }

void CBVDBMgr::RegisterTableListeners() { LogNotAvailable("Local change listeners"); }
