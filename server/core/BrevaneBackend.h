#pragma once
// What the server object's methods reach of the rest of the server: the two database threads, the
// installable files and the VMware part. The server manager's by default; tests give their own.
#include "platform/HResult.h"

#include <cstdint>

class CDataTable;
class CDBThread;
class CServerFiles;

class CBrevaneBackend
{
public:
    virtual ~CBrevaneBackend() = default;
    // Each raises std::logic_error while the server manager has not opened it.
    virtual CDBThread& ConfigDB() = 0;
    virtual CDBThread& HistoryDB() = 0;
    virtual CServerFiles& Files() = 0;
    virtual HRESULT RequestVirtualObjectData(int64_t serverId, CDataTable& request, CDataTable& result) = 0;
};

// The server manager's databases, files and VMware part.
CBrevaneBackend& GetServerManagerBackend();
