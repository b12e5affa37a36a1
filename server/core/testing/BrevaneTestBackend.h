#pragma once
// A server object's backend made of given database threads and files, for tests and benchmarks:
// its VMware part serves no vCenter and keeps the last request it was given.
#include "BrevaneBackend.h"
#include "DataTable.h"
#include "ServerParts.h"

#include <mutex>

class CBrevaneTestBackend final : public CBrevaneBackend
{
public:
    CBrevaneTestBackend(CDBThread& config, CDBThread& history, CServerFiles& files)
        : m_config(config), m_history(history), m_files(files)
    {
    }
    CDBThread& ConfigDB() override { return m_config; }
    CDBThread& HistoryDB() override { return m_history; }
    CServerFiles& Files() override { return m_files; }
    HRESULT RequestVirtualObjectData(int64_t serverId, CDataTable& request, CDataTable&) override
    {
        std::lock_guard lock(mutex);
        lastServer = serverId;
        lastRequest = request;
        return kNoVCenterThread;
    }

    std::mutex mutex;
    int64_t lastServer = -1;
    CDataTable lastRequest;

private:
    CDBThread& m_config;
    CDBThread& m_history;
    CServerFiles& m_files;
};
