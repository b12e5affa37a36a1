/*
 * Keeps one process-wide service pointer and hands callers a do-nothing fallback while it is null.
 */
#include "StoredProcService.h"

namespace {

class CUnknownProcedures : public CStoredProcService
{
public:
    bool Execute(const std::string&, CDataTable&, CDataTable&, const std::string&, int64_t) override { return true; }
};

std::unique_ptr<CStoredProcService>& Installed()
{
    static std::unique_ptr<CStoredProcService> service;
    return service;
}

}  // namespace

CStoredProcService& GetStoredProcService()
{
    static CUnknownProcedures unknown;
    CStoredProcService* service = Installed().get();
    return service ? *service : unknown;
}

// Destroys the service held before, so references taken earlier from GetStoredProcService must no
// longer be used.
void SetStoredProcService(std::unique_ptr<CStoredProcService> service)
{
    Installed() = std::move(service);
}
