#include "BrevaneBackend.h"

#include "BVDBMgr.h"

#include <stdexcept>

namespace {

class CServerManagerBackend final : public CBrevaneBackend
{
public:
    CDBThread& ConfigDB() override
    {
        CDBThread* database = GetConfigDBThread();
        if (!database) throw std::logic_error("the configuration database is not open");
        return *database;
    }
    CDBThread& HistoryDB() override { return GetBVDBMgr().GetHistoryDB(); }
    CServerFiles& Files() override
    {
        CServerFiles* files = GetBVDBMgr().GetServerFiles();
        if (!files) throw std::logic_error("the install folder is not open");
        return *files;
    }
    HRESULT RequestVirtualObjectData(int64_t serverId, CDataTable& request, CDataTable& result) override
    {
        return GetBVDBMgr().RequestVirtualObjectData(serverId, request, result);
    }
};

}  // namespace

CBrevaneBackend& GetServerManagerBackend()
{
    static CServerManagerBackend backend;
    return backend;
}
