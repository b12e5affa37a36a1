#include "OldConfigImportPart.h"

#include "ConvertOldDatabase.h"
#include "OldConfigFile.h"
#include "ServiceModule.h"
#include "ServiceNotify.h"

namespace {

// Each sign of life gives a long import this much more start-up time under systemd.
constexpr const char* kExtendStart = "EXTEND_TIMEOUT_USEC=90000000";

}  // namespace

void COldConfigImportPart::Import(CDBThread& database, const std::string& path)
{
    CConvertOldDatabase old([] {
        if (GetServiceModule().IsServiceMode()) NotifyServiceManager(kExtendStart);
    });
    old.Load(FindOldConfigFile(path));
    old.ConvertAll(database);
}
